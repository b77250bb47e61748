/* Classes, instances, inheritance, access words and constructors. Class
   definitions come first: a class after statements starts a new top-level
   node, and only the first one runs. */
class Counter {
  public $count = 0;
  public $items = [];
  public function add($item) {
    $this->count++;
    $this->items[] = $item;
    return $this;
  }
}
class Animal {
  private $secret = 's';
  protected $kind = 'animal';
  public function describe() { return $this->name() . ' is an ' . $this->kind; }
  public function name() { return 'something'; }
}
class Dog extends Animal {
  public $legs = 4;
  public function name() { return 'a dog'; }
  public function __construct($legs) { $this->legs = $legs; }
}
$a = new Counter();
$b = new Counter();
$a->add('x');
$a->add('y');
$b->add('z');
$object->log($a->count . ' ' . $b->count);
$object->log($a->items);
$object->log($b->items);

$dog = new Dog(3);
$object->log($dog->describe());
$object->log($dog->legs);
$object->log($object->instance_of($dog, 'Animal') . $object->instance_of($dog, 'Dog') . $object->instance_of($a, 'Animal'));
$object->log($object->isset($dog->secret));
$animal = new Animal();
$object->log($animal->name());
