/* A 200,000-step string built with ".". */
$text = '';
$i = 0;
while ($i < 200000) { $text .= 'x'; $i++; }
$object->log($object->strings->strlen($text));
