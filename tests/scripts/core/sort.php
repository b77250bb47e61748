/* sort calls a script comparator for each pair and waits for its answer:
   1 puts a before b, -1 puts b before a. Comparators may call functions
   themselves. */
$list = [5, 3, 9, 1, 7];
$object->sort($list, function($a, $b) { if ($a < $b) { return 1; } return -1; });
$object->log($list);
$key = function($v) { return $v['age']; };
$people = [['name' => 'ann', 'age' => 41], ['name' => 'bob', 'age' => 29], ['name' => 'cy', 'age' => 35]];
$object->sort($people, function($a, $b) { if ($key($a) > $key($b)) { return 1; } return -1; });
foreach ($people as $p) { $object->log($p['name']); }
$same = [2, 1];
$object->sort($same, function($a, $b) { return 0; });
$object->log($same);
/* A comparator may sort a list of its own: the outer sort goes on once the
   inner one has answered. */
$nested = [3, 1, 2];
$object->sort($nested, function($a, $b) {
  $pair = [$b, $a];
  $object->sort($pair, function($x, $y) { if ($x < $y) { return 1; } return -1; });
  if ($pair[0] == $a) { return 1; }
  return -1;
});
$object->log($nested);
/* expect:
output: [1,3,5,7,9]
output: ann
output: cy
output: bob
output: [2,1]
output: [1,2,3]
intermediateResult : (null)
*/
