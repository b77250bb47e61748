/* The layout of main.db and its history. Every change to the tables is a
   numbered step; a database remembers the last step it has taken (the
   "schema_version" row of the meta table) and takes the later ones, in
   order, at start-up. A database from a newer version of the
   application is left untouched. Modules add their steps through
   add_steps; numbers are never reused or reordered. */
class Schema {
  public $db = 0;
  public $steps = [];
  public $state = 'unknown';
  public $version = 0;

  public function __construct($db) {
    $this->db = $db;
    $list = [];
    $this->steps = $list;
  }

  /* steps: [['version' => n, 'statements' => [...]], ...] */
  public function add_steps($steps) {
    foreach ($steps as $step) {
      $this->steps[] = $step;
    }
    $this->sort_steps();
  }

  public function sort_steps() {
    $object->sort($this->steps, function($a, $b) {
      if ($a['version'] < $b['version']) {
        return 1;
      }
      return -1;
    });
  }

  public function latest() {
    $latest = 0;
    foreach ($this->steps as $step) {
      if ($step['version'] > $latest) {
        $latest = $step['version'];
      }
    }
    return $latest;
  }

  /* The version the database has taken; -1 when it cannot be read. */
  public function stored_version() {
    $check = $this->db->get_row('PRAGMA quick_check');
    if ($object->typeof($check) != 'array') {
      return -1;
    }
    if ($check['quick_check'] != 'ok') {
      return -1;
    }
    $has_meta = $this->db->get_row('SELECT count(*) AS n FROM sqlite_master WHERE type = ? AND name = ?', ['table', 'meta']);
    if ($object->typeof($has_meta) != 'array') {
      return -1;
    }
    if ($has_meta['n'] == 0) {
      return 0;
    }
    $row = $this->db->get_row('SELECT value FROM meta WHERE key = ?', ['schema_version']);
    if ($object->typeof($row) != 'array') {
      return 0;
    }
    return $object->to_number($row['value']);
  }

  /* Brings the database to the latest version. The state tells how it
     went: "ok", "newer" (written by a newer version: nothing is
     written), "corrupt" (not readable as a database) or "read_only"
     (readable, but the steps or the version row could not be written). */
  public function migrate() {
    $stored = $this->stored_version();
    $latest = $this->latest();
    $this->version = $stored;
    if ($stored < 0) {
      $this->state = 'corrupt';
      return $this->state;
    }
    if ($stored > $latest) {
      $this->state = 'newer';
      return $this->state;
    }
    if ($stored == $latest) {
      $this->state = 'ok';
      if ($this->writable() == 0) {
        $this->state = 'read_only';
      }
      return $this->state;
    }
    $this->db->execute('BEGIN IMMEDIATE');
    $this->db->execute('CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)');
    foreach ($this->steps as $step) {
      if ($step['version'] > $stored) {
        foreach ($step['statements'] as $statement) {
          $this->db->execute($statement);
        }
      }
    }
    $this->db->execute('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', ['schema_version', $object->to_string($latest)]);
    $this->db->execute('COMMIT');
    if ($this->stored_version() != $latest) {
      $this->db->execute('ROLLBACK');
      $this->state = 'read_only';
      return $this->state;
    }
    $this->version = $latest;
    $this->state = 'ok';
    return $this->state;
  }

  /* Whether a write reaches the file: a failed statement is quiet, so a
     row is written and read back. */
  public function writable() {
    $mark = $this->db->generate_uuid();
    $this->db->execute('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', ['last_start', $mark]);
    $row = $this->db->get_row('SELECT value FROM meta WHERE key = ?', ['last_start']);
    if ($object->typeof($row) != 'array') {
      return 0;
    }
    if ($row['value'] == $mark) {
      return 1;
    }
    return 0;
  }

