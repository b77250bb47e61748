/* == compares two numbers as numbers and a text with a number as texts;
   0, '0' and '' are equal to each other; arrays and dictionaries compare
   by content. Only a comparison of two numbers gives a boolean. */
$object->log(('5' == 5) . ('05' == 5) . ('2abc' == 2) . ('1' == '01') . ('a' == 'a'));
$object->log(('' == 0) . ('0' == '') . ('0' == 0) . ('abc' == 0) . ($missing == 0));
$object->log(([1, 2] == [1, 2]) . ([1, 2] == [2, 1]) . (['a' => 1] == ['a' => 1]) . ([1] == 1));
$object->log(($object->typeof(5 == 5)) . ' ' . ($object->typeof('5' == 5)));
$object->log((5 != '5') . (5 != 6));

/* === is == plus the same typeof word: texts and numbers are both
   "number", comparison results "boolean", arrays "object". */
$object->log(('5' === 5) . ('5' === '6') . ((1 == 1) === 1) . ((1 == 1) === (2 == 2)) . ([1] === 1));
$object->log((5 !== '5') . ('a' !== 'b'));

/* Ordering compares numbers only: texts are read as numbers. */
$object->log(('b' > 'a') . ('a' < 'b') . ('10' > '9') . ('a' < 1) . ('3 apples' >= 3));

/* Truth in if conditions: numbers are true when not 0; texts when they
   start (after white space, a sign and zeros) with y, t or a digit 1-9;
   arrays, dictionaries and functions never. !, && and || read texts as
   numbers instead. */
$truth = function($v) { if ($v) { return 'T'; } return 'F'; };
$values = [1, -1, 0, 'yes', 'Tea', ' 07', '-3', '3 apples', 'no', '', '0', '0.5', [1], ['a' => 1], $truth];
$row = '';
foreach ($values as $v) { $row .= $truth($v); }
$object->log($row);
$object->log((!'yes') . (!'1') . (!'') . (![1]) . ('yes' || 0) . (1 && 'abc'));
$empty = [];
$object->log(!$empty);
$i = 0;
while ('yes' && $i < 2) { $i++; }
$object->log($i);
/* expect:
output: 10001
output: 11101
output: 1010
output: boolean number
output: 01
output: 10010
output: 01
output: 00111
output: TTFTTTTTFFFFFFF
output: 101000
output: 0
output: 0
intermediateResult : (null)
*/
