/* Bracket literals are stored first entry first, then the rest from last
   to first, and put back in order afterwards: lists and dictionaries come
   out as written, in keys, values, foreach, log lines and JSON alike. */
$object->log([3, 1, 2, 5, 4]);
$object->log(['b' => 1, 'a' => 2]);
$d = ['c' => 1, 'a' => 2, 'b' => 3, 'd' => 4];
$object->log($d);
$object->log($object->toJSON($d));
$object->log($object->keys($d));
$object->log($object->values($d));
$order = '';
foreach ($d as $v) { $order .= $v; }
$object->log($order);
$built = $object->create();
$built['c'] = 1;
$built['a'] = 2;
$built['b'] = 3;
$object->log($built);

/* A literal that mixes plain and keyed entries is an array of its plain
   entries, with the keyed ones readable by key. The plain entries are in
   order only when the literal starts with one. Numbers as keys make a
   dictionary. */
$mixed = [1, 'k' => 2, 3];
$object->log($mixed);
$object->log($mixed['k'] . ' ' . $mixed[1] . ' ' . $mixed->length . ' ' . $object->typeof($mixed));
$object->log([1, 2, 'k' => 3, 4]);
$object->log(['k' => 2, 1, 3]);
$object->log(['k' => 'v', 1, 2, 3]);
$object->log([1, 2, 3, 'k' => 'v']);
$object->log([5 => 'a', 'x', 'y']);
$numbered = [3 => 'x', 1 => 'y'];
$object->log($numbered);
$object->log($object->typeof($numbered));
$object->log(['a' => 1, 'a' => 2]);

/* An empty [] given straight to a built-in is the text '[]'; stored in a
   variable, or passed to a script function, it is an empty array, and so
   are the texts '[]' and '{}' (an empty dictionary). */
$object->log($object->typeof([]) . ' ' . $object->strings->strlen([]));
$list = [];
$object->log($object->typeof($list));
$kind = function($v) { return $object->typeof($v); };
$object->log($kind([]) . ' ' . $kind('[]') . ' ' . $kind('{}'));
$text_list = '[]';
$text_list[] = 'x';
$text_dict = '{}';
$text_dict['k'] = 'v';
$object->log($text_list);
$object->log($text_dict);

/* A returned literal without identifiers is made once: every call gives
   the same array. A literal with an identifier, or an array built in a
   variable, is fresh on each call. */
$same = function() { return [1]; };
$same_dict = function() { return ['k' => 1]; };
$with_name = function($x) { return [$x]; };
$built_fresh = function() { $l = []; return $l; };
$a = $same();
$a[] = 2;
$b = $same_dict();
$b['j'] = 2;
$c = $with_name(1);
$c[] = 2;
$e = $built_fresh();
$e[] = 2;
$object->log($same());
$object->log($same_dict());
$object->log($with_name(1));
$object->log($built_fresh());
