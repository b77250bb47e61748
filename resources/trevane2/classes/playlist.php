/* Playlists: named, ordered lists of videos, in which a video may appear
   more than once. Entries keep the path and title beside the item's id,
   so a playlist still names what it held when a video leaves the
   library. */
class PlaylistStore {
  public $db = 0;

  public function __construct($db) {
    $this->db = $db;
  }

  /* Version 2: playlists and their entries. */
  public function schema_steps() {
    $steps = [['version' => 2, 'statements' => ['CREATE TABLE playlists (id INTEGER PRIMARY KEY, name TEXT NOT NULL, created TEXT, updated TEXT)', 'CREATE TABLE playlist_entries (id INTEGER PRIMARY KEY, playlist_id INTEGER NOT NULL, position INTEGER NOT NULL, item_id INTEGER, path TEXT, title TEXT, duration INTEGER DEFAULT 0)', 'CREATE INDEX playlist_entries_playlist ON playlist_entries (playlist_id, position)']]];
    return $steps;
  }

  /* A new playlist; answers its id, 0 when the name is empty. */
  public function create($name) {
    $name = $object->strings->trim($object->to_string($name));
    if ($name == '') {
      return 0;
    }
    $today = $date->get_date('default', 0, 0, 0);
    $this->db->execute('INSERT INTO playlists (name, created, updated) VALUES (?, ?, ?)', [$name, $today, $today]);
    return $this->db->last_insert_id();
  }

  public function all() {
    return $this->db->get_rows('SELECT p.id, p.name, count(e.id) AS entries FROM playlists p LEFT JOIN playlist_entries e ON e.playlist_id = p.id GROUP BY p.id ORDER BY p.name');
  }

  /* Appends an item (an items-table record) at the end. */
  public function add($playlist_id, $record) {
    $row = $this->db->get_row('SELECT count(*) AS n FROM playlist_entries WHERE playlist_id = ?', [$playlist_id]);
    $this->db->execute('INSERT INTO playlist_entries (playlist_id, position, item_id, path, title, duration) VALUES (?, ?, ?, ?, ?, ?)', [$playlist_id, $row['n'], $record['id'], $record['path'], $record['title'], $record['duration']]);
  }

  public function entries($playlist_id) {
    return $this->db->get_rows('SELECT * FROM playlist_entries WHERE playlist_id = ? ORDER BY position', [$playlist_id]);
  }

  /* A new playlist named name, holding the entries a playlist file named
     (PlaylistFile::parse), in its order. An entry whose path the library
     holds is tied to that video; the others are kept as they were written
     (a stream, or a file the library has not got, shown as missing).
     Answers the playlist's id, 0 when the name is empty. */
  public function import_entries($name, $entries) {
    $id = $this->create($name);
    if ($id == 0) {
      return 0;
    }
    $this->db->execute('INSERT INTO playlist_entries (playlist_id, position, item_id, path, title, duration) SELECT ?1, CAST(e.key AS INTEGER), i.id, json_extract(e.value, ?3), coalesce(nullif(json_extract(e.value, ?4), ?5), i.title, ?5), CASE WHEN json_extract(e.value, ?6) > 0 THEN json_extract(e.value, ?6) ELSE coalesce(i.duration, 0) END FROM json_each(?2) e LEFT JOIN items i ON i.path = json_extract(e.value, ?3) ORDER BY e.key', [$id, $object->toJSON($entries), '$.location', '$.title', '', '$.duration']);
    return $id;
  }

  /* A playlist's entries as PlaylistFile::write takes them: the entry's
     own title and duration, else its video's. */
  public function entries_for_file($playlist_id) {
    return $this->db->get_rows('SELECT e.path AS location, coalesce(nullif(e.title, ?2), i.title, ?2) AS title, CASE WHEN e.duration > 0 THEN e.duration ELSE coalesce(i.duration, 0) END AS duration, CASE WHEN instr(e.path, ?3) > 0 THEN 1 ELSE 0 END AS stream FROM playlist_entries e LEFT JOIN items i ON i.id = e.item_id WHERE e.playlist_id = ?1 ORDER BY e.position', [$playlist_id, '', '://']);
  }

