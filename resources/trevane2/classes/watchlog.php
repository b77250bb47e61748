/* What was watched: one row per viewing session, and per video its
   resume position and watched mark. A session is written as it goes (the
   page reports at least every 10 s), so a killed application loses at
   most the last report. Sessions are read in the order they were
   written (their id), never by their clock time, which can go back. */
class WatchLog {
  public $db = 0;
  public $lead_in = 120;

  public function __construct($db) {
    $this->db = $db;
  }

  /* Version 3: sessions and the state of each video. Version 5: where a
     session stopped and when it was last written, and an index to list a
     video's sessions. */
  public function schema_steps() {
    $steps = [['version' => 3, 'statements' => ['CREATE TABLE watch_sessions (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, started TEXT NOT NULL, seconds INTEGER DEFAULT 0, finished INTEGER DEFAULT 0)', 'CREATE INDEX watch_sessions_started ON watch_sessions (started)', 'CREATE TABLE item_state (item_id INTEGER PRIMARY KEY, position INTEGER DEFAULT 0, watched INTEGER DEFAULT 0, updated TEXT)']], ['version' => 5, 'statements' => ['ALTER TABLE watch_sessions ADD COLUMN stopped_at INTEGER DEFAULT 0', 'ALTER TABLE watch_sessions ADD COLUMN updated TEXT', 'CREATE INDEX watch_sessions_item ON watch_sessions (item_id)']]];
    return $steps;
  }

  /* A number from the page: negative, missing or unreadable values are 0. */
  public function seconds_of($value) {
    $n = $object->to_number($value);
    if (($n > 0) == 0) {
      return 0;
    }
    return $math->floor($n);
  }

  /* What a stop at a position means: finished (the end, or 90% of a
     known duration) clears the resume point; otherwise a resume point is
     kept only from 2 minutes in and before the last 10%. */
  public function rule($position, $duration, $ended) {
    $position = $this->seconds_of($position);
    $duration = $this->seconds_of($duration);
    $finished = 0;
    if ($ended) {
      $finished = 1;
    } else if ($duration > 0) {
      if ((10 * $position) >= (9 * $duration)) {
        $finished = 1;
      }
    }
    $kept = $position;
    if ($finished || ($position < $this->lead_in)) {
      $kept = 0;
    }
    return ['position' => $kept, 'finished' => $finished];
  }

  /* The local time of day, from the database: the date service gives
     days only (its clock part is always 00:00:00). */
  public function now() {
    $row = $this->db->get_row('SELECT datetime(?, ?) AS now', ['now', 'localtime']);
    if ($object->typeof($row) != 'array') {
      return '';
    }
    return $row['now'];
  }

  /* A new session of a video; answers its id. */
  public function start($item_id, $started) {
    $this->db->execute('INSERT INTO watch_sessions (item_id, started, seconds, finished, stopped_at, updated) VALUES (?, ?, 0, 0, 0, ?)', [$item_id, $started, $started]);
    $row = $this->db->get_row('SELECT max(id) AS id FROM watch_sessions WHERE item_id = ?', [$item_id]);
    if ($object->typeof($row) != 'array') {
      return 0;
    }
    return $row['id'];
  }

  /* A report of a session: where it is, how long the video is, how many
     seconds were watched so far, whether it reached the end. The
     session keeps its largest count and stays finished once it was; the
     video gets its resume point or its watched mark. Answers the
     video's state. */
  public function report($session_id, $item_id, $position, $duration, $seconds, $ended, $now) {
    $rule = $this->rule($position, $duration, $ended);
    $watched_seconds = $this->seconds_of($seconds);
    $this->db->execute('UPDATE watch_sessions SET seconds = max(seconds, ?), finished = max(finished, ?), stopped_at = ?, updated = ? WHERE id = ? AND item_id = ?', [$watched_seconds, $rule['finished'], $this->seconds_of($position), $now, $session_id, $item_id]);
    $this->db->execute('INSERT INTO item_state (item_id, position, watched, updated) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (item_id) DO UPDATE SET position = ?2, watched = max(watched, ?3), updated = ?4', [$item_id, $rule['position'], $rule['finished'], $now]);
    return $this->state_of($item_id);
  }

