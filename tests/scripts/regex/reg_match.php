/* reg_match lists every match, left to right and without overlap, as a
   record of its position, its length in UTF-16 code units and its text.
   Matching ignores case; capture groups are not reported. */
$r = $object->regex;
$nl = $object->strings->get_newline();
$object->log($r->reg_match('ab', 'ABxab'));
$object->log($r->reg_match('(\w+)@(\w+)', 'me@host and you@there'));
$object->log($r->reg_match('(\w)\1', 'aAbbcd'));
$object->log($r->reg_match('\d+(?=px)', '10px 20em 30px'));
$object->log($r->reg_match('<.+?>', '<a><b>'));
$object->log($r->reg_match('aa', 'aaaaa'));
$object->log($r->reg_match('.', 'a😀b'));
$object->log($r->reg_match('é+', 'ÉCOLE éé'));
$object->log($r->reg_match('x*', 'ab'));
$object->log($r->reg_match('^\w|\w$', 'ab' . $nl . 'cd'));
$object->log($r->reg_match('.+', 'ab' . $nl . 'cd'));

/* No match and a pattern that does not compile both give an empty list. */
$found = [$r->reg_match('z', 'abc'), $r->reg_match('(', 'a(b'), $r->reg_match('[a-', 'abc'), $r->reg_match('a{2,1}', 'aaa')];
$object->log($object->toJSON($found));
$object->log($r->reg_match('z', 'abc')->length . ' ' . $r->reg_match('(', '(')->length);
/* expect:
output: [{"position":0,"length_value":2,"value":"AB"},{"position":3,"length_value":2,"value":"ab"}]
output: [{"position":0,"length_value":7,"value":"me@host"},{"position":12,"length_value":9,"value":"you@there"}]
output: [{"position":0,"length_value":2,"value":"aA"},{"position":2,"length_value":2,"value":"bb"}]
output: [{"position":0,"length_value":2,"value":"10"},{"position":10,"length_value":2,"value":"30"}]
output: [{"position":0,"length_value":3,"value":"<a>"},{"position":3,"length_value":3,"value":"<b>"}]
output: [{"position":0,"length_value":2,"value":"aa"},{"position":2,"length_value":2,"value":"aa"}]
output: [{"position":0,"length_value":1,"value":"a"},{"position":1,"length_value":2,"value":"😀"},{"position":3,"length_value":1,"value":"b"}]
output: [{"position":0,"length_value":1,"value":"É"},{"position":6,"length_value":2,"value":"éé"}]
output: [{"position":0,"length_value":0,"value":""},{"position":1,"length_value":0,"value":""},{"position":2,"length_value":0,"value":""}]
output: [{"position":0,"length_value":1,"value":"a"},{"position":4,"length_value":1,"value":"d"}]
output: [{"position":0,"length_value":2,"value":"ab"},{"position":3,"length_value":2,"value":"cd"}]
output: [[],[],[],[]]
output: 0 0
intermediateResult : (null)
*/
