/* Random draws are checked by their properties: whole numbers, inside
   their range, and every value of a small range turning up in 600 draws.
   A range that runs backwards, and a bound of 0 or below, have no values:
   they give the low end and 0, never a number from a wrapped range. */
$seen = [0, 0, 0, 0, 0, 0, 0];
$outside = 0;
$fractions = 0;
for ($i = 0; $i < 600; $i++) {
  $v = $math->random_number(1, 6);
  if (($v < 1) || ($v > 6)) { $outside++; }
  if ($math->floor($v) != $v) { $fractions++; }
  $seen[$v] = 1;
}
$object->log('1 to 6: seen ' . $object->toJSON($seen) . ', outside ' . $outside . ', fractions ' . $fractions);

$seen = [0, 0, 0, 0, 0];
$outside = 0;
for ($i = 0; $i < 600; $i++) {
  $v = $math->random_int(5);
  if (($v < 0) || ($v > 4)) { $outside++; }
  $seen[$v] = 1;
}
$object->log('0 to 4: seen ' . $object->toJSON($seen) . ', outside ' . $outside);

$fixed = [];
for ($i = 0; $i < 20; $i++) {
  $fixed[] = $object->strings->join([$math->random_number(4, 4), $math->random_number(-3, -3), $math->random_int(1), $math->random_int(0), $math->random_int(-5), $math->random_number(6, 1), $math->random_number(1, 0)], ' ');
}
$object->log($object->merge_arrays($fixed, $fixed));
/* expect:
output: 1 to 6: seen [0,1,1,1,1,1,1], outside 0, fractions 0
output: 0 to 4: seen [1,1,1,1,1], outside 0
output: ["4 -3 0 0 0 6 1"]
intermediateResult : (null)
*/
