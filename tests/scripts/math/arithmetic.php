/* mod works on 32-bit integers (operands truncated first) and its
   remainder takes the sign of the dividend; a zero divisor, and the one
   division that overflows, give 0. */
$object->log([$math->mod(-7, 3), $math->mod(7, -3), $math->mod(79 / 10, 2), $math->mod('17', 5), $math->mod(7, 0), $math->mod(0, 0), $math->mod(-2147483648, -1), $math->mod(7, 1 / 2)]);

/* pow, abs, floor and round compute in single precision: the square root
   of 2 comes out rounded to float, and integers above 2 to the power 24
   lose their last bits. mult stays in double precision. */
$object->log($math->pow(2, 1 / 2));
$object->log([$math->pow(2, 10), $math->pow(10, -1), $math->pow(0, 0), $math->pow('3', '2')]);
$object->log([$math->abs(-5 / 2), $math->abs(-3), $math->abs('-4x'), $math->abs(1 / 3)]);
$object->log([$math->floor(-1 / 2), $math->floor(39 / 10), $math->floor(16777217), $math->floor(123456789), $math->floor('79e-1')]);
$object->log([$math->round(5 / 2), $math->round(-5 / 2), $math->round(249 / 100), $math->round(-249 / 100), $math->round(16777217)]);
$object->log([$math->round_number(5 / 2), $math->round_number(-7 / 2), $math->round_number(1 / 3)]);
$object->log([$math->mult(5 / 2, 4), $math->mult(1 / 3, 3), $math->mult('3', '4x'), $math->mult(16777217, 1)]);

/* equals: strings by text, numbers by value (true is 1), a string never
   equals a number, and arrays only themselves. */
$list = [1];
$object->log([$math->equals('a', 'a'), $math->equals('a', 'A'), $math->equals(1, 1), $math->equals(1 == 1, 1), $math->equals('1', 1), $math->equals(5 / 2, '2.5'), $math->equals([1], [1]), $math->equals($list, $list)]);
/* expect:
output: [-1,1,1,2,0,0,0,0]
output: 1.414213538169861
output: [1024,0.10000000149011612,1,9]
output: [2.5,3,4,0.3333333432674408]
output: [-1,3,16777216,123456792,7]
output: [3,-3,2,-2,16777216]
output: [3,-4,0]
output: [10,1,12,16777217]
output: [1,0,1,1,0,0,0,1]
intermediateResult : (null)
*/
