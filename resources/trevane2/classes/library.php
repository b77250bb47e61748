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
      return 'The library database (main.db) cannot be read: it is damaged or not a database. Your videos are shown, but nothing is saved.';
    }
    if ($this->state == 'read_only') {
      return 'The library database (main.db) cannot be written (read-only file or folder, or a full disk). Your videos are shown, but changes are not saved.';
    }
    return '';
  }
}

/* The collection: the watched folders, the videos found in them and the
   live search that keeps the two in step. What the library holds lives
   in memory as item records and is mirrored to main.db whenever the
   database can be written; a database that cannot be used leaves a
   library that works for this run only. */
class Library {
  public $db = 0;
  public $schema = 0;
  public $can_write = 0;
  public $locations = [];
  public $records = [];
  public $positions = 0;
  public $tell = 0;
  public $cleaner = 0;
  public $next_id = 1;
  public $searching = 0;
  public $found = 0;
  public $sizer = 0;

  public function __construct($db, $tell) {
    $this->db = $db;
    $this->tell = $tell;
    $this->cleaner = new TitleCleaner();
    $this->sizer = new Item(0);
    $this->positions = $object->create();
    $list = [];
    $this->locations = $list;
    $other = [];
    $this->records = $other;
  }

  /* Version 1: the watched folders and their videos. The meta table
     itself is made by the schema. */
  public function schema_steps() {
    $steps = [['version' => 1, 'statements' => ['CREATE TABLE locations (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, name TEXT, added TEXT)', 'CREATE TABLE items (id INTEGER PRIMARY KEY, location_id INTEGER NOT NULL, path TEXT NOT NULL UNIQUE, folder TEXT, file_name TEXT, title TEXT, year INTEGER DEFAULT 0, show TEXT, season INTEGER DEFAULT 0, episode INTEGER DEFAULT 0, episode_title TEXT, duration INTEGER DEFAULT 0, width INTEGER DEFAULT 0, height INTEGER DEFAULT 0, size TEXT, codecs TEXT, tags TEXT, modified TEXT, created TEXT, date_added TEXT, present INTEGER DEFAULT 1)', 'CREATE INDEX items_location ON items (location_id)']]];
    return $steps;
  }

  public function say($kind, $data) {
    $tell = $this->tell;
    $tell($kind, $data);
  }

  /* Opens the database, takes the schema steps of every module, and
     reads what the last run left. Answers the schema's problem text, or
     '' when all is well. */
  public function open($steps) {
    $this->schema = new Schema($this->db);
    $this->schema->add_steps($steps);
    $state = $this->schema->migrate();
    if ($state == 'ok') {
      $this->can_write = 1;
    }
    if ($state == 'ok' || $state == 'read_only') {
      $this->load();
    }
    return $this->schema->problem();
  }

  public function load() {
    foreach ($this->db->get_rows('SELECT * FROM locations ORDER BY id') as $row) {
      $this->locations[] = new Location($row);
    }
    foreach ($this->db->get_rows('SELECT * FROM items WHERE present = 1 ORDER BY id') as $row) {
      $this->remember($row);
    }
  }

