<?php
$list = [];
$x = 1;
$i = 0;
while ($i < 20000) { $x = ($x * 7 + 13) % 10007; $list[] = $x; $i++; }
usort($list, function($a, $b) { if ($a < $b) { return -1; } if ($a > $b) { return 1; } return 0; });
fwrite(STDERR, "output: " . $list[0] . ' ' . $list[19999] . "\n");
