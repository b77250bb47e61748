/* modules: trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist trevane2/classes/watchlog trevane2/classes/template_item */
/* A video renamed or moved keeps its row, and so its watched mark, resume
   point and sessions: the live search's answers are made up here as the
   disk changes, a table of cases each followed by what the library holds
   for the paths it touched. */
class FoundFile {
  public $values = 0;
  public function __construct($path, $spec) {
    $this->values = ['kMDItemPath' => $path, 'kMDItemFSSize' => $spec[0], 'kMDItemFSContentChangeDate' => $spec[1], 'kMDItemDurationSeconds' => $spec[3]];
    if ($spec[2] != '') {
      $this->values['kMDItemDateAdded'] = $spec[2];
    }
  }
  public function get_values($names) {
    return $this->values;
  }
}
$db = $data->fetch('main');
$library = new Library($db, function($kind, $value) {
  return 0;
});
$playlists = new PlaylistStore($db);
$watchlog = new WatchLog($db);
$templates = new TemplateStore($db);
$all = $object->concat($object->concat($library->schema_steps(), $playlists->schema_steps()), $object->concat($watchlog->schema_steps(), $templates->schema_steps()));
$library->open($all);
$library->add_location('/usr', 'usr');
$library->add_location('/var', 'var');
/* A drive that is not plugged in, with a video like one of those below. */
$db->execute('INSERT INTO locations (path, name) VALUES (?, ?)', ['/media/no-such-drive', 'drive']);
$library->load();
$db->execute('INSERT INTO items (location_id, path, file_name, title, size, modified, duration, first_seen) VALUES (3, ?, ?, ?, ?, ?, 95, ?)', ['/media/no-such-drive/Up.mkv', 'Up.mkv', 'Up', '4000', '2024-01-01 10:00:00 +0000', '2024-02-01 09:00:00 +0000']);

/* [size, modification time, the index's date added ('' for none), duration]
   by path: what is on the disk. Videos first seen in one scan share their
   date added. */
$t = '2024-01-01 10:00:00 +0000';
$scan = '2024-02-01 09:00:00 +0000';
$disk = $object->create();
$disk['/usr/Films/Heat.mkv'] = [1000, $t, $scan, 100];
$disk['/usr/Films/Alien.mkv'] = [2000, $t, $scan, 110];
$disk['/usr/Films/Up.mkv'] = [4000, $t, $scan, 95];
$disk['/usr/Shows/Show.S01E01.mkv'] = [3000, $t, $scan, 42];
$disk['/usr/Clips/one.mp4'] = [500, $t, $scan, 10];
$disk['/usr/Clips/two.mp4'] = [500, $t, $scan, 10];
$disk['/usr/Home/a.mp4'] = [600, $t, '2024-02-01 09:00:00 +0000', 12];
$disk['/usr/Home/b.mp4'] = [600, $t, '2024-02-02 09:00:00 +0000', 12];
$disk['/usr/Old/kept.mkv'] = [700, $t, $scan, 30];
$disk['/usr/Empty/blank.mp4'] = [0, $t, $scan, 0];
$disk['/usr/Trip/Clip.mp4'] = [800, $t, $scan, 5];
$disk['/usr/Party/Clip.mp4'] = [800, $t, $scan, 5];
$answer = function() {
  $list = [];
  foreach ($object->keys($disk) as $path) {
    if ($object->typeof($disk[$path]) == 'object') {
      $list[] = new FoundFile($path, $disk[$path]);
    }
  }
  return $list;
};
$take = function() {
  $library->take($answer(), '[1, 2, 3]');
};
$take();
/* Each video has been watched once and has a resume point. */
foreach ($db->get_rows('SELECT id FROM items') as $row) {
  $db->execute('INSERT INTO item_state (item_id, position, watched, updated) VALUES (?, ?, 1, ?)', [$row['id'], 300 + $row['id'], '2024-02-03 20:00:00']);
  $db->execute('INSERT INTO watch_sessions (item_id, started, seconds, finished) VALUES (?, ?, 600, 1)', [$row['id'], '2024-02-03 20:00:00']);
}
/* ... but for one of two copies of a clip. */
$party = $db->get_row('SELECT id FROM items WHERE path = ?', ['/usr/Party/Clip.mp4']);
$db->execute('DELETE FROM item_state WHERE item_id = ?', [$party['id']]);
$db->execute('DELETE FROM watch_sessions WHERE item_id = ?', [$party['id']]);
/* Rows from before first_seen was kept: it is filled from the index. */
$db->execute('UPDATE items SET first_seen = NULL WHERE path = ?', ['/usr/Old/kept.mkv']);
$take();
$filled = $db->get_row('SELECT first_seen FROM items WHERE path = ?', ['/usr/Old/kept.mkv']);
$object->log('filled: ' . $filled['first_seen']);
$db->execute('UPDATE items SET first_seen = NULL WHERE path = ?', ['/usr/Old/kept.mkv']);

