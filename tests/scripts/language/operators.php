/* Operators fold strictly left to right; division takes the rest of the
   expression as its divisor; number literals are whole numbers, so 2.5 is
   the concatenation of 2 and 5. */
$object->log(2 + 3 * 4);
$object->log(2 + (3 * 4));
$object->log(20 / 2 + 3);
$object->log(-3 % 3);
$object->log(-7 % 3);
$object->log(-2 * 3 + 1);
$object->log(5 - 2 - 1);
$object->log('2' + '3');
$object->log('a' + 1);
$object->log(1 . 2);
$object->log(2.5);
$object->log('5' === 5);
$object->log(1 == 1);
$object->log(!0);
$object->log(0 || 'x');
$object->log(1 && 2);
/* expect:
output: 20
output: 14
output: 4
output: 0
output: -1
output: -5
output: 2
output: 5
output: 1
output: 12
output: 25
output: 1
output: 1
output: 1
output: 0
output: 1
intermediateResult : (null)
*/
