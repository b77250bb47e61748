/* A key worked out by a call, or by an expression holding one, is the
   call's value in every kind of assignment; the call's arguments come from
   the scope the assignment stands in. */
class Shelf {
  public $slots = [];
  public function label() { return 'm'; }
  public function put($n) { $this->slots[$this->label() . $n] = $n; return $this->slots; }
}
$f = function($x) { return 'k' . $x; };
$g = function($x) { return 'g' . $x; };
$same = function($x) { return $x; };
$o = new Shelf();
$a = ['a0', 'a1'];
$n = 7;
$d = [];
$d[$f(1)] = 1;
$d[$f($n)] = 'from a variable';
$d[$o->label()] = 2;
$d[$a[$same(1)]] = 3;
$d[$f(1) . '!'] = 4;
$d[$f(2)] = [];
$d[$f(2)][$g(3)] = 5;
$object->log($d);

$e = ['k1' => 'a', 'k2' => 5];
$e[$f(1)] .= 'x';
$e[$f(2)]++;
$e[$f(2)] += 10;
$e[$f(2)] -= 1;
$e[$f(2)] *= 2;
$e[$f(2)] /= 5;
$e[$f(2)]--;
$object->log($e);

/* Inside a function and a method. */
$fill = function($box, $m) { $box[$f($m)] = $m; return $box; };
$object->log($fill([], 3));
$object->log($o->put(4));
/* expect:
output: {"k1":1,"k7":"from a variable","m":2,"a1":3,"k1!":4,"k2":{"g3":5}}
output: {"k1":"ax","k2":5}
output: {"k3":3}
output: {"m4":4}
intermediateResult : (null)
*/
