<?php
class Counter {
  public $count = 0;
  public function add($n) { $this->count += $n; return $this->count; }
}
$a = new Counter();
$b = new Counter();
$i = 0;
while ($i < 100000) { $a->add(1); $b->add(2); $i++; }
fwrite(STDERR, "output: " . ($a->count + $b->count) . "\n");
