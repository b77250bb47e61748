/* The six core functions every program starts with. A function literal
   with neither parameters nor body has no child nodes, so it is a leaf and
   stands for its text, which typeof calls a number. */
$object->log($object->typeof('text'));
$object->log($object->typeof(5));
$object->log($object->typeof([1]));
$object->log($object->typeof(['k' => 1]));
$object->log($object->typeof(function($x) { return $x; }));
$object->log($object->typeof(function() { }));
$object->log($object->isset($missing));
$object->log($object->isset(0));
$object->log($object->to_string(12) . 'x');
$object->log($object->to_number('42abc') + 1);
$made = $object->create();
$made['a'] = 1;
$object->log($made);
/* expect:
output: number
output: number
output: object
output: array
output: function
output: number
output: 0
output: 1
output: 12x
output: 43
output: {"a":1}
intermediateResult : (null)
*/
