/* array_shift takes the last element and array_pop the first; both give
   undefined on an empty array and leave dictionaries alone. array_unshift
   puts a value in front. */
$list = [1, 2, 3, 4];
$object->log($object->array_shift($list) . ' ' . $object->array_pop($list));
$object->log($list);
$object->array_unshift($list, 0);
$object->log($list);
$one = [7];
$object->log($object->array_pop($one) . ' ' . $one->length);
$object->log($object->array_shift($one));
$object->log($object->array_pop($one));
$dict = ['a' => 1, 'b' => 2];
$object->log($object->array_shift($dict));
$object->log($dict);

/* Reading a missing key creates the entry with the value undefined: logs
   and JSON show it, keys and foreach do not, and a later assignment lists
   it. Missing array elements read as undefined and are not created;
   writing past the end of an array is ignored. */
$d = ['x' => 1];
$object->log($d['nope']);
$object->log($object->isset($d['gone']) . ' ' . $object->isset($d['x']));
$seen = $d->other;
$object->log($d);
$object->log($object->toJSON($d));
$object->log($object->keys($d));
$values = '';
foreach ($d as $v) { $values .= $v . ';'; }
$object->log($values);
$object->log('[' . $d['nope'] . ']');
$d['nope'] = 5;
$object->log($object->keys($d));
$fresh = $object->create();
$probe = $fresh['q'];
$object->log($fresh);
$items = [1, 2];
$object->log($items[5]);
$items[2] = 3;
$items[9] = 9;
$items[0] = 'first';
$object->log($items);

/* Arrays and dictionaries are shared, never copied: by assignment, by
   argument passing and as object members. Texts are values. */
$a = [1];
$b = $a;
$b[] = 2;
$append = function($l) { $l[] = 3; };
$append($a);
$object->log($a);
$m = ['k' => 1];
$n = $m;
$n['k'] = 2;
$object->log($m);
$s = 'x';
$t = $s;
$t .= 'y';
$object->log($s . $t);