$id_of = $object->create();
foreach ($db->get_rows('SELECT id, path FROM items') as $row) {
  $id_of[$row['path']] = $row['id'];
}
/* What the library holds for a path: its row (the id it had at the start
   by the name it had then, or "new"), whether it is shown, its place and
   names, and the state and sessions attached to that row. */
$show = function($path) {
  $row = $db->get_row('SELECT i.id, i.location_id, i.folder, i.title, i.show, i.present, coalesce(s.watched, 0) AS watched, coalesce(s.position, 0) AS position, (SELECT count(*) FROM watch_sessions w WHERE w.item_id = i.id) AS sessions FROM items i LEFT JOIN item_state s ON s.item_id = i.id WHERE i.path = ?', [$path]);
  if ($object->typeof($row) != 'array') {
    return $path . ': none';
  }
  $was = 'new';
  foreach ($object->keys($id_of) as $old_path) {
    if ($id_of[$old_path] == $row['id']) {
      $was = 'row of ' . $old_path;
    }
  }
  return $path . ': ' . $was . ', present ' . $row['present'] . ', location ' . $row['location_id'] . ', folder "' . $row['folder'] . '", title "' . $row['title'] . '", show "' . $row['show'] . '", watched ' . $row['watched'] . ', position ' . $row['position'] . ', sessions ' . $row['sessions'];
};

/* [case, [[from, to] moves; to '' deletes; from '' with a spec adds], paths
   to show]. Each case's answer is the whole disk after its moves, as the
   search gives it after a change, or at the next start. */