  public function remember($record) {
    $this->positions[$record['path']] = $this->records->length;
    $this->records[] = $record;
    if ($record['id'] >= $this->next_id) {
      $this->next_id = $record['id'] + 1;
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

  /* Adds a watched folder; answers '' or why it was not added. */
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
    $record = ['id' => 0, 'path' => $path, 'name' => $name];
    if ($this->can_write) {
      $this->db->execute('INSERT INTO locations (path, name, added) VALUES (?, ?, ?)', [$path, $name, $date->get_date('default', 0, 0, 0)]);
      $row = $this->db->get_row('SELECT id FROM locations WHERE path = ?', [$path]);
      if ($object->typeof($row) != 'array') {
        return 'The folder could not be saved.';
      }
      $record['id'] = $row['id'];
    } else {
      $record['id'] = $this->locations->length + 1000;
    }
    $this->locations[] = new Location($record);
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
    if ($this->can_write) {
      $object->set_app_property('indexing_in_progress', true);
      $this->db->execute('BEGIN IMMEDIATE');
      $this->db->execute('DELETE FROM items WHERE location_id = ?', [$id]);
      $this->db->execute('DELETE FROM locations WHERE id = ?', [$id]);
      $this->db->execute('COMMIT');
      $object->set_app_property('indexing_in_progress', false);
    }
    $old = $this->records;
    $this->positions = $object->create();
    $fresh = [];
    $this->records = $fresh;
    foreach ($old as $record) {
      if ($record['location_id'] != $id) {
        $this->remember($record);
      }
    }
    return 1;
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

  /* The live search over every reachable folder. It hands over the
     whole list once gathered and after every change. */
  public function start_search() {
    $this->check_locations();
    $scopes = $this->scopes();
    $library = $this;
    $this->searching = 1;
    $this->say('status', ['phase' => 'indexing', 'found' => $this->records->length]);
    if ($scopes->length == 0) {
      $files->search->stop_search();
      $this->searching = 0;
      $this->say('status', ['phase' => 'ready', 'found' => $this->records->length]);
      return 0;
    }
    $files->search->new_search('kMDItemContentTypeTree == %@', ['public.movie'], $scopes, function($items) {
      $library->take($items);
    }, function($items) {
      $library->take($items);
    });
    return 1;
  }

  /* One answer of the live search: new videos are added, changed ones
     updated, and those gone from a reachable folder hidden (kept in the
     database, so their history survives a return). */
  public function take($results) {
    $s = $object->strings;
    $names = ['kMDItemPath', 'FSSize', 'FSContentChangeDate', 'FSCreationDate', 'DurationSeconds', 'PixelWidth', 'PixelHeight', 'Codecs', 'Title', 'Genre'];
    $this->check_locations();
    $seen = $object->create();
    $added = [];
    $changed = [];
    $count = 0;
    foreach ($results as $result) {
      $values = $result->get_values($names);
      $path = $values['kMDItemPath'];
      $location = $this->location_for($path);
      if ($object->typeof($location) == 'array') {
        if ($location->excludes($path) == 0) {
          $count++;
          $seen[$path] = 1;
          if (($count % 250) == 0) {
            $this->say('status', ['phase' => 'indexing', 'found' => $count]);
          }
          $is_known = $object->isset($this->positions[$path]);
          $stored = 0;
          if ($is_known) {
            $stored = $this->records[$this->positions[$path]];
          }
          $size = $this->sizer->size_of($values);
          $modified = '';
          if ($object->isset($values['kMDItemFSContentChangeDate'])) {
            $modified = $object->to_string($values['kMDItemFSContentChangeDate']);
          }
          if ($is_known == 0) {
            $item = new Item(0);
            $added[] = $this->with_tags($item->from_index($values, $location->id, $location->path, $this->cleaner)->record, $values);
          } else if ($size != $stored['size'] || $modified != $stored['modified']) {
            $item = new Item(0);
            $record = $this->with_tags($item->from_index($values, $location->id, $location->path, $this->cleaner)->record, $values);
            $record['id'] = $stored['id'];
            $record['date_added'] = $stored['date_added'];
            $changed[] = $record;
          }
        }
      }
    }
    $gone = [];
    foreach ($this->records as $record) {
      if ($object->isset($seen[$record['path']]) == 0) {
        $location = $this->location_by_id($record['location_id']);
        if ($object->typeof($location) == 'array') {
          if ($location->online) {
            $gone[] = $record;
          }
        }
      }
    }
    $this->found = $count;
    $this->store($added, $changed, $gone);
    $this->searching = 0;
    $this->say('locations', $this->locations_for_page());
    $this->say('items', $this->items_for_page());
    $this->say('status', ['phase' => 'ready', 'found' => $this->records->length]);
    return $count;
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

  public function values_of($record) {
    $list = [];
    foreach ($this->columns() as $column) {
      $list[] = $record[$column];
    }
    return $list;
  }

  /* Writes one answer's changes in one transaction. While it runs the
     application asks before quitting: a cut here would lose the batch. */
  public function store($added, $changed, $gone) {
    $today = $date->get_date('yyyy-MM-dd HH:mm:ss', 0, 0, 0);
    if ($added->length == 0 && $changed->length == 0 && $gone->length == 0) {
      return 0;
    }
    if ($this->can_write) {
      $object->set_app_property('indexing_in_progress', true);
      $columns = $this->columns();
      $marks = [];
      $sets = [];
      foreach ($columns as $column) {
        $marks[] = '?';
        $sets[] = $column . ' = ?';
      }
      $insert = 'INSERT OR REPLACE INTO items (' . $object->strings->join($columns, ', ') . ', date_added, present) VALUES (' . $object->strings->join($marks, ', ') . ', ?, 1)';
      $update = 'UPDATE items SET ' . $object->strings->join($sets, ', ') . ', present = 1 WHERE id = ?';
      $this->db->execute('BEGIN IMMEDIATE');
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
      foreach ($gone as $record) {
        $this->db->execute('UPDATE items SET present = 0 WHERE id = ?', [$record['id']]);
      }
      $this->db->execute('COMMIT');
      $object->set_app_property('indexing_in_progress', false);
      $this->reload();
      return 1;
    }
    /* Without a usable database the library lives in memory. */
    $old = $this->records;
    $this->positions = $object->create();
    $fresh = [];
    $this->records = $fresh;
    $gone_paths = $object->create();
    foreach ($gone as $record) {
      $gone_paths[$record['path']] = 1;
    }
    $changed_paths = $object->create();
    foreach ($changed as $record) {
      $changed_paths[$record['path']] = $record;
    }
    foreach ($old as $record) {
      if ($object->isset($gone_paths[$record['path']]) == 0) {
        if ($object->isset($changed_paths[$record['path']])) {
          $this->remember($changed_paths[$record['path']]);
        } else {
          $this->remember($record);
        }
      }
    }
    foreach ($added as $record) {
      $record['id'] = $this->next_id;
      $record['date_added'] = $today;
      $record['present'] = 1;
      $this->remember($record);
    }
    return 1;
  }

  public function reload() {
    $this->positions = $object->create();
    $fresh = [];
    $this->records = $fresh;
    foreach ($this->db->get_rows('SELECT * FROM items WHERE present = 1 ORDER BY id') as $row) {
      $this->remember($row);
    }
  }

  /* The record of a video of the library by its path, or 0: the page
     names videos by path only for what the library already holds. */
  public function record_by_path($path) {
    if ($object->isset($this->positions[$path])) {
      return $this->records[$this->positions[$path]];
    }
    return 0;
  }

  public function record_by_id($id) {
    foreach ($this->records as $record) {
      if ($record['id'] == $id) {
        return $record;
      }
    }
    return 0;
  }

  public function count_in($location_id) {
    $n = 0;
    foreach ($this->records as $record) {
      if ($record['location_id'] == $location_id) {
        $n++;
      }
    }
    return $n;
  }

  public function locations_for_page() {
    $list = [];
    foreach ($this->locations as $location) {
      $list[] = $location->to_page($this->count_in($location->id));
    }
    return $list;
  }

  /* The item records as they are: the page tells offline videos by
     their folder's state. */
  public function items_for_page() {
    return $this->records;
  }
}
