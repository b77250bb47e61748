/* Assignment follows the scope chain: inside a closure it changes the
   variable of an enclosing scope when one of that name exists and makes a
   local one otherwise. A method always assigns locally, and so does a
   closure made inside a method; methods still read outside variables. */
class Worker {
  public $done = 0;
  public function write_outer() { $shared = 'method'; return $shared; }
  public function bump_outer() { $hits++; return $hits; }
  public function read_outer() { return $shared; }
  public function through_closure() {
    $set = function() { $shared = 'closure in method'; };
    $set();
    return $shared;
  }
  public function count_with_closure($list) {
    $total = 0;
    foreach ($list as $v) { $add = function($x) { $total += $x; }; $add($v); }
    $this->done = $total;
    return $total;
  }
}
$shared = 'top';
$hits = 10;
$w = new Worker();
$object->log($w->write_outer() . ' / ' . $shared);
$object->log($w->bump_outer() . ' / ' . $hits);
$object->log($w->read_outer());
$object->log($w->through_closure() . ' / ' . $shared);
$object->log($w->count_with_closure([1, 2, 3]) . ' ' . $w->done);

$count = 0;
$bump = function() { $count = $count + 5; $made_here = 1; };
$bump();
$bump();
$object->log($count . ' ' . $object->isset($made_here));
$param = 'outer';
$shadow = function($param) { $param = 'changed'; return $param; };
$object->log($shadow('given') . ' ' . $param);

/* Each call makes a new scope that closures keep alive; nested closures
   reach through every level. */
$make_counter = function($start) {
  $n = $start;
  return function() { $n++; return $n; };
};
$c1 = $make_counter(0);
$c2 = $make_counter(100);
$c1();
$c1();
$object->log($c1() . ' ' . $c2() . ' ' . $object->isset($n));
$outer = function() {
  $level = 1;
  $middle = function() { $inner = function() { $level = $level + 10; }; $inner(); };
  $middle();
  return $level;
};
$object->log($outer());
$later = function() { return $defined_after; };
$defined_after = 'seen';
$object->log($later());

/* Blocks make no scope: variables set in loops and branches stay. */
foreach ([1, 2, 3] as $item) { $last_doubled = $item * 2; }
if (1) { $from_if = 'kept'; }
$object->log($item . ' ' . $last_doubled . ' ' . $from_if);
/* expect:
output: method / top
output: 11 / 10
output: top
output: closure in method / top
output: 6 6
output: 10 0
output: changed outer
output: 3 101 0
output: 11
output: seen
output: 3 6 kept
intermediateResult : (null)
*/
