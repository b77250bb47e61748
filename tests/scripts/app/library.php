/* modules: trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist trevane2/classes/watchlog trevane2/classes/template_item main */
/* The library's answer to its live search: hidden folders and trash
   folders are left out, videos of an unreachable folder stay (greyed out)
   and are never deleted, videos gone from a reachable folder are hidden
   but kept in the database. */
class FoundFile {
  public $values = 0;
  public function __construct($path) {
    $this->values = ['kMDItemPath' => $path, 'kMDItemFSSize' => 1000, 'kMDItemDurationSeconds' => 90, 'kMDItemFSContentChangeDate' => '2024-01-31 10:00:00 +0000'];
  }
  public function get_values($names) {
    return $this->values;
  }
}
$db = $data->fetch('main');
$said = [];
$library = new Library($db, function($kind, $value) {
  $said[] = $kind;
});
$playlists = new PlaylistStore($db);
$watchlog = new WatchLog($db);
$templates = new TemplateStore($db);
$all = $object->concat($object->concat($library->schema_steps(), $playlists->schema_steps()), $object->concat($watchlog->schema_steps(), $templates->schema_steps()));
$object->log('problem: [' . $library->open($all) . ']');
/* An empty library is an empty list for the page, not nothing. */
$object->log($library->items_json());

/* Folders: added once, never inside one already watched, never one that
   is not there. */
$object->log($library->add_location('/usr', 'usr') . '|' . $library->add_location('/usr', 'again') . '|' . $library->add_location('/usr/share', 'inner') . '|' . $library->add_location('/no/such/folder', 'gone'));
$db->execute('INSERT INTO locations (path, name) VALUES (?, ?)', ['/media/usb-drive', 'USB drive']);
$db->execute('INSERT INTO items (location_id, path, folder, file_name, title, size, modified, present) VALUES (2, ?, ?, ?, ?, ?, ?, 1)', ['/media/usb-drive/Film.mkv', '', 'Film.mkv', 'Film', '5', '']);
$library = new Library($db, function($kind, $value) {
  $said[] = $kind;
});
$library->open($all);
$object->log($library->check_locations() . ' ' . $object->toJSON($library->locations_for_page()));

$found = [];
foreach (['/usr/Films/Heat.1995.mkv', '/usr/.hidden/secret.mp4', '/usr/Films/.Trash-1000/files/old.mp4', '/usr/$RECYCLE.BIN/x.mp4', '/usr/Shows/Season 1/Show.S01E01.mkv', '/elsewhere/not-watched.mp4'] as $path) {
  $found[] = new FoundFile($path);
}
$object->log('taken: ' . $library->take($found, '[1, 2]'));
foreach ($library->items_for_page() as $item) {
  $where = $library->location_by_id($item['location_id']);
  $object->log($item['path'] . ' | ' . $item['title'] . ' | ' . $item['show'] . ' | online ' . $where->online);
}
$object->log($said);

/* Heat is deleted from the disk: hidden from the library, kept in the
   database; the offline drive's film is untouched. */
$heat_only = [];
$heat_only[] = new FoundFile('/usr/Shows/Season 1/Show.S01E01.mkv');
$library->take($heat_only, '[1, 2]');
$object->log($db->get_rows('SELECT path, present FROM items ORDER BY id'));
$object->log($library->count_present());

/* Heat comes back: shown again under the id it had, so whatever is
   kept about it stays its own; an answer that changes nothing writes
   nothing and sends no list. */
$said = [];
$library->take($found, '[1, 2]');
$object->log($db->get_rows('SELECT id, path, present FROM items WHERE path LIKE ? ORDER BY id', ['%Heat%']));
$library->take($found, '[1, 2]');
$object->log($said);
/* An answer of a search that began before a folder was reachable does
   not speak for that folder: nothing of it is hidden. */
$library->take($heat_only, '[2]');
$object->log($db->get_rows('SELECT count(*) AS n FROM items WHERE present = 1'));

/* A database that cannot be written (its file read-only, or from a newer
   version) is worked on through copies for this run: the file keeps what
   it had. */
$copy = new Library($db, function($kind, $value) {
  $said[] = $kind;
});
$copy->open($all);
$object->log('copied: ' . $copy->copy_for_this_run(['locations', 'items']));
$copy->take($heat_only, '[1]');
$object->log($db->get_rows('SELECT path, present FROM items ORDER BY id'));
$object->log($db->get_rows('SELECT path, present FROM main.items ORDER BY id'));
$db->execute('DROP TABLE temp.items');
$db->execute('DROP TABLE temp.locations');

/* Removing a folder removes its videos from the library, not the others. */
$library->remove_location(1);
$object->log($db->get_rows('SELECT path FROM items ORDER BY id'));
$object->log($object->toJSON($library->locations_for_page()));

/* Page messages of unknown kinds or without their fields are logged and
   have no effect. */
$channel = new PageChannel();
$heard = [];
$channel->on('reveal', function($message) {
  $heard[] = $message['id'];
});
$channel->receive(['kind' => 'reveal', 'id' => 3]);
$channel->receive(['kind' => 'reveal']);
$channel->receive(['kind' => 'format_disk', 'id' => 3]);
$channel->receive(['id' => 3]);
$channel->receive('reveal');
$object->log($heard);
/* expect:
output: problem: []
output: {"fields":["id","location_id","path","folder","file_name","title","year","show","season","episode","episode_title","duration","width","height","size","codecs","tags","modified","created","date_added","watched","position","played"],"rows":[]}
log values: [["default",0,0,0]]
input format : default
output: |That folder is already in the library (usr).|That folder is already in the library (usr).|That folder cannot be opened.
output: 1 [{"id":1,"path":"\/usr","name":"usr","online":1,"count":0},{"id":2,"path":"\/media\/usb-drive","name":"USB drive","online":0,"count":1}]
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: taken: 3
output: /media/usb-drive/Film.mkv | Film |  | online 0
output: /usr/Films/Heat.1995.mkv | Heat |  | online 1
output: /usr/Shows/Season 1/Show.S01E01.mkv | Show S01E01 | Show | online 1
output: ["status","locations","items_json","status"]
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: [{"path":"\/media\/usb-drive\/Film.mkv","present":1},{"path":"\/usr\/Films\/Heat.1995.mkv","present":0},{"path":"\/usr\/Shows\/Season 1\/Show.S01E01.mkv","present":1}]
output: 2
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: [{"id":2,"path":"\/usr\/Films\/Heat.1995.mkv","present":1}]
output: ["status","locations","items_json","status","status","locations","status"]
output: [{"n":3}]
output: copied: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: [{"path":"\/media\/usb-drive\/Film.mkv","present":1},{"path":"\/usr\/Films\/Heat.1995.mkv","present":0},{"path":"\/usr\/Shows\/Season 1\/Show.S01E01.mkv","present":1}]
output: [{"path":"\/media\/usb-drive\/Film.mkv","present":1},{"path":"\/usr\/Films\/Heat.1995.mkv","present":1},{"path":"\/usr\/Shows\/Season 1\/Show.S01E01.mkv","present":1}]
output: [{"path":"\/media\/usb-drive\/Film.mkv"}]
output: [{"id":2,"path":"\/media\/usb-drive","name":"USB drive","online":0,"count":1}]
output: page message ignored: reveal without id
output: page message ignored: unknown kind format_disk
output: page message ignored: no kind
output: page message ignored: not an object
output: [3]
intermediateResult : (null)
*/
