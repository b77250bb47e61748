<?php
$text = '';
$i = 0;
while ($i < 200000) { $text .= 'ab'; $i++; }
fwrite(STDERR, "output: " . strlen($text) . "\n");
