/* Lengths and positions count UTF-16 code units: a character outside the
   Basic Multilingual Plane is two of them. strrev alone works by whole
   characters: a letter keeps its combining accent, a surrogate pair stays
   a pair and a flag (two regional indicators) stays one flag. */
$s = $object->strings;
$face = '😀';
$object->log($s->strlen($face) . ' ' . $s->strlen('a' . $face . 'b') . ' ' . $s->strlen('') . ' ' . $s->strlen(12345));
$units = $s->str_split($face);
$object->log($units->length . ' ' . $s->strlen($units[0]) . ' ' . $s->strlen($units[1]) . ' ' . (($units[0] . $units[1]) == $face));
$object->log($s->str_split('abc'));
$object->log($s->str_split(''));
$object->log($s->substr('a' . $face . 'b', 1, 2) == $face);
$object->log($s->substr('a' . $face . 'b', 3));
$object->log($s->strpos('a' . $face . 'b', 'b'));

/* The accent of é is a second character (U+0301) here; written
   precomposed, é is a single one. */
$decomposed = 'café';
$object->log($s->strlen($decomposed) . ' ' . $s->strlen('café'));
$object->log($s->strrev($decomposed));
$object->log($s->strrev('a' . $face . 'b') == ('b' . $face . 'a'));
$object->log($s->strrev('🇫🇷x'));
$object->log('[' . $s->strrev('') . ']');
$object->log($s->strrev(123));
$object->log($s->strrev('123'));

/* lower maps the same way whatever the locale: I becomes i (not the
   dotless ı), and İ becomes i with a combining dot above, two units. */
$object->log($s->lower('ÀÉÎ Straße ΑΒΓ'));
$object->log($s->lower('I') . ' ' . $s->strlen($s->lower('İ')));
$object->log($s->lower(42) . $s->lower('MiXeD 9'));
/* expect:
output: 2 4 0 5
output: 2 1 1 1
output: ["a","b","c"]
output: []
output: 1
output: b
output: 3
output: 5 4
output: éfac
output: 1
output: x🇫🇷
output: []
output: 0
output: 321
output: àéî straße αβγ
output: i 2
output: 42mixed 9
intermediateResult : (null)
*/