  /* A playlist file (M3U or M3U8) read into a new playlist named after
     the file: ['id' => the playlist's id (0 when nothing was made),
     'entries' => how many, 'problems' => the lines left out, as
     PlaylistFile::parse names them, or one without a line when the file
     cannot be read at all]. */
  public function import_file($path) {
    $text = $files->read_file($path, 'escaped');
    /* The number 0, not a text (JSON tells a text "0" apart). */
    if ($object->toJSON([$text]) == '[0]') {
      return ['id' => 0, 'entries' => 0, 'problems' => [['line' => 0, 'text' => 'the file cannot be read']]];
    }
    /* A playlist is text: a file whose start holds NUL bytes or many
       bytes that are not UTF-8 is something else, and reading it line by
       line would take long for nothing. */
    $head = $object->strings->substr($text, 0, 4096);
    if (($object->regex->reg_match('\x{0}', $head)->length > 0) || ($object->regex->reg_match('[\x{EF80}-\x{EFFF}]', $head)->length > 64)) {
      return ['id' => 0, 'entries' => 0, 'problems' => [['line' => 0, 'text' => 'the file is not a playlist: it holds binary data']]];
    }
    $parts = $files->remove_path_component($path);
    $name = $parts['last_component'];
    $dot = $object->strings->strpos($object->strings->strrev($name), '.');
    if ($dot > 0) {
      $name = $object->strings->substr($name, 0, ($object->strings->strlen($name) - $dot) - 1);
    }
    $reader = new PlaylistFile();
    $parsed = $reader->parse($text, $parts['path']);
    $id = $this->import_entries($name, $parsed['entries']);
    return ['id' => $id, 'entries' => $parsed['entries']->length, 'problems' => $parsed['problems']];
  }

  /* A playlist written to path as M3U8; true when it was written. */
  public function export_file($playlist_id, $path) {
    $parts = $files->remove_path_component($path);
    $writer = new PlaylistFile();
    return $files->write($writer->write($this->entries_for_file($playlist_id), $parts['path']), $path);
  }

  public function remove($playlist_id) {
    $this->db->execute('DELETE FROM playlist_entries WHERE playlist_id = ?', [$playlist_id]);
    $this->db->execute('DELETE FROM playlists WHERE id = ?', [$playlist_id]);
  }

  /* Whether a playlist of that id exists (ids from the page are checked
     before anything is written). */
  public function exists($playlist_id) {
    $row = $this->db->get_row('SELECT id FROM playlists WHERE id = ?', [$object->to_number($playlist_id)]);
    return $object->typeof($row) == 'array';
  }

  public function touch($playlist_id) {
    $this->db->execute('UPDATE playlists SET updated = ? WHERE id = ?', [$date->get_date('default', 0, 0, 0), $playlist_id]);
  }

  /* A new name; 0 when the name is empty or there is no such playlist. */
  public function rename($playlist_id, $name) {
    $name = $object->strings->trim($object->to_string($name));
    if (($name == '') || ($this->exists($playlist_id) == 0)) {
      return 0;
    }
    $this->db->execute('UPDATE playlists SET name = ?, updated = ? WHERE id = ?', [$name, $date->get_date('default', 0, 0, 0), $object->to_number($playlist_id)]);
    return 1;
  }

  /* Appends the library's videos named by ids (a list; a number written
     as text counts, unknown ids and other values are skipped), in the
     list's order, a video named twice twice. One statement, so a folder
     of thousands costs no script work per video. Answers how many were
     added. */
  public function add_many($playlist_id, $ids) {
    if (($object->typeof($ids) != 'object') || ($this->exists($playlist_id) == 0)) {
      return 0;
    }
    $id = $object->to_number($playlist_id);
    $before = $this->db->get_row('SELECT count(*) AS n FROM playlist_entries WHERE playlist_id = ?', [$id]);
    $this->db->execute('INSERT INTO playlist_entries (playlist_id, position, item_id, path, title, duration) SELECT ?1, ?3 + row_number() OVER (ORDER BY CAST(e.key AS INTEGER)) - 1, i.id, i.path, i.title, coalesce(i.duration, 0) FROM json_each(?2) e JOIN items i ON i.id = e.value WHERE e.type IN (?4, ?5, ?6) ORDER BY CAST(e.key AS INTEGER)', [$id, $object->toJSON($ids), $before['n'], 'integer', 'real', 'text']);
    $after = $this->db->get_row('SELECT count(*) AS n FROM playlist_entries WHERE playlist_id = ?', [$id]);
    $this->touch($id);
    return $after['n'] - $before['n'];
  }

