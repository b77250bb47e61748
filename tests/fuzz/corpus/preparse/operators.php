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
