/* The four foreach forms. Only the key/value form over a dictionary logs
   the "keys : ... - ..." line, once, after its last pass, and not when
   the dictionary is empty. */
foreach ([10, 20] as $v) { $object->log('list value ' . $v); }
foreach ([10, 20] as $k => $v) { $object->log('list pair ' . $k . ' ' . $v); }
foreach (['a' => 1, 'b' => 2] as $v) { $object->log('dict value ' . $v); }
$built = $object->create();
$built['x'] = 'X';
$built->y = 'Y';
foreach ($built as $k => $v) { $object->log($k . $v); }
foreach ([] as $v) { $object->log('never'); }
$none = $object->create();
foreach ($none as $k => $v) { $object->log('never'); }

/* Loop variables belong to the enclosing scope and keep their last
   values; assigning to them leaves the list alone. Nested loops and loops
   in functions see the same rules; return leaves a loop early. */
$list = [1, 2, 3];
foreach ($list as $i => $v) { $v = $v * 10; }
$object->log($list);
$object->log($i . ' ' . $v);
$grid = [[1, 2], [3]];
$cells = '';
foreach ($grid as $r => $row) { foreach ($row as $c => $cell) { $cells .= $r . $c . '=' . $cell . ' '; } }
$object->log($object->strings->trim($cells));
$find = function($dict, $wanted) {
  foreach ($dict as $k => $v) { if ($v == $wanted) { return $k; } }
  return 'none';
};
$object->log($find(['p' => 1, 'q' => 2, 'r' => 3], 2));
$object->log($find(['p' => 1], 9));
