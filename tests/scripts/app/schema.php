/* modules: trevane2/preg_split trevane2/style_manager trevane2/css_parser trevane2/html_parser trevane2/html_element trevane2/dom trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist trevane2/classes/watchlog trevane2/classes/template_item main */
/* main.db's schema: a fresh database takes every step; a database left
   at any earlier version takes the missing steps and keeps its rows; one
   from a newer version is refused and left as it was. (A file that is
   not a database is started on by the GUI tests.) */
$db = $data->fetch('main');
$tell = function($kind, $value) {
  return 0;
};
$library = new Library($db, $tell);
$playlists = new PlaylistStore($db);
$log = new WatchLog($db);
$templates = new TemplateStore($db);
$remote = new RemoteControl(0, 0, 0, 0);
$all = $object->concat($object->concat($object->concat($library->schema_steps(), $playlists->schema_steps()), $object->concat($log->schema_steps(), $templates->schema_steps())), $remote->schema_steps());

$tables = function() {
  $names = [];
  foreach ($db->get_rows('SELECT name FROM sqlite_master WHERE type = ? ORDER BY name', ['table']) as $row) {
    $names[] = $row['name'];
  }
  return $object->strings->join($names, ' ');
};
$wipe = function() {
  foreach ($db->get_rows('SELECT name FROM sqlite_master WHERE type = ?', ['table']) as $row) {
    $db->execute('DROP TABLE ' . $row['name']);
  }
};

$fresh = new Schema($db);
$fresh->add_steps($all);
$object->log('fresh: ' . $fresh->migrate() . ' ' . $fresh->version . ' / ' . $tables());

/* Each earlier version, with a row in each of its tables, brought up to
   date. */
foreach ([0, 1, 2, 3, 4, 5] as $earlier) {
  $wipe();
  $old = new Schema($db);
  $steps = [];
  foreach ($all as $step) {
    if ($step['version'] <= $earlier) {
      $steps[] = $step;
    }
  }
  $old->add_steps($steps);
  $old->migrate();
  if ($earlier > 0) {
    $db->execute('INSERT INTO locations (path, name) VALUES (?, ?)', ['/media/films', 'films']);
    $db->execute('INSERT INTO items (location_id, path, title, size) VALUES (1, ?, ?, ?)', ['/media/films/a.mkv', 'A', '3000000000']);
  }
  if ($earlier > 1) {
    $db->execute('INSERT INTO playlists (name) VALUES (?)', ['evening']);
  }
  if ($earlier > 2) {
    $db->execute('INSERT INTO watch_sessions (item_id, started, seconds) VALUES (1, ?, 60)', ['2024-01-31 20:00:00']);
    $db->execute('INSERT INTO item_state (item_id, position, watched) VALUES (1, 1500, 1)');
  }
  $now = new Schema($db);
  $now->add_steps($all);
  $state = $now->migrate();
  $kept = $db->get_row('SELECT (SELECT count(*) FROM items) AS items, (SELECT size FROM items) AS size, (SELECT count(*) FROM playlists) AS playlists, (SELECT count(*) FROM watch_sessions) AS sessions, (SELECT position || ? || watched FROM item_state) AS state, (SELECT seconds || ? || stopped_at FROM watch_sessions) AS session, (SELECT count(*) FROM pragma_table_info(?) WHERE name = ?) AS first_seen', ['/', '/', 'items', 'first_seen']);
  $object->log('from ' . $earlier . ': ' . $state . ' ' . $now->stored_version() . ' / ' . $tables() . ' / ' . $object->toJSON($kept));
}

/* A database of an earlier version that cannot be written is worked on
   through copies of its tables, which get the columns of the later steps. */
