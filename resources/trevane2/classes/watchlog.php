/* What was watched: one row per viewing session, and per video its
   resume position and watched mark. */
class WatchLog {
  public $db = 0;

  public function __construct($db) {
    $this->db = $db;
  }

  /* Version 3: sessions and the state of each video. */
  public function schema_steps() {
    $steps = [['version' => 3, 'statements' => ['CREATE TABLE watch_sessions (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, started TEXT NOT NULL, seconds INTEGER DEFAULT 0, finished INTEGER DEFAULT 0)', 'CREATE INDEX watch_sessions_started ON watch_sessions (started)', 'CREATE TABLE item_state (item_id INTEGER PRIMARY KEY, position INTEGER DEFAULT 0, watched INTEGER DEFAULT 0, updated TEXT)']]];
    return $steps;
  }

  public function record($item_id, $started, $seconds, $finished) {
    $this->db->execute('INSERT INTO watch_sessions (item_id, started, seconds, finished) VALUES (?, ?, ?, ?)', [$item_id, $started, $seconds, $finished]);
    if ($finished) {
      $this->db->execute('INSERT OR REPLACE INTO item_state (item_id, position, watched, updated) VALUES (?, 0, 1, ?)', [$item_id, $started]);
    }
  }

  /* The sessions whose start lies on a day (yyyy-MM-dd). */
  public function sessions_on($day) {
    return $this->db->get_rows('SELECT * FROM watch_sessions WHERE substr(started, 1, 10) = ? ORDER BY id', [$day]);
  }

  public function state_of($item_id) {
    return $this->db->get_row('SELECT position, watched FROM item_state WHERE item_id = ?', [$item_id]);
  }
}
