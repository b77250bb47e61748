/* Recursive fibonacci of 25 through a closure. */
$fib = function($n) { if ($n < 2) { return $n; } return $fib($n - 1) + $fib($n - 2); };
$object->log($fib(25));