  /* Takes one entry out; those after it close up. 0 when the playlist
     has no such entry. */
  public function remove_entry($playlist_id, $entry_id) {
    $entry = $this->db->get_row('SELECT id, position FROM playlist_entries WHERE id = ? AND playlist_id = ?', [$object->to_number($entry_id), $object->to_number($playlist_id)]);
    if ($object->typeof($entry) != 'array') {
      return 0;
    }
    $this->db->execute('DELETE FROM playlist_entries WHERE id = ?', [$entry['id']]);
    $this->db->execute('UPDATE playlist_entries SET position = position - 1 WHERE playlist_id = ? AND position > ?', [$object->to_number($playlist_id), $entry['position']]);
    $this->touch($object->to_number($playlist_id));
    return 1;
  }

  /* Moves one entry to another place (0 is the first; a place past the
     end is the last); the others keep their order. 0 when the playlist
     has no such entry or the place is not a whole number. */
  public function move_entry($playlist_id, $entry_id, $to) {
    $list = $object->to_number($playlist_id);
    $entry = $this->db->get_row('SELECT id, position FROM playlist_entries WHERE id = ? AND playlist_id = ?', [$object->to_number($entry_id), $list]);
    if ($object->typeof($entry) != 'array') {
      return 0;
    }
    $to = $object->to_number($to);
    if ($math->floor($to) != $to) {
      return 0;
    }
    $count = $this->db->get_row('SELECT count(*) AS n FROM playlist_entries WHERE playlist_id = ?', [$list]);
    if ($to < 0) {
      $to = 0;
    }
    if ($to > ($count['n'] - 1)) {
      $to = $count['n'] - 1;
    }
    $from = $entry['position'];
    if ($to == $from) {
      return 1;
    }
    if ($to > $from) {
      $this->db->execute('UPDATE playlist_entries SET position = position - 1 WHERE playlist_id = ? AND position > ? AND position <= ?', [$list, $from, $to]);
    } else {
      $this->db->execute('UPDATE playlist_entries SET position = position + 1 WHERE playlist_id = ? AND position >= ? AND position < ?', [$list, $to, $from]);
    }
    $this->db->execute('UPDATE playlist_entries SET position = ? WHERE id = ?', [$to, $entry['id']]);
    $this->touch($list);
    return 1;
  }

  /* The playlists for the page: id, name, entries and their total
     duration (s). */
  public function list_json() {
    $row = $this->db->get_row('SELECT json_group_array(json_object(?1, id, ?2, name, ?3, entries, ?4, duration)) AS list FROM (SELECT p.id, p.name, count(e.id) AS entries, coalesce(sum(CASE WHEN e.duration > 0 THEN e.duration ELSE 0 END), 0) AS duration FROM playlists p LEFT JOIN playlist_entries e ON e.playlist_id = p.id GROUP BY p.id ORDER BY p.name COLLATE NOCASE, p.id)', ['id', 'name', 'entries', 'duration']);
    return $row['list'];
  }