  /* Watched or not, by hand: either way the resume point goes. */
  public function mark($item_id, $watched, $now) {
    $this->db->execute('INSERT INTO item_state (item_id, position, watched, updated) VALUES (?1, 0, ?2, ?3) ON CONFLICT (item_id) DO UPDATE SET position = 0, watched = ?2, updated = ?3', [$item_id, $watched, $now]);
    return $this->state_of($item_id);
  }

  /* Watched or not for many videos at once (a season, a folder, a
     selection), in one statement whatever their number: ids is a list
     from the page, and only the ids of videos in the library count (any
     other value matches none). Answers the JSON text of the list of
     their states, written by the database. */
  public function mark_many($ids, $watched, $now) {
    $list = $object->toJSON($ids);
    $chosen = 'SELECT i.id FROM items i WHERE i.id IN (SELECT CAST(value AS INTEGER) FROM json_each(?1) WHERE type IN (?2, ?3))';
    $this->db->execute('INSERT INTO item_state (item_id, position, watched, updated) SELECT id, 0, ?4, ?5 FROM (' . $chosen . ') WHERE true ON CONFLICT (item_id) DO UPDATE SET position = 0, watched = ?4, updated = ?5', [$list, 'integer', 'text', $watched, $now]);
    $row = $this->db->get_row('SELECT count(*) AS n, json_group_array(json_object(?4, s.item_id, ?5, s.position, ?6, s.watched)) AS list FROM item_state s WHERE s.item_id IN (' . $chosen . ')', [$list, 'integer', 'text', 'id', 'position', 'watched']);
    /* The data library reads a text of just "[]" as an empty list. */
    if ($object->typeof($row) != 'array') {
      return '[]';
    }
    if ($row['n'] == 0) {
      return '[]';
    }
    return $row['list'];
  }

  /* Kept for callers that write a whole session at once. */
  public function record($item_id, $started, $seconds, $finished) {
    $session = $this->start($item_id, $started);
    $this->db->execute('UPDATE watch_sessions SET seconds = ?, finished = ? WHERE id = ?', [$this->seconds_of($seconds), $finished, $session]);
    if ($finished) {
      $this->mark($item_id, 1, $started);
    }
  }

  /* The sessions whose start lies on a day (yyyy-MM-dd). */
  public function sessions_on($day) {
    return $this->db->get_rows('SELECT * FROM watch_sessions WHERE substr(started, 1, 10) = ? ORDER BY id', [$day]);
  }

  public function state_of($item_id) {
    $row = $this->db->get_row('SELECT position, watched FROM item_state WHERE item_id = ?', [$item_id]);
    if ($object->typeof($row) != 'array') {
      return ['id' => $item_id, 'position' => 0, 'watched' => 0];
    }
    return ['id' => $item_id, 'position' => $row['position'], 'watched' => $row['watched']];
  }

  /* The sessions started in a month (yyyy-MM) with their video's names,
     as the JSON text of {"fields": [...], "rows": [...]}, written by the
     database. */
  public function month_json($month) {
    return $this->sessions_json('substr(w.started, 1, 7) = ?5', $month);
  }

  /* Every session of one video, oldest first. */
  public function history_json($item_id) {
    return $this->sessions_json('w.item_id = ?5', $item_id);
  }

  /* The whole text comes from the database: a text of its own that is
     just "[]" (a month without viewings) would reach the program as an
     empty list. where names the value ?5. */
  public function sessions_json($where, $value) {
    $fields = ['id', 'item_id', 'started', 'seconds', 'finished', 'title', 'show', 'season', 'episode'];
    $row = $this->db->get_row('SELECT json_object(?1, json(?2), ?3, json_group_array(json_array(id, item_id, started, seconds, finished, title, show, season, episode))) AS list FROM (SELECT w.id, w.item_id, w.started, w.seconds, w.finished, coalesce(i.title, i.file_name, ?4) AS title, coalesce(i.show, ?4) AS show, coalesce(i.season, 0) AS season, coalesce(i.episode, 0) AS episode FROM watch_sessions w LEFT JOIN items i ON i.id = w.item_id WHERE ' . $where . ' ORDER BY w.id)', ['fields', $object->toJSON($fields), 'rows', '', $value]);
    if ($object->typeof($row) != 'array') {
      return '{"fields":' . $object->toJSON($fields) . ',"rows":[]}';
    }
    return $row['list'];
  }

}
