/* A 200,000-element array built with []= and summed with foreach. */
$list = [];
$i = 0;
while ($i < 200000) { $list[] = $i; $i++; }
$sum = 0;
foreach ($list as $v) { $sum += $v; }
$object->log($sum);