  /* One playlist for the page: {id, name, entries: [{id, item_id,
     title, duration, path, state}]} in their order, or "" when there is
     no such playlist. An entry is tied to its video by id, or by path when
     the video came to the library after it. Its state: "ok", "offline"
     (its folder cannot be reached), "missing" (its file is gone),
     "outside" (the file is there but not in the library) or "stream".
     online is the reachable folders' ids as JSON text
     (Library::online_ids). Only entries without a video are looked up
     on disk, one by one. */
  public function playlist_json($playlist_id, $online) {
    $list = $this->db->get_row('SELECT id, name FROM playlists WHERE id = ?', [$object->to_number($playlist_id)]);
    if ($object->typeof($list) != 'array') {
      return '';
    }
    $found = [];
    foreach ($this->db->get_rows('SELECT e.id, e.path FROM playlist_entries e WHERE e.playlist_id = ?1 AND instr(e.path, ?2) = 0 AND NOT EXISTS (SELECT 1 FROM items i WHERE i.id = coalesce(e.item_id, (SELECT x.id FROM items x WHERE x.path = e.path)))', [$list['id'], '://']) as $row) {
      if ($files->exists($row['path']) == 1) {
        $found[] = $row['id'];
      }
    }
    $row = $this->db->get_row('SELECT json_object(?3, ?1, ?17, ?18, ?19, json_group_array(json_object(?3, id, ?4, item_id, ?5, title, ?6, duration, ?7, path, ?8, state))) AS playlist FROM (SELECT e.id, i.id AS item_id, coalesce(nullif(e.title, ?9), i.title, ?9) AS title, CASE WHEN e.duration > 0 THEN e.duration ELSE coalesce(i.duration, 0) END AS duration, e.path, CASE WHEN instr(e.path, ?10) > 0 THEN ?11 WHEN i.id IS NULL THEN CASE WHEN e.id IN (SELECT value FROM json_each(?12)) THEN ?13 ELSE ?14 END WHEN i.present = 0 THEN ?14 WHEN i.location_id NOT IN (SELECT value FROM json_each(?2)) THEN ?15 ELSE ?16 END AS state FROM playlist_entries e LEFT JOIN items i ON i.id = coalesce(e.item_id, (SELECT x.id FROM items x WHERE x.path = e.path)) WHERE e.playlist_id = ?1 ORDER BY e.position)', [$list['id'], $online, 'id', 'item_id', 'title', 'duration', 'path', 'state', '', '://', 'stream', $object->toJSON($found), 'outside', 'missing', 'offline', 'ok', 'name', $list['name'], 'entries']);
    return $row['playlist'];
  }

  /* The ids of a playlist's videos that are in the library, in its
     order or shuffled, for the player's queue (an entry twice, twice). */
  public function queue($playlist_id, $shuffled) {
    $order = 'e.position';
    if ($shuffled) {
      $order = 'random()';
    }
    $ids = [];
    foreach ($this->db->get_rows('SELECT i.id FROM playlist_entries e JOIN items i ON i.id = coalesce(e.item_id, (SELECT x.id FROM items x WHERE x.path = e.path)) WHERE e.playlist_id = ? AND i.present = 1 ORDER BY ' . $order, [$object->to_number($playlist_id)]) as $row) {
      $ids[] = $row['id'];
    }
    return $ids;
  }
}

/* Playlist files (M3U, and M3U8, its UTF-8 form) as text: the entries a
   file names, and the text of a playlist to save. Entries are paths or,
   for streams, URLs; a path is made absolute against the folder the file
   is in, so a playlist moved with its videos still finds them. */
class PlaylistFile {
  /* The entries of a playlist's text, read against its folder:
     ['entries' => [['location', 'title', 'duration', 'stream', 'line']],
      'problems' => [['line', 'text']]]. A title and duration come from the
     "#EXTINF:<seconds>,<title>" line before an entry (-1 seconds, or none:
     unknown, 0); other "#" lines and blank lines are skipped. A line whose
     bytes are not UTF-8 is left out and named among the problems. */
  public function parse($text, $folder) {
    $text = $object->to_string($text);
    /* Lines are looked at for bytes that are not UTF-8 only when the
       text has any: one search of the whole text spares one per line. */
    $read = ['entries' => [], 'problems' => [], 'title' => '', 'duration' => 0, 'number' => 0, 'folder' => $folder, 'escaped' => $this->has_escapes($text)];
    foreach ($this->lines($text) as $raw) {
      $this->read_line($read, $raw);
    }
    return ['entries' => $read['entries'], 'problems' => $read['problems']];
  }

  public function has_escapes($text) {
    return $object->regex->reg_match('[\x{EF80}-\x{EFFF}]', $text)->length > 0;
  }