$cases = [
  ['renamed', [['/usr/Films/Heat.mkv', '/usr/Films/Heat (1995).mkv']], ['/usr/Films/Heat (1995).mkv', '/usr/Films/Heat.mkv']],
  ['into a subfolder', [['/usr/Films/Alien.mkv', '/usr/Films/Sci-fi/Alien.mkv']], ['/usr/Films/Sci-fi/Alien.mkv']],
  ['into another watched folder, with series facts', [['/usr/Shows/Show.S01E01.mkv', '/var/Series/Other Show/Season 2/Other.Show.S02E05.mkv']], ['/var/Series/Other Show/Season 2/Other.Show.S02E05.mkv', '/usr/Shows/Show.S01E01.mkv']],
  ['two identical candidates', [['/usr/Clips/one.mp4', '/usr/Clips/uno.mp4'], ['/usr/Clips/two.mp4', '/usr/Clips/dos.mp4']], ['/usr/Clips/uno.mp4', '/usr/Clips/dos.mp4', '/usr/Clips/one.mp4']],
  ['identical but added on different days', [['/usr/Home/a.mp4', '/usr/Home/x.mp4'], ['/usr/Home/b.mp4', '/usr/Home/y.mp4']], ['/usr/Home/x.mp4', '/usr/Home/y.mp4']],
  ['gone in one answer', [['/usr/Films/Up.mkv', '']], ['/usr/Films/Up.mkv']],
  ['back under another size: another video', [['', '/usr/Films/Up (edit).mkv', [4001, $t, $scan, 95]]], ['/usr/Films/Up (edit).mkv', '/usr/Films/Up.mkv', '/media/no-such-drive/Up.mkv']],
  ['back under its old path', [['/usr/Films/Heat (1995).mkv', '/usr/Films/Heat.mkv'], ['/usr/Films/Up (edit).mkv', ''], ['', '/usr/Clips/one.mp4', [500, $t, $scan, 10]]], ['/usr/Films/Heat.mkv', '/usr/Clips/one.mp4', '/usr/Films/Up (edit).mkv']],
  ['hidden earlier, then under a new name', [['', '/usr/Films/Up (1983).mkv', [4000, $t, $scan, 95]]], ['/usr/Films/Up (1983).mkv', '/media/no-such-drive/Up.mkv']],
  ['copied to another disk and deleted: a new date added', [['/usr/Films/Sci-fi/Alien.mkv', ''], ['', '/var/Alien.mkv', [2000, $t, '2024-03-01 08:00:00 +0000', (1104 / 10)]]], ['/var/Alien.mkv']],
  ['no date added kept, same duration', [['/usr/Old/kept.mkv', '/usr/Old/Kept (2001).mkv']], ['/usr/Old/Kept (2001).mkv']],
  ['another date added and another duration', [['/var/Alien.mkv', ''], ['', '/var/Alien (1979).mkv', [2000, $t, '2024-03-02 08:00:00 +0000', 117]]], ['/var/Alien (1979).mkv', '/var/Alien.mkv']],
  ['copied beside the original: another video', [['', '/var/Backup/Heat.mkv', [1000, $t, '2024-03-05 08:00:00 +0000', 100]]], ['/var/Backup/Heat.mkv', '/usr/Films/Heat.mkv']],
  ['the original deleted later: its row takes the place of the copy', [['/usr/Films/Heat.mkv', '']], ['/var/Backup/Heat.mkv', '/usr/Films/Heat.mkv']],
  ['of two copies there from the start, the watched one deleted', [['/usr/Trip/Clip.mp4', '']], ['/usr/Trip/Clip.mp4', '/usr/Party/Clip.mp4']],
  ['empty files are never matched', [['/usr/Empty/blank.mp4', '/usr/Empty/other.mp4']], ['/usr/Empty/other.mp4']],
  ['into a hidden folder', [['/var/Backup/Heat.mkv', '/var/Backup/.old/Heat.mkv']], ['/var/Backup/.old/Heat.mkv', '/var/Backup/Heat.mkv']]
];
foreach ($cases as $case) {
  foreach ($case[1] as $move) {
    if ($move[0] == '') {
      $disk[$move[1]] = $move[2];
    } else {
      if ($move[1] != '') {
        $disk[$move[1]] = $disk[$move[0]];
      }
      $disk[$move[0]] = 0;
    }
  }
  $object->log('- ' . $case[0]);
  $take();
  foreach ($case[2] as $path) {
    $object->log($show($path));
  }
}