  /* What the page says about a database it cannot use. */
  public function problem() {
    if ($this->state == 'newer') {
      return 'The library was saved by a newer version of this application (format ' . $this->version . ', this version knows up to ' . $this->latest() . '). It is left untouched: nothing is saved until you use the newer version again.';
    }
    if ($this->state == 'corrupt') {
      return 'The library database (main.db) cannot be read: it is damaged or not a database. It is left as it is; move it away (or put back a copy) and start the application again to build the library anew.';
    }
    if ($this->state == 'read_only') {
      return 'The library database (main.db) cannot be written (read-only file or folder, or a full disk). Your videos are shown, but changes are not saved.';
    }
    return '';
  }
}

/* The collection: the watched folders, the videos found in them and the
   live search that keeps the two in step. The videos live in main.db's
   items table, never as a copy in the program: a library of ten thousand
   videos is read, compared and sent to the page by the database and the
   host, and the program only works on what is new or changed.

   A database that can be read but not written (a read-only file, a
   database from a newer version) is copied into temporary tables of the
   same names when the library opens; the run works on those, which shadow
   the stored ones, and nothing reaches the file. A file that is not a
   database at all leaves no library for this run: the page says why. */
class Library {
  public $db = 0;
  public $schema = 0;
  public $can_write = 0;
  public $usable = 0;
  public $locations = [];
  public $tell = 0;
  public $cleaner = 0;
  public $sizer = 0;
  public $searching = 0;
  public $found = 0;
  public $names = [];
  public $last_id_before = 0;

  public function __construct($db, $tell) {
    $this->db = $db;
    $this->tell = $tell;
    $this->cleaner = new TitleCleaner();
    $this->sizer = new Item(0);
    $list = [];
    $this->locations = $list;
    $this->names = ['kMDItemPath', 'FSSize', 'FSContentChangeDate', 'FSCreationDate', 'DateAdded', 'DurationSeconds', 'PixelWidth', 'PixelHeight', 'Codecs', 'Title', 'Genre'];
  }

  /* Version 1: the watched folders and their videos. The meta table
     itself is made by the schema. Version 6: when the file index first
     saw each video (its DateAdded, which follows a file that is renamed
     or moved), so that a video keeps its row when its path changes. */
  public function schema_steps() {
    $steps = [['version' => 1, 'statements' => ['CREATE TABLE locations (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, name TEXT, added TEXT)', 'CREATE TABLE items (id INTEGER PRIMARY KEY, location_id INTEGER NOT NULL, path TEXT NOT NULL UNIQUE, folder TEXT, file_name TEXT, title TEXT, year INTEGER DEFAULT 0, show TEXT, season INTEGER DEFAULT 0, episode INTEGER DEFAULT 0, episode_title TEXT, duration INTEGER DEFAULT 0, width INTEGER DEFAULT 0, height INTEGER DEFAULT 0, size TEXT, codecs TEXT, tags TEXT, modified TEXT, created TEXT, date_added TEXT, present INTEGER DEFAULT 1)', 'CREATE INDEX items_location ON items (location_id)']], ['version' => 6, 'statements' => ['ALTER TABLE items ADD COLUMN first_seen TEXT']]];
    return $steps;
  }

  public function say($kind, $data) {
    $tell = $this->tell;
    $tell($kind, $data);
  }

  /* Opens the database, takes the schema steps of every module, and
     reads the watched folders. Answers the schema's problem text, or ''
     when all is well. */
  public function open($steps) {
    $this->schema = new Schema($this->db);
    $this->schema->add_steps($steps);
    $state = $this->schema->migrate();
    if ($state == 'ok') {
      $this->can_write = 1;
      $this->usable = 1;
    }
    if ($state == 'read_only' || $state == 'newer') {
      $this->usable = $this->copy_for_this_run(['locations', 'items', 'watch_sessions', 'item_state']);
    }
    if ($this->usable) {
      $this->load();
      $last = $this->db->get_row('SELECT coalesce(max(id), 0) AS id FROM items');
      if ($object->typeof($last) == 'array') {
        $this->last_id_before = $last['id'];
      }
    }
    return $this->schema->problem();
  }

