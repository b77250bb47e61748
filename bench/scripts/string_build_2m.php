/* A 2,000,000-step string built with ".", ten times string_build. */
$text = '';
$i = 0;
while ($i < 2000000) { $text .= 'x'; $i++; }
$object->log($object->strings->strlen($text));
