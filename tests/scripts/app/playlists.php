/* modules: trevane2/preg_split trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist */
/* Editing a playlist: videos added many at once (one twice, unknown ids
   and other values skipped), entries moved and removed with the others
   keeping their order, renamed; each change that names something that is
   not there changes nothing. Then what the page gets: every entry's state
   (its folder reachable or not, its file gone, a file outside the
   library, a stream), and the queue the player plays. */
$db = $data->fetch('main');
$library = new Library($db, 0);
$store = new PlaylistStore($db);
$schema = new Schema($db);
$schema->add_steps($object->concat($library->schema_steps(), $store->schema_steps()));
$schema->migrate();
$db->execute('INSERT INTO locations (id, path, name) VALUES (1, ?, ?), (2, ?, ?)', ['/media', 'media', '/usb', 'usb']);
foreach ([['A', 1, 1], ['B', 1, 1], ['C', 1, 1], ['D', 2, 1], ['E', 1, 0]] as $v) {
  $db->execute('INSERT INTO items (location_id, path, title, duration, present) VALUES (?, ?, ?, 60, ?)', [$v[1], '/media/' . $v[0] . '.mkv', $v[0], $v[2]]);
}
$list = $store->create('Evening');
$other = $store->create('Other');
$store->add_many($other, [1]);
$order = function() {
  $titles = [];
  foreach ($store->entries($list) as $e) {
    $titles[] = $e['title'] . $e['position'];
  }
  return $object->strings->join($titles, ' ');
};
/* The first entry of a title in this playlist, or another's entry. */
$entry = function($title) {
  $row = $db->get_row('SELECT id FROM playlist_entries WHERE playlist_id = ? AND title = ? ORDER BY position', [$list, $title]);
  return $row['id'];
};
$foreign = $db->get_row('SELECT id FROM playlist_entries WHERE playlist_id = ?', [$other])['id'];

$object->log('added ' . $store->add_many($list, [1, '2', 3, 1, 99, [1], 'x', $object->to_number('2.5')]) . ': ' . $order());
/* Each case: what is done, to which entry (the first of that title, or
   "other": an entry of another playlist) or playlist (99: none), and
   with what. */
$cases = [
  ['move', 'C', 0],
  ['move', 'C', 10],
  ['move', 'B', 2],
  ['move', 'C', -4],
  ['move', 'C', $object->to_number('1.5')],
  ['move', 'other', 0],
  ['remove', 'B', 0],
  ['remove', 'other', 0],
  ['remove from 99', 'A', 0],
  ['add to 99', '', [1]],
  ['add', '', '1'],
  ['add', '', [4, 5]],
  ['rename', '', '   '],
  ['rename 99', '', 'X'],
  ['rename', '', ' Late night ']
];
$run = function($op, $title, $value) {
  $target = $foreign;
  if ($title != 'other') {
    $target = $entry($title);
  }
  if ($op == 'move') {
    return $store->move_entry($list, $target, $value);
  }
  if ($op == 'remove') {
    return $store->remove_entry($list, $target);
  }
  if ($op == 'remove from 99') {
    return $store->remove_entry(99, $target);
  }
  if ($op == 'add') {
    return $store->add_many($list, $value);
  }
  if ($op == 'add to 99') {
    return $store->add_many(99, $value);
  }
  if ($op == 'rename') {
    return $store->rename($list, $value);
  }
  return $store->rename(99, $value);
};
foreach ($cases as $case) {
  $object->log($case[0] . ' ' . $case[1] . ' ' . $object->toJSON([$case[2]]) . ': ' . $run($case[0], $case[1], $case[2]) . ' ' . $order());
}
$object->log($object->toJSON($db->get_rows('SELECT name FROM playlists ORDER BY id')) . ' ' . $db->get_row('SELECT count(*) AS n FROM playlist_entries WHERE playlist_id = ?', [$other])['n']);

/* States: a file beside the test (outside the library), one nowhere, a
   stream, and a path the library learns of after the entry was made. */
