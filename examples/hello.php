/* A small program: a class with a method, and a top level that uses it. */
class Greeter {
  public $name = 'world';
  public function greet($greeting) {
    return $greeting . ', ' . $this->name;
  }
}
$greeter = new Greeter();
$text = $greeter->greet('Hello');
$log = $object->log;
$log($text);
