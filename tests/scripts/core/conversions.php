/* to_number reads the number at the start of a text (white space, sign,
   fraction and exponent included) and gives 0 when there is none; the
   texts true and false become booleans, which JSON tells apart from 1 and
   0. The words are built at run time: written as literals they are numbers
   already. */
$texts = [' 12abc', '-5', '3.75', '1e3', 'abc', '', '  ', '0x10', 'tr' . 'ue', 'fal' . 'se'];
$numbers = [];
foreach ($texts as $t) { $numbers[] = $object->to_number($t); }
$object->log($object->toJSON($numbers));
$object->log($object->to_number([1]) . ' ' . $object->to_number($missing));
$object->log($object->to_number(' 12abc') + 1);

/* to_string and the log write numbers with up to 16 significant digits,
   in exponent form from 1e+16 on. */
$object->log($object->to_string(1 / 2) . ' ' . $object->to_string(1 / 3) . ' ' . $object->to_string(2 / 3));
$object->log($object->to_string(1000000 * 1000000) . ' ' . $object->to_string(100000000 * 100000000));
$object->log(123456789012345678901234567890);
$object->log($object->to_string(1 / 0) . ' ' . $object->to_string(-1 / 0) . ' ' . $object->to_string(0 / 0));
$object->log('[' . $object->to_string($missing) . ']');
$object->log((1 / 10) + (2 / 10));

/* The literals 'true' and 'false' are the numbers 1 and 0. */
$object->log('true' . 'false');
/* expect:
output: [12,-5,3.75,1000,0,0,0,0,true,false]
output: 0 0
output: 13
output: 0.5 0.3333333333333333 0.6666666666666666
output: 1000000000000 1e+16
output: 1.234567890123457e+29
output: inf -inf nan
output: []
output: 0.3
output: 10
intermediateResult : (null)
*/
