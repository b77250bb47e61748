/* A comparator that is not a function, or one that never answers (it calls
   something that is not a function), leaves the array as it was; the
   program goes on. */
$list = [3, 1, 2];
$object->sort($list, 'not a function');
$object->log($list);
$object->sort($list, function($a, $b) { $missing(); return 1; });
$object->log($list);
$object->sort($list, function($a, $b) { if ($a < $b) { return 1; } return -1; });
$object->log($list);
/* expect:
output: [3,1,2]
output: [3,1,2]
output: [1,2,3]
intermediateResult : (null)
*/
