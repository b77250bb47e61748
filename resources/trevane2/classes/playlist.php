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

  public function remove($playlist_id) {
    $this->db->execute('DELETE FROM playlist_entries WHERE playlist_id = ?', [$playlist_id]);
    $this->db->execute('DELETE FROM playlists WHERE id = ?', [$playlist_id]);
  }
}
