/* Closures see and change the scope they were written in; a return ends
   the body; an identifier-free return value is made once and shared. */
$count = 0;
$next = function() { $count++; return $count; };
$next();
$next();
$object->log($count);
$twice = function($f, $x) { return $f($f($x)); };
$object->log($twice(function($v) { return $v * 3; }, 2));
$first = function($list) { foreach ($list as $v) { if ($v > 1) { return $v; } } return 'none'; };
$object->log($first([1, 4, 9]));
$object->log($first([]));
$fresh = function() { return []; };
$a = $fresh();
$a[] = 'kept';
$object->log($fresh());
/* expect:
output: 2
output: 18
output: 4
output: none
output: ["kept"]
intermediateResult : (null)
*/
