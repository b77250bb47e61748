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
   is in, so a playlist moved with its videos still finds them.

   A playlist may hold tens of thousands of lines, and the program takes
   several host calls per line, so the lines are read and written by SQL
   (over JSON of the lines; no table is touched, so a read-only database
   serves as well). Only the lines SQL cannot handle come back to the
   program: file: URLs, paths with "." or ".." parts or doubled
   separators, and on writing, line breaks in names and bytes that are
   not UTF-8. Texts the program cannot write in a literal are made in the
   SQL (char()). */
class PlaylistFile {
  public $db = 0;

  public function __construct() {
    $this->db = $data->fetch('main');
  }

  /* The entries of a playlist's text, read against its folder:
     ['entries' => [['location', 'title', 'duration', 'stream', 'line']],
      'problems' => [['line', 'text']]]. A title and duration come from the
     "#EXTINF:<seconds>,<title>" line before an entry (-1 seconds, or none:
     unknown, 0); other "#" lines and blank lines are skipped. A line whose
     bytes are not UTF-8 is left out and named among the problems. Lines
     end in CR LF, CR or LF; the first may start with a byte order mark. */
  public function parse($text, $folder) {
    $lines = $object->toJSON($object->regex->reg_match('[^\r\n]*(\r\n|\r|\n)|[^\r\n]+$', $object->to_string($text)));
    $fixes = [];
    /* A file on another host, or a broken URL, is kept as written (the
       empty path), and shown as missing. */
    foreach ($this->db->get_rows($this->entry_sql('SELECT n, t FROM placed WHERE url = 2 ORDER BY n', 0), $this->entry_values($lines, $folder, [])) as $url) {
      $path = $files->path_from_url($url['t']);
      if ($path != '') {
        $fixes['n' . $url['n']] = $path;
      }
    }
    $values = $this->entry_values($lines, $folder, $fixes);
    $entries = $this->db->get_rows($this->entry_sql('SELECT CASE WHEN url = 1 THEN t WHEN url = 2 THEN coalesce(other, t) WHEN need = 1 THEN other ELSE full END AS location, CASE WHEN instr(rest, ?10) > 0 THEN trim(substr(rest, instr(rest, ?10) + 1), ' . $this->blank() . ') ELSE ?11 END AS title, max(0, coalesce(CAST(round(CAST(CASE WHEN instr(rest, ?10) > 0 THEN substr(rest, 1, instr(rest, ?10) - 1) ELSE rest END AS REAL)) AS INTEGER), 0)) AS duration, CASE WHEN url = 1 THEN 1 ELSE 0 END AS stream, n AS line FROM found WHERE kept = 1 ORDER BY n', 1), $values);
    /* Bytes that are not UTF-8 come as characters of this private range. */
    $problems = [];
    if ($object->preg_match('[\x{EF80}-\x{EFFF}]', $object->to_string($text))) {
      $problems = $this->db->get_rows($this->entry_sql('SELECT n AS line, ?19 AS text FROM marked WHERE kind = 3 ORDER BY n', 0), $values);
    }
    return ['entries' => $entries, 'problems' => $problems];
  }

