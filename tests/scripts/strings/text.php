/* trim removes white space and line breaks, including the no-break and
   the ideographic space, from both ends only. */
$s = $object->strings;
$nl = $s->get_newline();
$object->log($s->strlen($nl) . ' ' . $s->split('a' . $nl . 'b', $nl)->length . ' ' . $s->hashtag() . $s->apos());
$object->log('[' . $s->trim('  a b  ') . ']');
$object->log('[' . $s->str_replace($nl, '|', $s->trim($nl . ' x' . $nl . 'y ' . $nl)) . ']');
$object->log('[' . $s->trim('   ' . $nl . $nl . ' ') . '][' . $s->trim('') . ']');
$object->log('[' . $s->trim(' a ') . '][' . $s->trim('　b　') . ']');
$object->log('[' . $s->trim(' 42') . ']');

/* compare orders by code units, upper case before lower case and digits
   as text; texts that differ only in how an accent is encoded are equal. */
$pairs = [['a', 'b'], ['b', 'a'], ['a', 'a'], ['B', 'a'], ['10', '9'], ['', 'a'], [10, 9], ['é', 'é'], ['é', 'f']];
$orders = [];
foreach ($pairs as $p) { $orders[] = $s->compare($p[0], $p[1]); }
$object->log($orders);

/* is_numeric: every character a decimal digit of any script; the empty
   text has none that is not. */
$texts = ['', '0123', '12a', '-1', '1.5', ' 1', '1e5', '١٢٣', '１２', '𝟙', '²', '½', 123, 5 / 2];
$numeric = [];
foreach ($texts as $t) { $numeric[] = $s->is_numeric($t); }
$object->log($object->toJSON($numeric));

$object->log($s->encaps_quotes(3) . ' ' . $s->encaps_quotes('') . ' ' . $s->encaps_quotes('it'));
/* expect:
output: 1 2 #'
output: [a b]
output: [x|y]
output: [][]
output: [a][b]
output: [42]
output: [-1,1,0,-1,-1,-1,-1,0,-1]
output: [true,true,false,false,false,false,false,true,true,true,false,false,true,false]
output: '3' '' 'it'
intermediateResult : (null)
*/
