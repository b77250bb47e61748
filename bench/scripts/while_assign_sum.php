/* A 1,000,000-pass while loop summing with a plain assignment. */
$i = 0;
$s = 0;
while ($i < 1000000) { $s = $s + $i; $i = $i + 1; }
$object->log($s);
