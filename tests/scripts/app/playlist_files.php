/* modules: trevane2/preg_split trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist */
/* Playlist files as other players write them: a BOM and CRLF line ends,
   "#EXTINF" titles (commas in them, attributes before them, fractions of
   seconds), comments and blank lines, relative paths with "." and "..",
   Windows separators, file: URIs with escapes, streams, a file on another
   host, a line that is not UTF-8 (reported, the rest read); then the text
   written back reads as the same entries. */
$s = $object->strings;
$hash = $s->hashtag();
/* Characters a literal cannot hold, made from escapes. */
$crlf = $s->substr($files->path_from_url('file:///%0D%0A'), 1);
$bom = $s->substr($files->path_from_url('file:///%EF%BB%BF'), 1);
$latin1 = $s->substr($files->path_from_url('file:///%E9'), 1);
$lines = [
  $bom . $hash . 'EXTM3U',
  $hash . 'EXTINF:123,The Film, Part 1',
  'films/The Film.mkv',
  '',
  $hash . ' a comment',
  '../up/./other.mp4',
  $hash . 'EXTINF:-1 tvg-id="x",Radio',
  'http://example.org/live.m3u8',
  'file:///media/a%20b/caf%C3%A9.webm',
  'C:\Videos\Old.avi ',
  'Series\S01\E01.mkv',
  'caf' . $latin1 . '.mkv',
  '/abs/x.mkv',
  $hash . 'EXTINF:59.6,Rounded',
  'file://server/share/y.mkv',
  $hash . 'EXTINF:7,A title with no entry after it'
];
$pf = new PlaylistFile();
$parsed = $pf->parse($s->join($lines, $crlf), '/home/u/lists');
foreach ($parsed['entries'] as $e) {
  $object->log($e['line'] . ' ' . $e['location'] . ' | ' . $e['title'] . ' | ' . $e['duration'] . ' | ' . $e['stream']);
}
$object->log($object->toJSON($parsed['problems']));

/* Written back: relative under the playlist's folder, absolute elsewhere,
   whole seconds (-1 when unknown); read again, the same entries. */
$text = $pf->write($parsed['entries'], '/home/u/lists');
$object->log($text);
$again = $pf->parse($text, '/home/u/lists');
$same = 1;
$i = 0;
foreach ($parsed['entries'] as $e) {
  $b = $again['entries'][$i];
  if (($e['location'] != $b['location']) || ($e['title'] != $b['title']) || ($e['duration'] != $b['duration'])) {
    $same = 0;
    $object->log('differs: ' . $e['location'] . ' / ' . $b['location']);
  }
  $i++;
}
$object->log('same entries: ' . $same . ' ' . $again['entries']->length);

/* Names the format cannot hold as they are: a leading "#" (a comment), a
   line break in a title, bytes that are not UTF-8 (written as a URI). */
$odd = [['location' => '/home/u/lists/' . $hash . '1.mkv', 'title' => 'two' . $crlf . 'lines', 'duration' => 0, 'stream' => 0], ['location' => '/v/caf' . $latin1 . '.mkv', 'title' => 'Caf', 'duration' => 5, 'stream' => 0]];
$text = $pf->write($odd, '/home/u/lists/');
$object->log($text);
$back = $pf->parse($text, '/home/u/lists');
$object->log(($back['entries'][0]['location'] == $odd[0]['location']) . ' ' . ($back['entries'][1]['location'] == $odd[1]['location']));

/* Paths with "." and ".." parts, doubled or trailing separators and
   Windows separators, against no folder (a relative path keeps the ".."
   that climb out of it) and against one (".." stops at the root). */
$tricky = ['../a/./b', 'a/../../c', './x', '/a/../../b', '/a//b/', 'Café/../Été/x.mkv', 'x/y/..', '..\..\w.mkv'];
foreach (['', '/m/n'] as $folder) {
  $resolved = [];
  foreach ($pf->parse($s->join($tricky, $crlf), $folder)['entries'] as $e) {
    $resolved[] = $e['location'];
  }
  $object->log('[' . $folder . '] ' . $s->join($resolved, ' '));
}

/* Nothing to read: an empty text, and a text of comments only. */
$object->log($object->toJSON($pf->parse('', '/x')));
$object->log($object->toJSON($pf->parse($hash . 'EXTM3U' . $crlf . $hash . 'EXTINF:3,x', '/x')));

/* Imported into the library: an entry the library holds is tied to its
   video (its title and duration fill what the file left out), the others
   are kept as written, in the file's order, duplicates included; written
   out again, the playlist gives the file's entries. */
