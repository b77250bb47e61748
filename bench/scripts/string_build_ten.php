/* A 200,000-step string built with "." of a ten-character literal. */
$text = '';
$i = 0;
while ($i < 200000) { $text .= 'abcdefghij'; $i++; }
$object->log($object->strings->strlen($text));