  /* The lines of a text (?1, JSON of regex matches), classified:
     `marked` holds the lines that count (kind 1 an entry, 2 an #EXTINF,
     3 a line that is not UTF-8) with the number of entries and bad lines
     before them (an #EXTINF belongs to the next entry with the same
     count); `placed` holds the entries with their #EXTINF text (`rest`,
     after the colon), whether they are URLs (1 a stream, 2 a file: URL),
     their path against the folder (`full`), and whether it has parts to
     resolve (`need`). */
  public function entry_sql($select, $titles) {
    $sql = 'WITH raw AS (SELECT CAST(key AS INTEGER) + 1 AS n, json_extract(value, ?6) AS v FROM json_each(?1)), ';
    $sql = $sql . 'lines AS (SELECT n, trim(CASE WHEN (n = 1) AND (substr(v, 1, 1) = char(65279)) THEN substr(v, 2) ELSE v END, ' . $this->blank() . ') AS t FROM raw), ';
    $sql = $sql . 'kinds AS (SELECT n, t, CASE WHEN t = ?11 THEN 0 WHEN t GLOB char(42, 91, 61312, 45, 61439, 93, 42) THEN 3 WHEN substr(t, 1, 1) = ?4 THEN CASE WHEN substr(t, 1, 8) = ?5 THEN 2 ELSE 0 END ELSE 1 END AS kind FROM lines), ';
    $sql = $sql . 'marked AS (SELECT n, t, kind, (sum(kind % 2) OVER (ORDER BY n)) - (kind % 2) AS seg FROM kinds WHERE kind > 0), ';
    /* The last #EXTINF so far in each count, found by the largest of its
       line number (zero-padded) joined to its text; without titles, the
       two window passes are left out. */
    if ($titles == 1) {
      $sql = $sql . 'titled AS (SELECT n, t, kind, max(CASE WHEN kind = 2 THEN printf(?18, n) || substr(t, 9) END) OVER (PARTITION BY seg ORDER BY n) AS info FROM marked), ';
    } else {
      $sql = $sql . 'titled AS (SELECT n, t, kind, NULL AS info FROM kinds), ';
    }
    $sql = $sql . 'urls AS (SELECT n, t, substr(info, 10) AS rest, replace(t, char(92), ?7) AS p, CASE WHEN (instr(t, ?8) > 1) AND (substr(t, 1, 1) GLOB ?14) AND NOT (substr(t, 1, instr(t, ?8) - 1) GLOB ?13) THEN CASE WHEN lower(substr(t, 1, 5)) = ?9 THEN 2 ELSE 1 END ELSE 0 END AS url FROM titled WHERE kind = 1), ';
    $sql = $sql . 'paths AS (SELECT n, t, rest, url, p GLOB ?12 AS drive, CASE WHEN (p GLOB ?12) OR (substr(p, 1, 1) = ?7) OR (?2 = ?11) THEN p ELSE ?2 || ?7 || p END AS full FROM urls), ';
    $sql = $sql . 'placed AS (SELECT n, t, rest, url, full, CASE WHEN (url = 0) AND (drive = 0) AND ((instr(?7 || full || ?7, ?15) > 0) OR (instr(?7 || full || ?7, ?16) > 0) OR (instr(full, ?17) > 0) OR ((length(full) > 1) AND (substr(full, -1) = ?7))) THEN 1 ELSE 0 END AS need FROM paths), ';
    /* "." and ".." resolved over the parts of a path, left to right: a
       stack of the parts kept so far, whose last part goes with
       rtrim(stack, every character of it but the separator). A ".."
       climbs out of a relative path, and stays at the root of an
       absolute one. */
    $seg = 'substr(rest, 1, instr(rest, ?7) - 1)';
    $last = 'substr(stack, length(rtrim(stack, replace(stack, ?7, ?11))) + 1)';
    $push = 'CASE WHEN stack = ?11 THEN ' . $seg . ' ELSE stack || ?7 || ' . $seg . ' END';
    $sql = $sql . 'steps (n, absolute, rest, stack) AS (SELECT n, substr(full, 1, 1) = ?7, full || ?7, ?11 FROM placed WHERE need = 1 UNION ALL ';
    $sql = $sql . 'SELECT n, absolute, substr(rest, instr(rest, ?7) + 1), CASE WHEN ' . $seg . ' IN (?11, ?21) THEN stack WHEN ' . $seg . ' = ?22 THEN CASE WHEN (stack != ?11) AND (' . $last . ' != ?22) THEN rtrim(rtrim(stack, replace(stack, ?7, ?11)), ?7) WHEN absolute THEN stack ELSE ' . $push . ' END ELSE ' . $push . ' END FROM steps WHERE rest != ?11), ';
    $sql = $sql . 'resolved AS (SELECT n, CASE WHEN absolute THEN ?7 || stack ELSE stack END AS location FROM steps WHERE rest = ?11), ';
    /* The paths of file: URLs, as the program found them (?3). */
    $sql = $sql . 'fixes AS (SELECT CAST(substr(key, 2) AS INTEGER) AS n, value AS location FROM json_each(?3)), ';
    /* Each entry with its resolved path or its URL's path (`other`),
       brought together by a window over the line numbers: a join here
       scans one side once for each row of the other. */
    $sql = $sql . 'found AS (SELECT n, t, rest, url, need, full, kept, max(other) OVER (PARTITION BY n) AS other FROM (SELECT n, t, rest, url, need, full, 1 AS kept, NULL AS other FROM placed UNION ALL SELECT n, NULL, NULL, NULL, NULL, NULL, 0, location FROM resolved UNION ALL SELECT n, NULL, NULL, NULL, NULL, NULL, 0, location FROM fixes)) ';
    return $sql . $select;
  }

