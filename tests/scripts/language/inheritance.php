/* $this in an inherited method is the object it was called on, so a
   parent's method sees the child's members and calls the child's
   overrides. */
class Shape {
  public $sides = 0;
  private $serial = 'p1';
  protected $family = 'shapes';
  public function describe() { return $this->name() . ' with ' . $this->sides . ' sides, colour [' . $this->colour . ']'; }
  public function name() { return 'shape'; }
  public function set_sides($n) { $this->sides = $n; return $this; }
  public function get_serial() { return $this->serial; }
  public function get_family() { return $this->family; }
}
class Square extends Shape {
  public $colour = 'red';
  public function name() { return 'square'; }
  public function peek_serial() { return $this->serial; }
  public function peek_family() { return $this->family; }
}
/* Constructors: the class's own, else the nearest parent's; a child's
   constructor replaces the parent's. new without a constructor ignores
   its arguments. */
class Named {
  public $name = 'none';
  public $built = 'no';
  public function __construct($name) { $this->name = $name; $this->built = 'named'; }
}
class Inherits extends Named { public $extra = 1; }
class Replaces extends Named { public function __construct($name) { $this->name = $name . '!'; } }
class Bare { public $value = 5; public $list = []; }

$sq = new Square();
$sq->set_sides(4);
$object->log($sq->describe());
$plain = new Shape();
$object->log($plain->describe());
$object->log($sq->sides . ' ' . $plain->sides);

/* Access words guard reads: private and protected members read from
   outside are undefined; a subclass method reads protected members but
   not private ones. Writes from outside succeed. */
$object->log($plain->serial);
$object->log($plain->family);
$object->log($sq->family);
$object->log($object->isset($plain->serial) . $object->isset($plain->family) . $object->isset($plain->sides));
$object->log($plain->get_serial() . ' ' . $plain->get_family());
$object->log($sq->peek_family() . ' [' . $sq->peek_serial() . ']');
$plain->serial = 'forced';
$plain->family = 'forced too';
$object->log($plain->get_serial() . ' ' . $plain->get_family() . ' [' . $plain->serial . ']');

$n = new Named('ann');
$i = new Inherits('bob');
$r = new Replaces('cy');
$object->log($n->name . ' ' . $n->built);
$object->log($i->name . ' ' . $i->built . ' ' . $i->extra);
$object->log($r->name . ' ' . $r->built);
$b1 = new Bare(1, 2);
$b2 = new Bare();
$b1->list[] = 'only b1';
$b1->value = 6;
$object->log($b1->value . ' ' . $b2->value);
$object->log($b1->list);
$object->log($b2->list);
$object->log($object->instance_of($i, 'Named') . $object->instance_of($i, 'Inherits') . $object->instance_of($n, 'Inherits') . $object->instance_of($b1, 'Named'));

/* A method taken as a value keeps its object. */
$describe = $sq->describe;
$sq->set_sides(5);
$object->log($describe());
/* expect:
output: square with 4 sides, colour [red]
output: shape with 0 sides, colour []
output: 4 0
output: undefined
output: undefined
output: undefined
output: 001
output: p1 shapes
output: shapes []
output: forced forced too []
output: ann named
output: bob named 1
output: cy! no
output: 6 5
output: ["only b1"]
output: []
output: 1100
output: square with 5 sides, colour [red]
intermediateResult : (null)
*/
