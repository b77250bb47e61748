/* A comparator that is not a function, or one that answers no value,
   leaves the array as it was, and the program goes on. Calling a member
   that is an array ($d->k() below) logs where, and gives no value. */
$d = ['k' => ['a' => 1]];
$list = [3, 1, 2];
$object->sort($list, 'not a function');
$object->log($list);
$object->sort($list, function($a, $b) { return $d->k(); });
$object->log($list);
$object->sort($list, function($a, $b) { if ($a < $b) { return 1; } return -1; });
$object->log($list);
/* expect:
output: [3,1,2]
not a function : ->k at sort_failures.php:8
not a function : ->k at sort_failures.php:8
not a function : ->k at sort_failures.php:8
output: [3,1,2]
output: [1,2,3]
intermediateResult : (null)
*/