$wipe();
$old = new Schema($db);
$steps = [];
foreach ($all as $step) {
  if ($step['version'] <= 3) {
    $steps[] = $step;
  }
}
$old->add_steps($steps);
$old->migrate();
$db->execute('INSERT INTO items (location_id, path, title) VALUES (1, ?, ?)', ['/media/films/a.mkv', 'A']);
$stuck = new Library($db, $tell);
$stuck->schema = new Schema($db);
$stuck->schema->add_steps($all);
$stuck->schema->version = $stuck->schema->stored_version();
$object->log('copied from ' . $stuck->schema->version . ': ' . $stuck->copy_for_this_run(['items', 'watch_sessions']) . ' / ' . $object->strings->join($db->table_columns('items'), ' ') . ' / ' . $object->strings->join($db->table_columns('watch_sessions'), ' ') . ' / ' . $object->toJSON($db->get_rows('SELECT path FROM items')));
$db->execute('DROP TABLE temp.items');
$db->execute('DROP TABLE temp.watch_sessions');
/* ... and a table the file has not got is made as this version has it. */
$wipe();
$stuck->schema->version = 99;
$object->log('made: ' . $stuck->copy_for_this_run(['items']) . ' / ' . $object->strings->join($db->table_columns('items'), ' '));
$db->execute('DROP TABLE temp.items');

/* Steps run in the order of their numbers, whatever order they are
   given in. */
$wipe();
$backwards = new Schema($db);
$backwards->add_steps($object->reverse($all));
$object->log('reversed: ' . $backwards->migrate() . ' ' . $backwards->version);

/* A database from a newer version: refused, nothing written. */
$db->execute('UPDATE meta SET value = ? WHERE key = ?', ['99', 'schema_version']);
$before = $db->get_rows('SELECT * FROM meta ORDER BY key');
$newer = new Schema($db);
$newer->add_steps($all);
$object->log('newer: ' . $newer->migrate() . ' ' . $newer->version);
$object->log('unchanged: ' . ($object->toJSON($before) == $object->toJSON($db->get_rows('SELECT * FROM meta ORDER BY key'))));
$object->log($newer->problem());

/* expect:
output: fresh: ok 9 / item_state items locations meta playlist_entries playlists remote_peers templates watch_sessions
output: from 0: ok 9 / item_state items locations meta playlist_entries playlists remote_peers templates watch_sessions / {"items":0,"size":"","playlists":0,"sessions":0,"state":"","session":"","first_seen":1}
output: from 1: ok 9 / item_state items locations meta playlist_entries playlists remote_peers templates watch_sessions / {"items":1,"size":"3000000000","playlists":0,"sessions":0,"state":"","session":"","first_seen":1}
output: from 2: ok 9 / item_state items locations meta playlist_entries playlists remote_peers templates watch_sessions / {"items":1,"size":"3000000000","playlists":1,"sessions":0,"state":"","session":"","first_seen":1}
output: from 3: ok 9 / item_state items locations meta playlist_entries playlists remote_peers templates watch_sessions / {"items":1,"size":"3000000000","playlists":1,"sessions":1,"state":"1500\/1","session":"60\/0","first_seen":1}
output: from 4: ok 9 / item_state items locations meta playlist_entries playlists remote_peers templates watch_sessions / {"items":1,"size":"3000000000","playlists":1,"sessions":1,"state":"1500\/1","session":"60\/0","first_seen":1}
output: from 5: ok 9 / item_state items locations meta playlist_entries playlists remote_peers templates watch_sessions / {"items":1,"size":"3000000000","playlists":1,"sessions":1,"state":"1500\/1","session":"60\/0","first_seen":1}
output: copied from 3: 1 / id location_id path folder file_name title year show season episode episode_title duration width height size codecs tags modified created date_added present first_seen / id item_id started seconds finished stopped_at updated / [{"path":"\/media\/films\/a.mkv"}]
output: made: 1 / id location_id path folder file_name title year show season episode episode_title duration width height size codecs tags modified created date_added present first_seen
output: reversed: ok 9
output: newer: newer 99
output: unchanged: 1
output: The library was saved by a newer version of this application (format 99, this version knows up to 9). It is left untouched: nothing is saved until you use the newer version again.
intermediateResult : (null)
*/
