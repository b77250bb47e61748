/* Missing arguments read as undefined, which counts as 0 (and equals
   itself); arrays and dictionaries where numbers are expected count as 0
   too. random_number(3) runs from 3 down to 0: a backwards range gives
   its low end. */
$list = [7];
$dict = ['k' => 7];
$object->log([$math->mod(), $math->pow(), $math->abs(), $math->random_number(), $math->mult(), $math->floor(), $math->round(), $math->equals(), $math->round_number(), $math->random_int(0)]);
$object->log([$math->mod(7), $math->pow(2), $math->random_number(3), $math->mult(2), $math->equals(1)]);
$object->log([$math->mod($list, 2), $math->pow($dict, 2), $math->abs($list), $math->random_number($list, $dict), $math->mult($list, 3), $math->floor($dict), $math->round($list), $math->equals($list, $dict), $math->round_number($dict)]);
/* expect:
output: [0,1,0,0,0,0,0,1,0,0]
output: [0,1,3,0,0]
output: [0,0,0,0,0,0,0,0,0]
intermediateResult : (null)
*/