  /* The values of entry_sql: ?1 the lines, ?2 the folder, ?3 the
     locations the program worked out (by "n" and the line number), then
     the texts the statements compare with. */
  public function entry_values($lines, $folder, $fixes) {
    $hash = $object->strings->hashtag();
    return [$lines, $object->to_string($folder), $object->toJSON($fixes), $hash, $hash . 'EXTINF:', '$.value', '/', '://', 'file:', ',', '', /* A literal cannot hold a comment opener. */ '[a-zA-Z]:/' . '*', '*[^a-zA-Z0-9+.-]*', '[a-zA-Z]', '/./', '/../', '//', '%09d', 'not UTF-8', '$.n', '.', '..'];
  }

  /* What trim() takes away in the program: the white space of Unicode. */
  public function blank() {
    return 'char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288)';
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
    /* Under the folder: its path and a separator ("" for the program's
       own folder, where every relative path lies). */
    $prefix = $this->normalised($folder);
    if (($prefix != '') && ($prefix != '/')) {
      $prefix = $prefix . '/';
    }
    /* The program writes the lines SQL cannot: names with line breaks,
       and locations whose bytes are not UTF-8. */
    $list = $object->toJSON($entries);
    $fixes = [];
    foreach ($this->db->get_rows('SELECT k, title_breaks, location_odd FROM (SELECT CAST(key AS INTEGER) AS k, (instr(title, char(10)) + instr(title, char(13))) > 0 AS title_breaks, ((instr(location, char(10)) + instr(location, char(13))) > 0) OR (location GLOB char(42, 91, 61312, 45, 61439, 93, 42)) AS location_odd FROM (SELECT key, CAST(json_extract(value, ?2) AS TEXT) AS title, CAST(json_extract(value, ?3) AS TEXT) AS location FROM json_each(?1))) WHERE title_breaks OR location_odd', [$list, '$.title', '$.location']) as $odd) {
      $entry = $entries[$odd['k']];
      if ($odd['title_breaks'] == 1) {
        $fixes['t' . $odd['k']] = $this->one_line($entry['title']);
      }
      if ($odd['location_odd'] == 1) {
        $fixes['l' . $odd['k']] = $this->written_location($entry, $prefix);
      }
    }
    /* Each entry: "#EXTINF:<whole seconds or -1>,<title>" and its
       location, relative when it lies under the prefix ("./" before a
       name that would read as a comment). */
    $sql = 'WITH e AS (SELECT CAST(key AS INTEGER) AS k, coalesce(CAST(json_extract(value, ?2) AS TEXT), ?9) AS title, coalesce(CAST(json_extract(value, ?3) AS TEXT), ?9) AS location, CAST(json_extract(value, ?4) AS REAL) AS duration, CAST(json_extract(value, ?5) AS INTEGER) AS stream FROM json_each(?1)), ';
    $sql = $sql . 'w AS (SELECT k, ?7 || CASE WHEN duration > 0 THEN CAST(round(duration) AS INTEGER) ELSE -1 END || ?8 || CASE WHEN (instr(title, char(10)) + instr(title, char(13))) > 0 THEN json_extract(?10, ?11 || k) ELSE title END || char(10) || CASE WHEN ((instr(location, char(10)) + instr(location, char(13))) > 0) OR (location GLOB char(42, 91, 61312, 45, 61439, 93, 42)) THEN json_extract(?10, ?12 || k) WHEN stream = 1 THEN location WHEN substr(location, 1, length(?6)) = ?6 THEN CASE WHEN substr(location, length(?6) + 1, 1) = ?13 THEN ?14 || substr(location, length(?6) + 1) ELSE substr(location, length(?6) + 1) END ELSE location END AS lines FROM e ORDER BY k) ';
    $sql = $sql . 'SELECT group_concat(lines, char(10)) AS text FROM w';
    $written = $this->db->get_row($sql, [$list, '$.title', '$.location', '$.duration', '$.stream', $prefix, $hash . 'EXTINF:', ',', '', $object->toJSON($fixes), '$.t', '$.l', $hash, './']);
    $text = $hash . 'EXTM3U' . $newline;
    if ($written['text'] != '') {
      $text = $text . $written['text'] . $newline;
    }
    return $text;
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
