<?php
$text = '';
$i = 0;
while ($i < 2000000) { $text .= 'x'; $i++; }
fwrite(STDERR, "output: " . strlen($text) . "\n");