  /* The lines of a text, whichever line ends it uses (CRLF, CR, LF).
     Made the strings library's split on one separator: splitting by a
     pattern takes a substring per match, which grows with the text's
     length (a 100,000-line file took minutes). */
  public function lines($text) {
    $s = $object->strings;
    $newline = $s->get_newline();
    /* A literal cannot hold a carriage return; the URI escape gives it. */
    $cr = $s->substr($files->path_from_url('file:///%0D'), 1);
    if ($s->strpos($text, $cr) >= 0) {
      $text = $s->str_replace($cr, $newline, $s->str_replace($cr . $newline, $newline, $text));
    }
    return $s->split($text, $newline);
  }

  /* One line into the reading's state (a dictionary, changed in place). */
  public function read_line($read, $raw) {
    $s = $object->strings;
    $read['number'] = $read['number'] + 1;
    $line = $raw;
    if ($read['number'] == 1) {
      $line = $this->without_bom($line);
    }
    $line = $s->trim($line);
    if ($line == '') {
      return 0;
    }
    if ($read['escaped'] && $this->has_escapes($line)) {
      $read['problems'][] = ['line' => $read['number'], 'text' => 'not UTF-8'];
      $read['title'] = '';
      $read['duration'] = 0;
      return 0;
    }
    /* "#" cannot be written in a literal. */
    $hash = $s->hashtag();
    if ($s->substr($line, 0, 1) == $hash) {
      if ($s->substr($line, 0, 8) == ($hash . 'EXTINF:')) {
        $info = $this->extinf($s->substr($line, 8));
        $read['title'] = $info['title'];
        $read['duration'] = $info['duration'];
      }
      return 0;
    }
    $where = $this->location($line, $read['folder']);
    $read['entries'][] = ['location' => $where['location'], 'title' => $read['title'], 'duration' => $read['duration'], 'stream' => $where['stream'], 'line' => $read['number']];
    $read['title'] = '';
    $read['duration'] = 0;
    return 1;
  }

  public function without_bom($line) {
    if ($object->regex->reg_match('^\x{FEFF}', $line)->length > 0) {
      return $object->strings->substr($line, 1);
    }
    return $line;
  }

  /* "<seconds>,<title>" (attributes may follow the seconds: "-1
     tvg-id=x,Title"); a title may hold commas. */
  public function extinf($rest) {
    $s = $object->strings;
    $comma = $s->strpos($rest, ',');
    $head = $rest;
    $title = '';
    if ($comma >= 0) {
      $head = $s->substr($rest, 0, $comma);
      $title = $s->trim($s->substr($rest, $comma + 1));
    }
    $duration = 0;
    $digits = $object->regex->reg_match('^\s*-?[0-9]+(\.[0-9]+)?', $head);
    if ($digits->length > 0) {
      $duration = $math->round($object->to_number($s->trim($digits[0]['value'])));
    }
    if ($duration < 0) {
      $duration = 0;
    }
    return ['title' => $title, 'duration' => $duration];
  }

  /* Where an entry line points: a URL (file: URLs become paths, others
     are streams), or a path (backslashes as separators, relative to the
     playlist's folder, "." and ".." resolved). */
  public function location($line, $folder) {
    $s = $object->strings;
    if (($s->strpos($line, '://') > 0) && ($object->regex->reg_match('^[a-z][a-z0-9+.\-]*://', $line)->length > 0)) {
      if ($s->lower($s->substr($line, 0, 5)) == 'file:') {
        $path = $files->path_from_url($line);
        if ($path != '') {
          return ['location' => $path, 'stream' => 0];
        }
        /* A file on another host, or a broken URL: kept as written, and
           shown as missing. */
        return ['location' => $line, 'stream' => 0];
      }
      return ['location' => $line, 'stream' => 1];
    }
    /* A literal cannot end in a backslash (it would escape the quote). */
    $backslash = $s->substr('\/', 0, 1);
    $path = $s->str_replace($backslash, '/', $line);
    if (($s->substr($path, 1, 1) == ':') && ($object->regex->reg_match('^[a-z]:/', $path)->length > 0)) {
      /* A drive letter names another system's disk: kept, and missing. */
      return ['location' => $path, 'stream' => 0];
    }
    if (($s->substr($path, 0, 1) != '/') && ($folder != '')) {
      $path = $folder . '/' . $path;
    }
    /* Most paths have nothing to resolve. */
    if (($s->strpos($path, '/.') < 0) && ($s->strpos($path, '//') < 0) && ($s->substr($path, 0, 1) != '.')) {
      return ['location' => $path, 'stream' => 0];
    }
    return ['location' => $this->normalised($path), 'stream' => 0];
  }

