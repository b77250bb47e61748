<?php
$list = [];
$i = 0;
while ($i < 200000) { $list[] = $i; $i++; }
$sum = 0;
foreach ($list as $v) { $sum += $v; }
fwrite(STDERR, "output: $sum\n");