  /* Temporary copies of stored tables, made with the stored tables' own
     definitions (or this version's, for a table the file has not got):
     1 when every one was made. A copy gets the columns that steps after
     its definition add, since this version's statements name them. */
  public function copy_for_this_run($tables) {
    $s = $object->strings;
    $made = 1;
    foreach ($tables as $table) {
      $row = $this->db->get_row('SELECT sql FROM main.sqlite_master WHERE type = ? AND name = ?', ['table', $table]);
      if ($object->typeof($row) == 'array') {
        $this->db->execute($s->str_replace('CREATE TABLE', 'CREATE TEMP TABLE', $row['sql']));
        $this->db->execute('INSERT INTO temp.' . $table . ' SELECT * FROM main.' . $table);
        $this->add_later_columns($table, $this->schema->version);
      } else {
        $this->db->execute($s->str_replace('CREATE TABLE', 'CREATE TEMP TABLE', $this->definition_of($table)));
        $this->add_later_columns($table, 0);
      }
      $check = $this->db->get_row('SELECT count(*) AS n FROM temp.sqlite_master WHERE name = ?', [$table]);
      if ($object->typeof($check) != 'array') {
        $made = 0;
      } else if ($check['n'] == 0) {
        $made = 0;
      }
    }
    return $made;
  }

  /* The columns that the steps after a version add to a table, added to
     its temporary copy. */
  public function add_later_columns($table, $after) {
    $s = $object->strings;
    $opening = 'ALTER TABLE ' . $table . ' ADD COLUMN ';
    foreach ($this->schema->steps as $step) {
      if ($step['version'] > $after) {
        foreach ($step['statements'] as $statement) {
          if ($s->substr($statement, 0, $s->strlen($opening)) == $opening) {
            $this->db->execute('ALTER TABLE temp.' . $s->substr($statement, $s->strlen('ALTER TABLE ')));
          }
        }
      }
    }
  }

  /* This version's statement that makes a table (of any module that
     gave its steps). */
  public function definition_of($table) {
    $s = $object->strings;
    $opening = 'CREATE TABLE ' . $table . ' (';
    foreach ($this->schema->steps as $step) {
      foreach ($step['statements'] as $statement) {
        if ($s->substr($statement, 0, $s->strlen($opening)) == $opening) {
          return $statement;
        }
      }
    }
    return '';
  }

  public function load() {
    $list = [];
    $this->locations = $list;
    foreach ($this->db->get_rows('SELECT * FROM locations ORDER BY id') as $row) {
      $this->locations[] = new Location($row);
    }
  }

  public function meta_value($key) {
    if ($this->schema->state != 'ok' && $this->schema->state != 'read_only') {
      return '';
    }
    $row = $this->db->get_row('SELECT value FROM meta WHERE key = ?', [$key]);
    if ($object->typeof($row) != 'array') {
      return '';
    }
    return $row['value'];
  }

  public function set_meta($key, $value) {
    if ($this->can_write) {
      $this->db->execute('INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)', [$key, $value]);
    }
  }

  public function add_location($path, $name) {
    $s = $object->strings;
    if ($s->strlen($path) == 0) {
      return 'No folder was chosen.';
    }
    if ($path != '~' && $files->is_dir($path) != 1) {
      return 'That folder cannot be opened.';
    }
    foreach ($this->locations as $known) {
      if ($known->path == $path || $known->contains($path)) {
        return 'That folder is already in the library (' . $known->name . ').';
      }
    }
    if ($this->usable == 0) {
      return 'The library database cannot be used, so no folder can be added.';
    }
    $this->db->execute('INSERT INTO locations (path, name, added) VALUES (?, ?, ?)', [$path, $name, $date->get_date('default', 0, 0, 0)]);
    $row = $this->db->get_row('SELECT * FROM locations WHERE path = ?', [$path]);
    if ($object->typeof($row) != 'array') {
      return 'The folder could not be saved.';
    }
    $this->locations[] = new Location($row);
    return '';
  }

