/* A 500,000-key dictionary built with string keys, then every key read back. */
$d = [];
$i = 0;
while ($i < 500000) { $d['k' . $i] = $i; $i++; }
$sum = 0;
$i = 0;
while ($i < 500000) { $sum += $d['k' . $i]; $i++; }
$object->log($sum);
