/* substr and replace_range take ranges of code units. A range that runs
   outside the text is cut down to the part inside it: a start before the
   text counts from 0, a start past the end gives the empty string, and a
   negative length takes nothing. Huge numbers are held to 32 bits. */
$s = $object->strings;
$big = 99999999999;
$cuts = [];
$cuts[] = $s->substr('hello', 1);
$cuts[] = $s->substr('hello', 5);
$cuts[] = $s->substr('hello', 1, 3);
$cuts[] = $s->substr('hello', 1, 0);
$cuts[] = $s->substr('hello', 3, 10);
$cuts[] = $s->substr('hello', 9);
$cuts[] = $s->substr('hello', 9, 2);
$cuts[] = $s->substr('hello', -2);
$cuts[] = $s->substr('hello', -2, 3);
$cuts[] = $s->substr('hello', 1, -1);
$cuts[] = $s->substr('hello', $big);
$cuts[] = $s->substr('hello', 1, $big);
$cuts[] = $s->substr('hello', -$big);
$cuts[] = $s->substr('hello', 7 / 2);
$cuts[] = $s->substr(12345, 1, 2);
$cuts[] = $s->substr('hello', '2');
$cuts[] = $s->substr('', 0);
$object->log($cuts);

/* replace_range with a true fifth argument first repeats the replacement
   once per replaced unit; a false one, or none, does not. Start and length
   are unsigned: -1 is a start far past the end, where the replacement is
   appended. */
$true = 1 == 1;
$false = 1 == 0;
$edits = [];
$edits[] = $s->replace_range('abcdef', 'X', 1, 3);
$edits[] = $s->replace_range('abcdef', 'X', 1, 3, $true);
$edits[] = $s->replace_range('abcdef', 'XY', 1, 3, $false);
$edits[] = $s->replace_range('abcdef', 'X', 0, 0);
$edits[] = $s->replace_range('abcdef', 'X', 6, 0);
$edits[] = $s->replace_range('abcdef', 'X', 2, 0, $true);
$edits[] = $s->replace_range('abcdef', '', 0, 6);
$edits[] = $s->replace_range('abcdef', 'X', 4, 10);
$edits[] = $s->replace_range('abc', 'X', 1, 10, $true);
$edits[] = $s->replace_range('abcdef', 'X', 10, 2);
$edits[] = $s->replace_range('abcdef', 'X', -1, 2);
$edits[] = $s->replace_range('abcdef', 'X', 1, $big, $true);
$edits[] = $s->replace_range(12345, 0, 1, 3);
$object->log($edits);
/* expect:
output: ["ello","","ell","","lo","","","hello","hel","","","ello","hello","lo","23","llo",""]
output: ["aXef","aXXXef","aXYef","Xabcdef","abcdefX","abcdef","","abcdX","aXX","abcdefX","abcdefX","aXXXXX","105"]
intermediateResult : (null)
*/