  /* Removes a watched folder and its videos from the library (never the
     files themselves). */
  public function remove_location($id) {
    $kept = [];
    $found = 0;
    foreach ($this->locations as $location) {
      if ($location->id == $id) {
        $found = 1;
      } else {
        $kept[] = $location;
      }
    }
    if ($found == 0) {
      return 0;
    }
    $this->locations = $kept;
    $this->begin_write();
    $this->db->execute('DELETE FROM items WHERE location_id = ?', [$id]);
    $this->db->execute('DELETE FROM locations WHERE id = ?', [$id]);
    $this->end_write();
    return 1;
  }

  /* A write that must not be cut: the application asks before quitting
     while it runs. */
  public function begin_write() {
    if ($this->can_write) {
      $object->set_app_property('indexing_in_progress', true);
    }
    $this->db->execute('BEGIN IMMEDIATE');
  }

  public function end_write() {
    $this->db->execute('COMMIT');
    if ($this->can_write) {
      $object->set_app_property('indexing_in_progress', false);
    }
  }

  public function location_by_id($id) {
    foreach ($this->locations as $location) {
      if ($location->id == $id) {
        return $location;
      }
    }
    return 0;
  }

  /* The location a path belongs to: the deepest folder that holds it. */
  public function location_for($path) {
    $best = 0;
    $best_length = -1;
    foreach ($this->locations as $location) {
      if ($location->contains($path)) {
        $length = $object->strings->strlen($location->path);
        if ($location->path == '~') {
          $length = 0;
        }
        if ($length > $best_length) {
          $best = $location;
          $best_length = $length;
        }
      }
    }
    return $best;
  }

  /* Checks every folder; answers 1 when one went offline or came back. */
  public function check_locations() {
    $changed = 0;
    foreach ($this->locations as $location) {
      $before = $location->online;
      if ($location->check() != $before) {
        $changed = 1;
      }
    }
    return $changed;
  }

  public function scopes() {
    $list = [];
    foreach ($this->locations as $location) {
      if ($location->online) {
        $list[] = $location->path;
      }
    }
    return $list;
  }

  /* The ids of the reachable folders, as JSON text for the database. */
  public function online_ids() {
    $list = [];
    foreach ($this->locations as $location) {
      if ($location->online) {
        $list[] = $location->id;
      }
    }
    return $object->toJSON($list);
  }

  /* The live search over every reachable folder. It hands over the
     whole list once gathered and after every change. */
  public function start_search() {
    $this->check_locations();
    $scopes = $this->scopes();
    $library = $this;
    $this->searching = 1;
    $this->say('status', ['phase' => 'indexing', 'found' => $this->count_present()]);
    if ($scopes->length == 0 || $this->usable == 0) {
      $files->search->stop_search();
      $this->searching = 0;
      $this->say('status', ['phase' => 'ready', 'found' => $this->count_present()]);
      return 0;
    }
    $searched = $this->online_ids();
    $files->search->new_search('kMDItemContentTypeTree == %@', ['public.movie'], $scopes, function($items) {
      $library->take($items, $searched);
    }, function($items) {
      $library->take($items, $searched);
    });
    return 1;
  }

