<?php
$text = '';
$i = 0;
while ($i < 200000) { $text .= 'abcdefghij'; $i++; }
fwrite(STDERR, "output: " . strlen($text) . "\n");