/* expect:
log values: [["default",0,0,0]]
input format : default
log values: [["default",0,0,0]]
input format : default
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: filled: 2024-02-01 09:00:00 +0000
output: - renamed
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Films/Heat (1995).mkv: row of /usr/Films/Heat.mkv, present 1, location 1, folder "Films", title "Heat", show "", watched 1, position 302, sessions 1
output: /usr/Films/Heat.mkv: none
output: - into a subfolder
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Films/Sci-fi/Alien.mkv: row of /usr/Films/Alien.mkv, present 1, location 1, folder "Films/Sci-fi", title "Alien", show "", watched 1, position 303, sessions 1
output: - into another watched folder, with series facts
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /var/Series/Other Show/Season 2/Other.Show.S02E05.mkv: row of /usr/Shows/Show.S01E01.mkv, present 1, location 2, folder "Series/Other Show/Season 2", title "Other Show S02E05", show "Other Show", watched 1, position 305, sessions 1
output: /usr/Shows/Show.S01E01.mkv: none
output: - two identical candidates
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Clips/uno.mp4: new, present 1, location 1, folder "Clips", title "uno", show "", watched 0, position 0, sessions 0
output: /usr/Clips/dos.mp4: new, present 1, location 1, folder "Clips", title "dos", show "", watched 0, position 0, sessions 0
output: /usr/Clips/one.mp4: row of /usr/Clips/one.mp4, present 0, location 1, folder "Clips", title "one", show "", watched 1, position 306, sessions 1
output: - identical but added on different days
output: videos renamed or moved: 2
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Home/x.mp4: row of /usr/Home/a.mp4, present 1, location 1, folder "Home", title "x", show "", watched 1, position 308, sessions 1
output: /usr/Home/y.mp4: row of /usr/Home/b.mp4, present 1, location 1, folder "Home", title "y", show "", watched 1, position 309, sessions 1
output: - gone in one answer
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Films/Up.mkv: row of /usr/Films/Up.mkv, present 0, location 1, folder "Films", title "Up", show "", watched 1, position 304, sessions 1
output: - back under another size: another video
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Films/Up (edit).mkv: new, present 1, location 1, folder "Films", title "Up (edit)", show "", watched 0, position 0, sessions 0
output: /usr/Films/Up.mkv: row of /usr/Films/Up.mkv, present 0, location 1, folder "Films", title "Up", show "", watched 1, position 304, sessions 1
output: /media/no-such-drive/Up.mkv: row of /media/no-such-drive/Up.mkv, present 1, location 3, folder "", title "Up", show "", watched 1, position 301, sessions 1
output: - back under its old path
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Films/Heat.mkv: row of /usr/Films/Heat.mkv, present 1, location 1, folder "Films", title "Heat", show "", watched 1, position 302, sessions 1
output: /usr/Clips/one.mp4: row of /usr/Clips/one.mp4, present 1, location 1, folder "Clips", title "one", show "", watched 1, position 306, sessions 1
output: /usr/Films/Up (edit).mkv: new, present 0, location 1, folder "Films", title "Up (edit)", show "", watched 0, position 0, sessions 0
output: - hidden earlier, then under a new name
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Films/Up (1983).mkv: row of /usr/Films/Up.mkv, present 1, location 1, folder "Films", title "Up", show "", watched 1, position 304, sessions 1
output: /media/no-such-drive/Up.mkv: row of /media/no-such-drive/Up.mkv, present 1, location 3, folder "", title "Up", show "", watched 1, position 301, sessions 1
output: - copied to another disk and deleted: a new date added
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /var/Alien.mkv: row of /usr/Films/Alien.mkv, present 1, location 2, folder "", title "Alien", show "", watched 1, position 303, sessions 1
output: - no date added kept, same duration
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Old/Kept (2001).mkv: row of /usr/Old/kept.mkv, present 1, location 1, folder "Old", title "Kept", show "", watched 1, position 310, sessions 1
output: - another date added and another duration
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /var/Alien (1979).mkv: new, present 1, location 2, folder "", title "Alien", show "", watched 0, position 0, sessions 0
output: /var/Alien.mkv: row of /usr/Films/Alien.mkv, present 0, location 2, folder "", title "Alien", show "", watched 1, position 303, sessions 1
output: - copied beside the original: another video
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /var/Backup/Heat.mkv: new, present 1, location 2, folder "Backup", title "Heat", show "", watched 0, position 0, sessions 0
output: /usr/Films/Heat.mkv: row of /usr/Films/Heat.mkv, present 1, location 1, folder "Films", title "Heat", show "", watched 1, position 302, sessions 1
output: - the original deleted later: its row takes the place of the copy
output: videos renamed or moved: 1
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /var/Backup/Heat.mkv: row of /usr/Films/Heat.mkv, present 1, location 2, folder "Backup", title "Heat", show "", watched 1, position 302, sessions 1
output: /usr/Films/Heat.mkv: none
output: - of two copies there from the start, the watched one deleted
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Trip/Clip.mp4: row of /usr/Trip/Clip.mp4, present 0, location 1, folder "Trip", title "Clip", show "", watched 1, position 312, sessions 1
output: /usr/Party/Clip.mp4: row of /usr/Party/Clip.mp4, present 1, location 1, folder "Party", title "Clip", show "", watched 0, position 0, sessions 0
output: - empty files are never matched
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /usr/Empty/other.mp4: new, present 1, location 1, folder "Empty", title "other", show "", watched 0, position 0, sessions 0
output: - into a hidden folder
log values: [["yyyy-MM-dd HH:mm:ss",0,0,0]]
input format : yyyy-MM-dd HH:mm:ss
output: /var/Backup/.old/Heat.mkv: none
output: /var/Backup/Heat.mkv: row of /usr/Films/Heat.mkv, present 0, location 2, folder "Backup", title "Heat", show "", watched 1, position 302, sessions 1
intermediateResult : (null)
*/
