/* A comparator that is not a function, or one that never answers, leaves
   the array as it was, and the program goes on. Calling a member that is
   an array ($d->k() below) is a call that never answers: the comparator
   never returns. */
$d = ['k' => ['a' => 1]];
$list = [3, 1, 2];
$object->sort($list, 'not a function');
$object->log($list);
$object->sort($list, function($a, $b) { $d->k(); return -1; });
$object->log($list);
$object->sort($list, function($a, $b) { if ($a < $b) { return 1; } return -1; });
$object->log($list);
/* expect:
output: [3,1,2]
output: [3,1,2]
output: [1,2,3]
intermediateResult : (null)
*/
