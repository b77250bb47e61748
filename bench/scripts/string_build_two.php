/* A 200,000-step string built with "." of a two-character literal. */
$text = '';
$i = 0;
while ($i < 200000) { $text .= 'ab'; $i++; }
$object->log($object->strings->strlen($text));
