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
    $split = new PregSplit();
    $read = ['entries' => [], 'problems' => [], 'title' => '', 'duration' => 0, 'number' => 0, 'folder' => $folder];
    foreach ($split->split('\r\n|\r|\n', $object->to_string($text), 1) as $raw) {
      $this->read_line($read, $raw);
    }
    return ['entries' => $read['entries'], 'problems' => $read['problems']];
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
    if ($object->regex->reg_match('[\x{EF80}-\x{EFFF}]', $line)->length > 0) {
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
    if ($object->regex->reg_match('^[a-z][a-z0-9+.\-]*://', $line)->length > 0) {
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
    if ($object->regex->reg_match('^[a-z]:/', $path)->length > 0) {
      /* A drive letter names another system's disk: kept, and missing. */
      return ['location' => $path, 'stream' => 0];
    }
    if (($s->substr($path, 0, 1) != '/') && ($folder != '')) {
      $path = $folder . '/' . $path;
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
    foreach ($entries as $entry) {
      $seconds = -1;
      if ($entry['duration'] > 0) {
        $seconds = $math->round($entry['duration']);
      }
      $lines[] = $hash . 'EXTINF:' . $seconds . ',' . $this->one_line($entry['title']);
      $lines[] = $this->written_location($entry, $prefix);
    }
    return $s->join($lines, $newline) . $newline;
  }

  public function written_location($entry, $prefix) {
    $s = $object->strings;
    $where = $this->one_line($entry['location']);
    if ($entry['stream'] == 1) {
      return $where;
    }
    /* A name whose bytes are not UTF-8 cannot be written in a UTF-8 file:
       its URI names it byte for byte. */
    if ($object->regex->reg_match('[\x{EF80}-\x{EFFF}]', $where)->length > 0) {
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