  /* A path without ".", ".." and repeated separators; a relative one stays
     relative (the files library takes it from the program's folder), and
     keeps the ".." that climb out of it. */
  public function normalised($path) {
    $s = $object->strings;
    $kept = [];
    foreach ($s->split($path, '/') as $part) {
      if (($part == '..') && ($kept->length > 0) && ($kept[$kept->length - 1] != '..')) {
        /* array_shift takes the last element. */
        $object->array_shift($kept);
      } else if (($part == '..') && ($s->substr($path, 0, 1) != '/')) {
        $kept[] = $part;
      } else if (($part != '') && ($part != '.') && ($part != '..')) {
        $kept[] = $part;
      }
    }
    if ($s->substr($path, 0, 1) == '/') {
      return '/' . $s->join($kept, '/');
    }
    return $s->join($kept, '/');
  }

  /* The M3U8 text of entries (records with location, title, duration,
     stream): "#EXTM3U", then "#EXTINF:<whole seconds>,<title>" and the
     location of each; a path under the playlist's folder is written
     relative to it, others absolute. */
  public function write($entries, $folder) {
    $s = $object->strings;
    $newline = $s->get_newline();
    $hash = $s->hashtag();
    $lines = [$hash . 'EXTM3U'];
    /* Under the folder: its path and a separator ("" for the program's
       own folder, where every relative path lies). */
    $prefix = $this->normalised($folder);
    if (($prefix != '') && ($prefix != '/')) {
      $prefix = $prefix . '/';
    }
    /* What the entries hold is looked at once, in their JSON text (where
       line breaks are written \n and \r): most lists have neither line
       breaks nor bytes that are not UTF-8, and then no entry is searched
       for them. */
    $json = $object->toJSON($entries);
    $look = ['breaks' => ($s->strpos($json, '\n') >= 0) || ($s->strpos($json, '\r') >= 0), 'escapes' => $this->has_escapes($json), 'prefix' => $prefix];
    foreach ($entries as $entry) {
      $seconds = -1;
      if ($entry['duration'] > 0) {
        $seconds = $math->round($entry['duration']);
      }
      $title = $object->to_string($entry['title']);
      if ($look['breaks']) {
        $title = $this->one_line($title);
      }
      $lines[] = $hash . 'EXTINF:' . $seconds . ',' . $title;
      $lines[] = $this->written_location($entry, $look);
    }
    return $s->join($lines, $newline) . $newline;
  }

  /* look: what write found in the entries (breaks, escapes) and the
     folder's prefix. */
  public function written_location($entry, $look) {
    $s = $object->strings;
    $prefix = $look['prefix'];
    $where = $object->to_string($entry['location']);
    if ($look['breaks']) {
      $where = $this->one_line($where);
    }
    if ($entry['stream'] == 1) {
      return $where;
    }
    /* A name whose bytes are not UTF-8 cannot be written in a UTF-8 file:
       its URI names it byte for byte. */
    if ($look['escapes'] && $this->has_escapes($where)) {
      $url = $files->url_from_path($where);
      if ($url != '') {
        return $url;
      }
    }
    if ($s->substr($where, 0, $s->strlen($prefix)) == $prefix) {
      $where = $s->substr($where, $s->strlen($prefix));
      /* A name that starts with "#" would read as a comment. */
      if ($s->substr($where, 0, 1) == $s->hashtag()) {
        $where = './' . $where;
      }
    }
    return $where;
  }

  /* Line breaks would split an entry in two. */
  public function one_line($text) {
    $split = new PregSplit();
    return $object->strings->join($split->split('[\r\n]+', $object->to_string($text), 1), ' ');
  }
}
