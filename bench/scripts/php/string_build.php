<?php
$text = '';
$i = 0;
while ($i < 200000) { $text .= 'x'; $i++; }
fwrite(STDERR, "output: " . strlen($text) . "\n");