  /* One answer of the live search, compared with the library by the
     database: new videos are added, changed ones updated, those back in
     their folder shown again and those gone from a reachable folder
     hidden (kept, so their history survives a return). Only new and
     changed videos cost the program any work. The answer speaks for the
     folders searched (ids as JSON text) that are still reachable: a folder
     that came back since the search began is not in it yet. Answers how
     many videos the library shows. */
  public function take($results, $searched) {
    $this->check_locations();
    if ($this->usable == 0) {
      $this->searching = 0;
      $this->say('status', ['phase' => 'ready', 'found' => 0]);
      return 0;
    }
    $facts = [];
    foreach ($results as $result) {
      $facts[] = $result->get_values($this->names);
    }
    $this->say('status', ['phase' => 'indexing', 'found' => $facts->length]);
    $db = $this->db;
    $facts_json = $object->toJSON($facts);
    $db->execute('CREATE TEMP TABLE IF NOT EXISTS seen (path TEXT PRIMARY KEY, position INTEGER, size TEXT, modified TEXT)');
    $db->execute('DELETE FROM seen');
    $db->execute('INSERT OR IGNORE INTO seen (path, position, size, modified) SELECT json_extract(value, ?1), key, coalesce(CAST(json_extract(value, ?2) AS TEXT), ?5), coalesce(json_extract(value, ?3), ?6) FROM json_each(?4) WHERE json_extract(value, ?1) IS NOT NULL', ['$.kMDItemPath', '$.kMDItemFSSize', '$.kMDItemFSContentChangeDate', $facts_json, '0', '']);
    $changed = [];
    $replaced = [];
    $moved = $object->create();
    $matches = [];
    $new_rows = $db->get_rows('SELECT s.position FROM seen s WHERE NOT EXISTS (SELECT 1 FROM items i WHERE i.path = s.path) ORDER BY s.position');
    if ($this->read_identities($facts_json, $new_rows->length, $searched)) {
      $this->fill_first_seen();
      $matches = $this->moves($searched);
    }
    foreach ($matches as $row) {
      $record = $this->record_of($facts[$row['position']]);
      if ($object->typeof($record) == 'array') {
        $record['id'] = $row['id'];
        $changed[] = $record;
        $moved[$object->to_string($row['position'])] = 1;
        if ($row['replaces'] != '') {
          $replaced[] = $row['replaces'];
        }
      }
    }
    if ($changed->length > 0) {
      $object->log('videos renamed or moved: ' . $changed->length);
    }
    $added = [];
    $done = 0;
    foreach ($new_rows as $row) {
      if ($object->isset($moved[$object->to_string($row['position'])]) == 0) {
        $record = $this->record_of($facts[$row['position']]);
        if ($object->typeof($record) == 'array') {
          $added[] = $record;
        }
      }
      $done++;
      if (($done % 250) == 0) {
        $this->say('status', ['phase' => 'indexing', 'found' => $facts->length, 'added' => $done, 'new' => $new_rows->length]);
      }
    }
    foreach ($db->get_rows('SELECT s.position, i.id FROM seen s JOIN items i ON i.path = s.path WHERE i.size IS NOT s.size OR i.modified IS NOT s.modified') as $row) {
      if ($object->isset($moved[$object->to_string($row['position'])]) == 0) {
        $record = $this->record_of($facts[$row['position']]);
        if ($object->typeof($record) == 'array') {
          $record['id'] = $row['id'];
          $changed[] = $record;
        }
      }
    }
    $wrote = $this->store($added, $changed, $searched, $replaced);
    $this->found = $this->count_present();
    $this->searching = 0;
    $this->say('locations', $this->locations_for_page());
    if ($wrote) {
      $this->say('items_json', $this->items_json());
    }
    $this->say('status', ['phase' => 'ready', 'found' => $this->found]);
    return $this->found;
  }

