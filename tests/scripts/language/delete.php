/* delete removes a member of a dictionary, or an element of an array (the
   later elements move down). */
$d = ['a' => 1, 'b' => 2];
delete $d['a'];
$object->log($d);
$l = [1, 2, 3];
delete $l[0];
$object->log($l);
$o = ['x' => ['y' => 1, 'z' => 2]];
delete $o['x']['y'];
$object->log($o);
/* expect:
output: {"b":2}
output: [2,3]
output: {"x":{"z":2}}
intermediateResult : (null)
*/
