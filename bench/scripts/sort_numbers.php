/* Sorting 20,000 numbers with a script comparator. */
$list = [];
$x = 1;
$i = 0;
while ($i < 20000) { $x = $x * 7 + 13 % 10007; $list[] = $x; $i++; }
$object->sort($list, function($a, $b) { if ($a < $b) { return 1; } if ($a > $b) { return -1; } return 0; });
$object->log($list[0] . ' ' . $list[19999]);