  /* The videos of this answer that are ones the library had under another
     path: [['position' => in the answer, 'id' => of the items row,
     'replaces' => the id of the row the path has, or ''], ...].
     A new path (in the answer, and not in the library, or only as a row
     added in this run that has no state, sessions or playlist entries of
     its own, first seen by the index after the gone row: a copy seen
     before its original was deleted, as a move between file systems is)
     and a row that is gone
     (its folder was searched and is reachable, and the answer has not its
     path; hidden now or by an earlier answer) are one video when they have
     the same size and modification time and either the same first_seen
     (the index's DateAdded, which follows a renamed or moved file) or the
     same duration to the second. A pair with the same first_seen outranks
     one without, and a path or a row with two candidates of its best rank
     is matched with neither: a doubt leaves a new row, never another
     video's history. Empty files, files without a time, and more than 50
     files alike (same size and time) on either side, which only copies
     are, are never matched: the pairs of a group grow as its square. */
  public function moves($searched) {
    $online = $this->online_ids();
    return $this->db->get_rows('WITH fresh AS MATERIALIZED (SELECT s.position, s.size, s.modified, x.first_seen, x.duration, i.id AS replaces, count(*) OVER (PARTITION BY s.size, s.modified) AS alike FROM seen s JOIN identities x ON x.position = s.position LEFT JOIN items i ON i.path = s.path WHERE s.size <> ?3 AND s.modified <> ?4 AND (i.id IS NULL OR (i.id > ?6 AND NOT EXISTS (SELECT 1 FROM item_state t WHERE t.item_id = i.id) AND NOT EXISTS (SELECT 1 FROM watch_sessions w WHERE w.item_id = i.id) AND NOT EXISTS (SELECT 1 FROM playlist_entries e WHERE e.item_id = i.id)))), lost AS MATERIALIZED (SELECT id, size, modified, nullif(first_seen, ?4) AS first_seen, duration, count(*) OVER (PARTITION BY size, modified) AS alike FROM items WHERE location_id IN (SELECT value FROM json_each(?1)) AND location_id IN (SELECT value FROM json_each(?2)) AND path NOT IN (SELECT path FROM seen)), pairs AS MATERIALIZED (SELECT f.position, l.id, f.replaces, CASE WHEN f.first_seen = l.first_seen THEN 2 ELSE 1 END AS rank FROM fresh f JOIN lost l ON l.size = f.size AND l.modified = f.modified WHERE f.alike <= ?5 AND l.alike <= ?5 AND (f.first_seen = l.first_seen OR abs(f.duration - l.duration) < 1) AND (f.replaces IS NULL OR f.first_seen > l.first_seen)) SELECT p.position, p.id, p.replaces FROM pairs p WHERE (SELECT count(*) FROM pairs q WHERE q.position = p.position AND q.rank >= p.rank) = 1 AND (SELECT count(*) FROM pairs q WHERE q.id = p.id AND q.rank >= p.rank) = 1 ORDER BY p.position', [$online, $searched, '0', '', 50, $this->last_id_before]);
  }

  /* The date added and duration of the results that may be one side of a
     move or lack their first_seen (the temporary table "identities"):
     new paths (how many: $new_count), rows of this run while some row is
     gone, and rows from before first_seen was kept. Most answers have
     none, and then the answer's text is not read again. Answers 1 when
     there were any. */
  public function read_identities($facts_json, $new_count, $searched) {
    $db = $this->db;
    $db->execute('CREATE TEMP TABLE IF NOT EXISTS identities (position INTEGER PRIMARY KEY, first_seen TEXT, duration REAL)');
    $db->execute('DELETE FROM identities');
    $flags = $db->get_row('SELECT CASE WHEN EXISTS (SELECT 1 FROM items WHERE id > ?1) THEN EXISTS (SELECT 1 FROM items WHERE location_id IN (SELECT value FROM json_each(?3)) AND location_id IN (SELECT value FROM json_each(?4)) AND path NOT IN (SELECT path FROM seen)) ELSE 0 END AS replacing, EXISTS (SELECT 1 FROM items i WHERE (i.first_seen IS NULL OR i.first_seen = ?2) AND EXISTS (SELECT 1 FROM seen s WHERE s.path = i.path)) AS unfilled', [$this->last_id_before, '', $this->online_ids(), $searched]);
    if ($object->typeof($flags) != 'array') {
      return 0;
    }
    if ($new_count == 0 && $flags['replacing'] == 0 && $flags['unfilled'] == 0) {
      return 0;
    }
    $needed = 'SELECT s.position FROM seen s LEFT JOIN items i ON i.path = s.path WHERE i.id IS NULL OR (?3 AND i.id > ?1) OR i.first_seen IS NULL OR i.first_seen = ?2';
    $db->execute('INSERT OR IGNORE INTO identities (position, first_seen, duration) SELECT key, json_extract(value, ?4), coalesce(json_extract(value, ?5), 0) FROM json_each(?6) WHERE key IN (' . $needed . ')', [$this->last_id_before, '', $flags['replacing'], '$.kMDItemDateAdded', '$.kMDItemDurationSeconds', $facts_json]);
    return 1;
  }

