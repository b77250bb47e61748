<?php
$fib = function($n) use (&$fib) { if ($n < 2) { return $n; } return $fib($n - 1) + $fib($n - 2); };
fwrite(STDERR, "output: " . $fib(25) . "\n");