$db = $data->fetch('main');
$library = new Library($db, 0);
$store = new PlaylistStore($db);
$schema = new Schema($db);
$schema->add_steps($object->concat($library->schema_steps(), $store->schema_steps()));
$schema->migrate();
$db->execute('INSERT INTO items (id, location_id, path, title, duration) VALUES (4, 1, ?, ?, ?)', ['/home/u/lists/films/The Film.mkv', 'Library title', 5400]);
$db->execute('INSERT INTO items (id, location_id, path, title, duration) VALUES (5, 1, ?, ?, ?)', ['/abs/x.mkv', 'X', 61]);
$twice = $object->concat($parsed['entries'], [$parsed['entries'][6]]);
$id = $store->import_entries('Mixed', $twice);
foreach ($db->get_rows('SELECT position, item_id, path, title, duration FROM playlist_entries WHERE playlist_id = ? ORDER BY position', [$id]) as $row) {
  $object->log($object->toJSON($row));
}
$object->log($store->import_entries('   ', $twice));
$written = $pf->write($store->entries_for_file($id), '/home/u/lists');
$reread = $pf->parse($written, '/home/u/lists');
$object->log(($reread['entries']->length) . ' ' . $reread['entries'][0]['location'] . ' ' . $reread['entries'][0]['duration'] . ' ' . $reread['entries'][6]['title'] . ' ' . $reread['entries'][8]['location']);

/* Through files: a playlist file beside its videos with one Latin-1 line
   imports the rest and names that line; exported, it reads back the
   same; a file that is not there makes no playlist. (The panels give
   absolute paths; relative ones here are taken from the test's folder.) */
$files->write($s->join([$hash . 'EXTM3U', $hash . 'EXTINF:90,First', 'films/The Film.mkv', 'caf' . $latin1 . '.mkv', '/abs/x.mkv'], $crlf), 'Evening.m3u');
$done = $store->import_file('Evening.m3u');
$object->log($done['entries'] . ' ' . $object->toJSON($done['problems']) . ' ' . $store->entries($done['id'])->length . ' ' . $db->get_row('SELECT name FROM playlists WHERE id = ?', [$done['id']])['name']);
$object->log($store->export_file($done['id'], 'Evening copy.m3u8'));
$object->log($files->read_file('Evening copy.m3u8'));
$missing = $store->import_file('nowhere.m3u');
$object->log($object->toJSON($missing));

/* expect:
output: 3 /home/u/lists/films/The Film.mkv | The Film, Part 1 | 123 | 0
output: 6 /home/u/up/other.mp4 |  | 0 | 0
output: 8 http://example.org/live.m3u8 | Radio | 0 | 1
output: 9 /media/a b/café.webm |  | 0 | 0
output: 10 C:/Videos/Old.avi |  | 0 | 0
output: 11 /home/u/lists/Series/S01/E01.mkv |  | 0 | 0
output: 13 /abs/x.mkv |  | 0 | 0
output: 15 file://server/share/y.mkv | Rounded | 60 | 0
output: [{"line":12,"text":"not UTF-8"}]
output: #EXTM3U\n#EXTINF:123,The Film, Part 1\nfilms/The Film.mkv\n#EXTINF:-1,\n/home/u/up/other.mp4\n#EXTINF:-1,Radio\nhttp://example.org/live.m3u8\n#EXTINF:-1,\n/media/a b/café.webm\n#EXTINF:-1,\nC:/Videos/Old.avi\n#EXTINF:-1,\nSeries/S01/E01.mkv\n#EXTINF:-1,\n/abs/x.mkv\n#EXTINF:60,Rounded\nfile://server/share/y.mkv\n
output: same entries: 1 8
output: #EXTM3U\n#EXTINF:-1,two lines\n./#1.mkv\n#EXTINF:5,Caf\nfile:///v/caf%E9.mkv\n
output: 1 1
output: [] ../a/b ../c x /b /a/b Été/x.mkv x ../../w.mkv
output: [/m/n] /m/a/b /m/c /m/n/x /b /a/b /m/n/Été/x.mkv /m/n/x /w.mkv
output: {"entries":[],"problems":[]}
output: {"entries":[],"problems":[]}
log values: [["default",0,0,0]]
input format : default
output: {"position":0,"item_id":4,"path":"\/home\/u\/lists\/films\/The Film.mkv","title":"The Film, Part 1","duration":123}
output: {"position":1,"item_id":"","path":"\/home\/u\/up\/other.mp4","title":"","duration":0}
output: {"position":2,"item_id":"","path":"http:\/\/example.org\/live.m3u8","title":"Radio","duration":0}
output: {"position":3,"item_id":"","path":"\/media\/a b\/café.webm","title":"","duration":0}
output: {"position":4,"item_id":"","path":"C:\/Videos\/Old.avi","title":"","duration":0}
output: {"position":5,"item_id":"","path":"\/home\/u\/lists\/Series\/S01\/E01.mkv","title":"","duration":0}
output: {"position":6,"item_id":5,"path":"\/abs\/x.mkv","title":"X","duration":61}
output: {"position":7,"item_id":"","path":"file:\/\/server\/share\/y.mkv","title":"Rounded","duration":60}
output: {"position":8,"item_id":5,"path":"\/abs\/x.mkv","title":"X","duration":61}
output: 0
output: 9 /home/u/lists/films/The Film.mkv 123 X /abs/x.mkv
log values: [["default",0,0,0]]
input format : default
output: 2 [{"line":4,"text":"not UTF-8"}] 2 Evening
output: 1
output: #EXTM3U\n#EXTINF:90,First\nfilms/The Film.mkv\n#EXTINF:61,X\n/abs/x.mkv\n
output: {"id":0,"entries":0,"problems":[{"line":0,"text":"the file cannot be read"}]}
intermediateResult : (null)
*/