  /* Rows stored before the library kept first_seen take it from the index
     as their paths are seen. */
  public function fill_first_seen() {
    $this->db->execute('UPDATE items SET first_seen = (SELECT x.first_seen FROM seen s JOIN identities x ON x.position = s.position WHERE s.path = items.path) WHERE (first_seen IS NULL OR first_seen = ?1) AND path IN (SELECT s.path FROM seen s JOIN identities x ON x.position = s.position WHERE x.first_seen IS NOT NULL)', ['']);
  }

  /* The item record of one search result, or 0 when the video is outside
     every watched folder or hidden. */
  public function record_of($values) {
    $path = $values['kMDItemPath'];
    $location = $this->location_for($path);
    if ($object->typeof($location) != 'array') {
      return 0;
    }
    if ($location->excludes($path)) {
      return 0;
    }
    $item = new Item(0);
    return $this->with_tags($item->from_index($values, $location->id, $location->path, $this->cleaner)->record, $values);
  }

  public function with_tags($record, $values) {
    $tags = '';
    if ($object->isset($values['kMDItemGenre'])) {
      $tags = $object->to_string($values['kMDItemGenre']);
    }
    $record['tags'] = $tags;
    return $record;
  }

  public function columns() {
    $list = ['location_id', 'path', 'folder', 'file_name', 'title', 'year', 'show', 'season', 'episode', 'episode_title', 'duration', 'width', 'height', 'size', 'codecs', 'tags', 'modified', 'created'];
    return $list;
  }

  /* The columns a search result writes: the page's and first_seen, which
     only the library uses. */
  public function stored_columns() {
    return $object->concat($this->columns(), ['first_seen']);
  }

  public function values_of($record) {
    $list = [];
    foreach ($this->stored_columns() as $column) {
      $list[] = $record[$column];
    }
    return $list;
  }

  /* Writes one answer's changes in one transaction, against the videos
     the answer holds (the temporary table "seen") and the folders it
     speaks for. The rows replaced by a moved video's row go first, so
     that it can take their path. Answers 1 when anything changed. */
  public function store($added, $changed, $searched, $replaced) {
    $online = $this->online_ids();
    $back = $this->db->get_row('SELECT count(*) AS n FROM items WHERE present = 0 AND path IN (SELECT path FROM seen)');
    $gone_where = 'present = 1 AND location_id IN (SELECT value FROM json_each(?1)) AND location_id IN (SELECT value FROM json_each(?2)) AND path NOT IN (SELECT path FROM seen)';
    $gone = $this->db->get_row('SELECT count(*) AS n FROM items WHERE ' . $gone_where, [$online, $searched]);
    if ($added->length == 0 && $changed->length == 0 && $back['n'] == 0 && $gone['n'] == 0) {
      return 0;
    }
    $today = $date->get_date('yyyy-MM-dd HH:mm:ss', 0, 0, 0);
    $columns = $this->stored_columns();
    $marks = [];
    $sets = [];
    foreach ($columns as $column) {
      $marks[] = '?';
      $sets[] = $column . ' = ?';
    }
    $insert = 'INSERT INTO items (' . $object->strings->join($columns, ', ') . ', date_added, present) VALUES (' . $object->strings->join($marks, ', ') . ', ?, 1)';
    $update = 'UPDATE items SET ' . $object->strings->join($sets, ', ') . ', present = 1 WHERE id = ?';
    $this->begin_write();
    foreach ($replaced as $id) {
      $this->db->execute('DELETE FROM items WHERE id = ?', [$id]);
    }
    foreach ($added as $record) {
      $values = $this->values_of($record);
      $values[] = $today;
      $this->db->execute($insert, $values);
    }
    foreach ($changed as $record) {
      $values = $this->values_of($record);
      $values[] = $record['id'];
      $this->db->execute($update, $values);
    }
    $this->db->execute('UPDATE items SET present = 1 WHERE present = 0 AND path IN (SELECT path FROM seen)');
    $this->db->execute('UPDATE items SET present = 0 WHERE ' . $gone_where, [$online, $searched]);
    $this->end_write();
    return 1;
  }

