<?php
$d = [];
$i = 0;
while ($i < 500000) { $d['k' . $i] = $i; $i++; }
$sum = 0;
$i = 0;
while ($i < 500000) { $sum += $d['k' . $i]; $i++; }
fwrite(STDERR, "output: " . $sum . "\n");
