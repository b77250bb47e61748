/* The main data object: statements take their values as bound
   parameters, rows come back as dictionaries keyed by column name. Values
   bind as text or as whole numbers (2.7 binds 2); a null column reads as
   the empty string and the text [] as an empty array. */
$db = $data->fetch('main');
$db->execute('CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, size INTEGER, price DOUBLE, tags TEXT, added DATETIME)');
$object->log($db->get_rows('SELECT * FROM items'));
$object->log($db->get_row('SELECT * FROM items'));
$object->log($db->table_columns('items'));

$db->execute('INSERT INTO items (name, size) VALUES (?, ?)', ['tea', 3]);
$tenths = 27 / 10;
$db->execute('INSERT INTO items (name, size, tags) VALUES (?, ?, char(91, 93))', ['jam', $tenths]);
$object->log($db->last_insert_id());
$rows = $db->get_rows('SELECT id, name, size, price, tags FROM items ORDER BY id');
$object->log($rows);
$object->log($object->typeof($rows[1]['tags']) . ' ' . $rows[0]['price'] . '|');

/* Typed inserts bind each value by its column's declared type; an update
   binds "id" last. */
$db->_('INSERT INTO items (name, size, price, added) VALUES (?, ?, ?, ?)', ['name' => 7, 'size' => '12 boxes', 'price' => $tenths, 'added' => '2024-01-31 10:00:00']);
$object->log($db->get_row('SELECT name, typeof(name) AS kind, size, price, added FROM items WHERE id = ?', [$db->last_insert_id()]));
$db->_('UPDATE items SET name = ?, size = ? WHERE id = ?', ['id' => 1, 'name' => 'green tea', 'size' => 4]);
$object->log($db->get_row('SELECT name, size FROM items WHERE id = 1'));

/* Big integers come back whole, reals in single precision,
   a repeated column name keeps the last value. */
$object->log($db->get_row('SELECT 3000000000 AS big, 0.1 AS tenth, 1 AS twice, 2 AS twice'));

$db->execute('DEL FROM items WHERE id = ?', [2]);
$object->log($db->get_rows('SELECT id FROM items ORDER BY id'));
/* expect:
output: []
output: NULL
output: ["id","name","size","price","tags","added"]
output: 2
output: [{"id":1,"name":"tea","size":3,"price":"","tags":""},{"id":2,"name":"jam","size":2,"price":"","tags":[]}]
output: object |
output: {"name":"7","kind":"text","size":12,"price":2.700000047683716,"added":"2024-01-31 10:00:00"}
output: {"name":"green tea","size":4}
output: {"big":3e+09,"tenth":0.10000000149011612,"twice":2}
output: [{"id":1},{"id":3}]
intermediateResult : (null)
*/