  /* The record of a video of the library by its path, or 0: the page
     names videos by path only for what the library already holds. */
  public function record_by_path($path) {
    return $this->record_where('path = ? AND present = 1', $path);
  }

  public function record_by_id($id) {
    return $this->record_where('id = ?', $id);
  }

  /* The one item row that the condition (with one value) picks, or 0. */
  public function record_where($condition, $value) {
    if ($this->usable == 0) {
      return 0;
    }
    $row = $this->db->get_row('SELECT * FROM items WHERE ' . $condition, [$value]);
    if ($object->typeof($row) != 'array') {
      return 0;
    }
    return $row;
  }

  public function count_present() {
    if ($this->usable == 0) {
      return 0;
    }
    $row = $this->db->get_row('SELECT count(*) AS n FROM items WHERE present = 1');
    if ($object->typeof($row) != 'array') {
      return 0;
    }
    return $row['n'];
  }

  public function locations_for_page() {
    $counts = $object->create();
    if ($this->usable) {
      foreach ($this->db->get_rows('SELECT location_id, count(*) AS n FROM items WHERE present = 1 GROUP BY location_id') as $row) {
        $key = $object->to_string($row['location_id']);
        $counts[$key] = $row['n'];
      }
    }
    $list = [];
    foreach ($this->locations as $location) {
      $count = 0;
      $key = $object->to_string($location->id);
      if ($object->isset($counts[$key])) {
        $count = $counts[$key];
      }
      $list[] = $location->to_page($count);
    }
    return $list;
  }

  /* The fields of a video the page gets, in the order of each row of
     items_json. */
  public function page_fields() {
    return $object->concat(['id'], $object->concat($this->columns(), ['date_added', 'watched', 'position', 'played']));
  }

  /* The videos for the page as the JSON text of {"fields": [names],
     "rows": [[values in that order], ...]}: the page tells offline videos
     by their folder's state. The database writes the text itself, so ten
     thousand records never become script values, and rows without field
     names make half the text. */
  public function items_json() {
    if ($this->usable == 0) {
      return '{"fields":[],"rows":[]}';
    }
    /* The whole text comes from the database: a text of its own that is
       just "[]" (no videos) would reach the program as an empty list. */
    $fields = $this->page_fields();
    $row = $this->db->get_row('SELECT json_object(?1, json(?2), ?3, json_group_array(json_array(' . $object->strings->join($fields, ', ') . '))) AS list FROM (SELECT items.*, coalesce(s.watched, 0) AS watched, coalesce(s.position, 0) AS position, coalesce(s.updated, ?4) AS played FROM items LEFT JOIN item_state s ON s.item_id = items.id WHERE present = 1 ORDER BY items.id)', ['fields', $object->toJSON($fields), 'rows', '']);
    if ($object->typeof($row) != 'array') {
      return '{"fields":[],"rows":[]}';
    }
    return $row['list'];
  }

  /* The same records as script values, for the program's own use. */
  public function items_for_page() {
    if ($this->usable == 0) {
      $none = [];
      return $none;
    }
    return $this->db->get_rows('SELECT * FROM items WHERE present = 1 ORDER BY id');
  }
}
