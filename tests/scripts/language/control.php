/* if chains evaluate every condition first; loops run from callbacks. */
$check = function($label, $value) { $object->log($label); return $value; };
if ($check('a', 0)) { $object->log('A'); } else if ($check('b', 1)) { $object->log('B'); } else { $object->log('C'); }
$i = 0;
while ($i < 3) { $i++; }
$object->log('i=' . $i);
foreach (['x' => 1, 'y' => 2] as $k => $v) { $object->log($k . '=' . $v); }
$list = [5, 6];
foreach ($list as $n => $v) { $list[] = 7; $object->log($n . ':' . $v); }
$s = '';
for ($j = 0; $j < 4; $j++) { $s .= $j; }
$object->log($s);
/* expect:
output: a
output: b
output: B
output: i=3
output: x=1
output: y=2
keys : ["x","y"] - {"x":1,"y":2}
output: 0:5
output: 1:6
output: 0123
intermediateResult : (null)
*/
