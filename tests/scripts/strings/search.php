/* Searching, splitting and joining. */
$s = $object->strings;
$object->log([$s->strpos('banana', 'an'), $s->strpos('banana', 'x'), $s->strpos('banana', ''), $s->strpos('banana', 'N'), $s->strpos(12345, 34), $s->strpos('', 'a')]);

/* index_of_character_set finds the first character of a set, or of its
   complement when a third argument is given, whatever its value. Not
   found is the platform's largest index. A character outside the Basic
   Multilingual Plane is found whole: two units long. */
$object->log($s->index_of_character_set('abc', 'xxbx'));
$object->log($s->index_of_character_set('x', 'xxbx', 1 == 0));
$object->log($s->index_of_character_set('😀', 'ab😀'));
$object->log($s->index_of_character_set('q', 'xyz'));
$object->log($s->index_of_character_set('xyz', 'zyx', 1));
$object->log($s->index_of_character_set('', 'abc', 1));
$object->log($s->index_of_character_set(3, 'a3'));

$object->log($s->split('a,,b', ','));
$object->log($s->split('abc', ','));
$object->log($s->split('', ','));
$object->log($s->split(',a,', ','));
$object->log($s->split('a--b--c', '--'));
$object->log($s->split(10203, 0));

/* join writes numbers in their string form; an element that is itself an
   array or dictionary adds the empty string. */
$empty = [];
$object->log('[' . $s->join($empty, '-') . ']');
$object->log($s->join(['only'], '-'));
$object->log($s->join([1, 5 / 2, 'c'], '-'));
$object->log($s->join(['a', [1], ['k' => 1], 'b'], ','));
$object->log($s->join($s->split('x y z', ' '), ''));
$object->log('[' . $s->join('not a list', '-') . ']');

/* str_replace is case-sensitive and its occurrences do not overlap. */
$object->log([$s->str_replace('a', 'o', 'banana'), $s->str_replace('aa', 'x', 'aaaaa'), $s->str_replace('A', 'o', 'banana'), $s->str_replace('', 'x', 'abc'), $s->str_replace(1, 'one', 101)]);
/* expect:
output: [1,-1,-1,-1,2,-1]
output: {"position":2,"length_value":1}
output: {"position":2,"length_value":1}
output: {"position":2,"length_value":2}
output: {"position":9223372036854775808,"length_value":0}
output: {"position":9223372036854775808,"length_value":0}
output: {"position":0,"length_value":1}
output: {"position":1,"length_value":1}
output: ["a","","b"]
output: ["abc"]
output: [""]
output: ["","a",""]
output: ["a","b","c"]
output: ["1","2","3"]
output: []
output: only
output: 1-2.5-c
output: a,,,b
output: xyz
output: []
output: ["bonono","xxa","banana","abc","one0one"]
intermediateResult : (null)
*/
