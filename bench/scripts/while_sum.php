/* A 1,000,000-iteration while loop summing integers. */
$i = 0;
$sum = 0;
while ($i < 1000000) { $sum += $i; $i++; }
$object->log($sum);
