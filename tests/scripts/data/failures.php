/* Failed statements are quiet: execute answers NULL, get_rows an empty
   array, get_row NULL, and nothing stops the program. Statements that are
   not texts run nothing. */
$db = $data->fetch('main');
$object->log($db->execute('CREATE TABLE'));
$object->log($db->get_rows('SELECT * FROM nowhere'));
$object->log($db->get_row('SELECT * FROM nowhere'));
$object->log($db->table_columns('nowhere'));
$db->_('INSERT INTO nowhere (a) VALUES (?)', ['a' => 1]);
$object->log($db->execute(5));
$object->log($db->get_rows(['SELECT 1']));
$object->log($db->get_row(5));

/* Only the first statement of a text runs. */
$db->execute('CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)');
$two = 'INSERT INTO notes (text) VALUES (?); INSERT INTO notes (text) VALUES (?)';
$db->execute($two, ['first', 'second']);
$object->log($db->get_rows('SELECT text FROM notes'));

/* A dictionary of values binds its values in order; values written as a
   text bind nothing. */
$object->log($db->get_row('SELECT ? AS a, ? AS b', ['x' => 'one', 'y' => 2]));
$object->log($db->get_row('SELECT ? AS a', '[]'));
$object->log($db->get_rows('SELECT ? AS a', []));

/* Only "main" is registered: another name gives no value, so the call's
   value is the function itself, as for every call without an answer. */
$object->log($object->typeof($data->fetch('main')) . ' ' . $object->typeof($data->fetch('other')));

$uuid = $db->generate_uuid();
$s = $object->strings;
$object->log($s->strlen($uuid) . ' ' . $s->substr($uuid, 8, 1) . $s->substr($uuid, 13, 1) . $s->substr($uuid, 18, 1) . $s->substr($uuid, 23, 1) . ' ' . $s->substr($uuid, 14, 1));
$object->log($object->strings->compare($uuid, $db->generate_uuid()) != 0);
/* expect:
output: NULL
output: []
output: NULL
output: []
output: NULL
output: []
output: NULL
output: [{"text":"first"}]
output: {"a":"one","b":2}
output: {"a":""}
output: [{"a":""}]
output: array function
output: 36 ---- 4
output: 1
intermediateResult : (null)
*/