$files->write('x', 'Beside.mkv');
$store->import_entries('Mixed', [['location' => 'Beside.mkv', 'title' => '', 'duration' => 0], ['location' => '/gone/F.mkv', 'title' => 'F', 'duration' => 0], ['location' => 'http://example.org/live', 'title' => 'Radio', 'duration' => 0], ['location' => '/media/G.mkv', 'title' => '', 'duration' => 0]]);
$db->execute('INSERT INTO items (location_id, path, title, duration, present) VALUES (1, ?, ?, 30, 1)', ['/media/G.mkv', 'G']);
$mixed = $db->get_row('SELECT id FROM playlists WHERE name = ?', ['Mixed'])['id'];
$store->add_many($mixed, [1, 4, 5]);
$page = $object->fromJSON($store->playlist_json($mixed, '[1]'));
$object->log($page['name'] . ' ' . $page['entries']->length);
foreach ($page['entries'] as $e) {
  $object->log($e['title'] . ' | ' . $e['item_id'] . ' | ' . $e['duration'] . ' | ' . $e['state']);
}
$object->log($store->playlist_json(99, '[1]') . ' ' . $store->list_json());

/* The queue: the library's videos that are there, in order or shuffled
   (the same ones). */
$object->log($object->toJSON($store->queue($list, 0)) . ' ' . $object->toJSON($store->queue($mixed, 0)));
$shuffled = $store->queue($list, 1);
$object->sort($shuffled, function($a, $b) { if ($a > $b) { return 1; } return -1; });
$object->log($object->toJSON($shuffled));
/* Files: line ends of old systems (CR alone) read as lines; a file that
   starts with binary data is refused at once, with the reason. */
$cr = $object->strings->substr($files->path_from_url('file:///%0D'), 1);
$files->write($object->strings->join([$object->strings->hashtag() . 'EXTM3U', $object->strings->hashtag() . 'EXTINF:5,Five', '/media/A.mkv', 'http://example.org/x'], $cr), 'Old.m3u');
$done = $store->import_file('Old.m3u');
$object->log($done['entries'] . ' ' . $object->toJSON($store->entries_for_file($done['id'])));
$files->set_file_part('Binary.m3u', 0, 'AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=');
$object->log($object->toJSON($store->import_file('Binary.m3u')));
/* expect:
log values: [["default",0,0,0]]
input format : default
log values: [["default",0,0,0]]
input format : default
log values: [["default",0,0,0]]
input format : default
log values: [["default",0,0,0]]
input format : default
output: added 4: A0 B1 C2 A3
log values: [["default",0,0,0]]
input format : default
output: move C [0]: 1 C0 A1 B2 A3
log values: [["default",0,0,0]]
input format : default
output: move C [10]: 1 A0 B1 A2 C3
log values: [["default",0,0,0]]
input format : default
output: move B [2]: 1 A0 A1 B2 C3
log values: [["default",0,0,0]]
input format : default
output: move C [-4]: 1 C0 A1 A2 B3
output: move C [1.5]: 0 C0 A1 A2 B3
output: move other [0]: 0 C0 A1 A2 B3
log values: [["default",0,0,0]]
input format : default
output: remove B [0]: 1 C0 A1 A2
output: remove other [0]: 0 C0 A1 A2
output: remove from 99 A [0]: 0 C0 A1 A2
output: add to 99  [[1]]: 0 C0 A1 A2
output: add  ["1"]: 0 C0 A1 A2
log values: [["default",0,0,0]]
input format : default
output: add  [[4,5]]: 2 C0 A1 A2 D3 E4
output: rename  ["   "]: 0 C0 A1 A2 D3 E4
output: rename 99  ["X"]: 0 C0 A1 A2 D3 E4
log values: [["default",0,0,0]]
input format : default
output: rename  [" Late night "]: 1 C0 A1 A2 D3 E4
output: [{"name":"Late night"},{"name":"Other"}] 1
log values: [["default",0,0,0]]
input format : default
log values: [["default",0,0,0]]
input format : default
output: Mixed 7
output:  |  | 0 | outside
output: F |  | 0 | missing
output: Radio |  | 0 | stream
output: G | 6 | 30 | ok
output: A | 1 | 60 | ok
output: D | 4 | 60 | offline
output: E | 5 | 60 | missing
output:  [{"id":1,"name":"Late night","entries":5,"duration":300},{"id":3,"name":"Mixed","entries":7,"duration":180},{"id":2,"name":"Other","entries":1,"duration":60}]
output: [3,1,1,4] [6,1,4]
output: [4,3,1,1]
log values: [["default",0,0,0]]
input format : default
output: 2 [{"location":"\/media\/A.mkv","title":"Five","duration":5,"stream":0},{"location":"http:\/\/example.org\/x","title":"","duration":0,"stream":1}]
output: {"id":0,"entries":0,"problems":[{"line":0,"text":"the file is not a playlist: it holds binary data"}]}
intermediateResult : (null)
*/
