/* A missing argument reads as undefined, whose string form is the empty
   text, and an array or dictionary where a text is expected reads the same
   way: every function still answers. */
$s = $object->strings;
$object->log([$s->replace_range(), $s->substr(), $s->strlen(), $s->lower(), $s->encaps_quotes(), $s->trim(), $s->strpos(), $s->compare(), $s->str_replace(), $s->join()]);
$object->log($s->index_of_character_set());
$object->log($object->toJSON([$s->str_split(), $s->split(), $s->is_numeric(), $s->strrev()]));
$object->log($s->substr('abc') . ' ' . $s->replace_range('abc', 'X') . ' ' . $s->strpos('abc'));
$object->log($s->split('a,b'));
$list = [1, 2];
$dict = ['k' => 'v'];
$object->log([$s->strlen($list), $s->lower($dict), $s->substr($list, 0), $s->replace_range($dict, $list, 0, 1), $s->strpos($dict, 'k'), $s->compare($list, $dict), $s->str_replace($list, 'x', $dict)]);
$object->log($object->toJSON([$s->str_split($dict), $s->is_numeric($list), $s->strrev($dict), $s->trim($list), $s->join($dict, ',')]));
/* expect:
output: ["","",0,"","''","",-1,0,"",""]
output: {"position":9223372036854775808,"length_value":0}
output: [[],[""],true,0]
output: abc Xabc -1
output: ["a,b"]
output: [0,"","","",-1,0,""]
output: [[],true,0,"",""]
intermediateResult : (null)
*/
