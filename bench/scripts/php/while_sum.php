<?php
$i = 0;
$sum = 0;
while ($i < 1000000) { $sum += $i; $i++; }
fwrite(STDERR, "output: $sum\n");
