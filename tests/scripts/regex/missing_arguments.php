/* Without a pattern or a subject there is nothing to match: the list is
   empty, where the empty text would match at every position. A number is
   matched as its decimal text. */
$r = $object->regex;
$list = ['a'];
$object->log($object->toJSON([$r->reg_match(), $r->reg_match('a*'), $r->reg_match($list, 'abc'), $r->reg_match('a', $list), $r->reg_match('', '')]));
$object->log($r->reg_match('\d', 120));
$object->log($r->reg_match(2, '1234'));
/* expect:
output: [[],[],[],[],[{"position":0,"length_value":0,"value":""}]]
output: [{"position":0,"length_value":1,"value":"1"},{"position":1,"length_value":1,"value":"2"},{"position":2,"length_value":1,"value":"0"}]
output: [{"position":1,"length_value":1,"value":"2"}]
intermediateResult : (null)
*/
