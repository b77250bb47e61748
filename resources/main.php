/* The page channel: the window's one page, and the one protocol between
   it and the program. The page posts {kind, ...fields} objects to
   "mainMessageHandler"; each kind names the fields it must carry, and a
   message of an unknown kind or without one of its fields is logged and
   has no effect. The program answers through app.receive_messages with
   {kind, data}. docs/application.md lists every kind. */
class PageChannel {
  public $web = 0;
  public $handlers = 0;
  public $fields = 0;

  public function __construct() {
    $this->handlers = $object->create();
    $this->fields = ['ready' => [], 'add_location' => [], 'remove_location' => ['id'], 'check_locations' => [], 'reveal' => ['id'], 'thumb' => ['path'], 'shown' => ['count'], 'play' => ['id'], 'progress' => ['id', 'position', 'duration', 'seconds'], 'stop' => ['id', 'position', 'duration', 'seconds', 'ended'], 'mark' => ['ids', 'watched'], 'calendar' => ['month'], 'history' => ['id'], 'subtitles' => ['id'], 'templates' => [], 'add_template' => [], 'export' => ['what', 'template']];
    $this->fields['now_playing'] = ['state', 'id', 'position', 'duration', 'volume'];
    $this->fields['remote_settings'] = ['enabled', 'port'];
    $this->fields['remote_revoke'] = ['id'];
    $this->fields['remote_code'] = [];
    $this->fields['playlists'] = [];
    $this->fields['playlist'] = ['id'];
    $this->fields['playlist_create'] = ['name', 'ids'];
    $this->fields['playlist_rename'] = ['id', 'name'];
    $this->fields['playlist_delete'] = ['id'];
    $this->fields['playlist_add'] = ['id', 'ids'];
    $this->fields['playlist_remove'] = ['id', 'entry'];
    $this->fields['playlist_move'] = ['id', 'entry', 'to'];
    $this->fields['playlist_play'] = ['id', 'shuffle'];
    $this->fields['playlist_import'] = [];
    $this->fields['playlist_export'] = ['id'];
    $this->fields['queue'] = ['ids', 'at'];
  }

  /* Puts the page in a box that fills the window. */
  public function open() {
    $channel = $this;
    $layout = $object->get_layout();
    $page_box = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'set_height' => 100, 'height_type' => 1]);
    $this->web = $page_box->assign_web_view(0);
    $this->web->init_messages(function($message) {
      $channel->receive($message);
    });
    $this->web->load_file('main');
  }

  public function on($kind, $handler) {
    $this->handlers[$kind] = $handler;
  }

  /* Whether a page message may be acted on; logs why not. */
  public function accepts($message) {
    if ($object->typeof($message) != 'array') {
      $object->log('page message ignored: not an object');
      return 0;
    }
    $kind = $message['kind'];
    if ($object->isset($kind) == 0) {
      $object->log('page message ignored: no kind');
      return 0;
    }
    $kind = $object->to_string($kind);
    if ($object->isset($this->fields[$kind]) == 0) {
      $object->log('page message ignored: unknown kind ' . $kind);
      return 0;
    }
    foreach ($this->fields[$kind] as $field) {
      if ($object->isset($message[$field]) == 0) {
        $object->log('page message ignored: ' . $kind . ' without ' . $field);
        return 0;
      }
    }
    return 1;
  }

  public function receive($message) {
    if ($this->accepts($message)) {
      $kind = $message['kind'];
      if ($object->isset($this->handlers[$kind])) {
        $handler = $this->handlers[$kind];
        $handler($message);
      }
    }
  }

  public function tell($kind, $data) {
    $object->send_result($object->toJSON(['kind' => $kind, 'data' => $data]));
  }

  /* The same with data that is JSON text already (the library's list of
     videos, written by the database). Kinds are plain words of the
     program's own. */
  public function tell_json($kind, $json) {
    $object->send_result('{"kind":"' . $kind . '","data":' . $json . '}');
  }
}

/* The remote control: phones and other programs drive the player over the
   WebSocket server. docs/remote.md describes the protocol. A peer must pair
   before anything else: the settings sheet shows a 6-digit code, the peer
   sends it and gets a token of its own, which it sends instead on later
   visits. Tokens are kept only as their SHA-256 digests, and neither codes
   nor tokens are ever logged. Settings live in meta rows; paired peers in
   the remote_peers table (schema step 9). */
class RemoteControl {
  public $db = 0;
  public $library = 0;
  public $tell = 0;
  public $play = 0;
  public $connections = 0;
  public $code = '';
  public $port = 8765;
  public $enabled = 0;
  public $state = 'starting';
  public $queue = [];
  public $queue_at = -1;
  public $now = 0;
  public $protocol = 1;
  public $max_tries = 5;
  public $code_failures = 0;
  public $max_code_failures = 20;
  public $page_limit = 100;
  public $shown = 0;
  public $generation = 0;

  /* $tell(kind, data) talks to the page; $play(data) to its player. */
  public function __construct($db, $library, $tell, $play) {
    $this->db = $db;
    $this->library = $library;
    $this->tell = $tell;
    $this->play = $play;
    $this->connections = $object->create();
    $this->now = ['type' => 'now_playing', 'state' => 'stopped'];
  }

  public function schema_steps() {
    $steps = [['version' => 9, 'statements' => ['CREATE TABLE remote_peers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE, paired TEXT, seen TEXT)']]];
    return $steps;
  }

  /* A port the user may choose: a whole number from 1024 to 65535 (lower
     ones need privileges), or 0. */
  public function port_of($value) {
    $text = $object->strings->trim($object->to_string($value));
    if ($object->strings->is_numeric($text) == 0) {
      return 0;
    }
    if ($object->strings->strlen($text) > 5) {
      return 0;
    }
    $port = $object->to_number($text);
    if (($port < 1024) || ($port > 65535)) {
      return 0;
    }
    return $port;
  }

  /* Reads the settings and starts listening: on every interface when the
     remote control is on, on this computer only when it is off (the
     server can be moved but not stopped, and local programs still need
     the pairing code). */
  public function open() {
    $this->enabled = 0;
    if ($this->library->meta_value('remote_enabled') == '1') {
      $this->enabled = 1;
    }
    $stored = $this->port_of($this->library->meta_value('remote_port'));
    if ($stored > 0) {
      $this->port = $stored;
    }
    $this->code = $this->new_code();
    $this->listen();
  }

  public function new_code() {
    $code = '';
    $i = 0;
    while ($i < 6) {
      $code = $code . $math->random_int(10);
      $i = $i + 1;
    }
    return $code;
  }

  /* 64 hexadecimal digits: 256 random bits. */
  public function new_token() {
    $digits = '0123456789abcdef';
    $token = '';
    $i = 0;
    while ($i < 64) {
      $token = $token . $object->strings->substr($digits, $math->random_int(16), 1);
      $i = $i + 1;
    }
    return $token;
  }

  public function host() {
    if ($this->enabled) {
      return '0.0.0.0';
    }
    return '127.0.0.1';
  }

  /* Each start counts: what the callback of a server replaced since
     says is not about the one that listens now. */
  public function listen() {
    $remote = $this;
    $this->state = 'starting';
    $this->generation = $this->generation + 1;
    $mine = $this->generation;
    /* The page hears "starting" before the server can answer: told after,
       the view of "starting" (read before a database query lets other
       chains run) could reach the page after the callback's "listening",
       and the sheet then said "starting" for good. */
    $this->tell_page();
    $object->set_ws_server($this->host(), $this->port, function($up) {
      if ($mine == $remote->generation) {
        if ($up == 1) {
          $remote->state = 'listening';
        } else if ($remote->state == 'starting') {
          $remote->state = 'failed';
        } else {
          $remote->state = 'stopped';
        }
        $remote->tell_page();
      }
    });
  }

  /* The settings sheet's view: the state, where to connect, the code and
     the paired peers (never their tokens). */
  public function settings() {
    $addresses = [];
    if ($this->enabled) {
      foreach ($object->local_addresses() as $address) {
        $addresses[] = 'ws://' . $address . ':' . $this->port . '/';
      }
    } else {
      $addresses[] = 'ws://127.0.0.1:' . $this->port . '/';
    }
    $peers = $this->db->get_rows('SELECT id, name, paired, seen FROM remote_peers ORDER BY id');
    $locked = 0;
    if ($this->code_failures >= $this->max_code_failures) {
      $locked = 1;
    }
    return ['enabled' => $this->enabled, 'port' => $this->port, 'state' => $this->state, 'addresses' => $addresses, 'code' => $this->code, 'locked' => $locked, 'peers' => $peers];
  }

  /* Once the page has loaded; it asks for everything when it does. */
  public function tell_page() {
    if ($this->shown == 0) {
      return 0;
    }
    $tell = $this->tell;
    $tell('remote', $this->settings());
  }

  /* The settings sheet's change: on or off, and the port. A port that is
     not allowed is refused with a notice and changes nothing. */
  public function configure($enabled, $port) {
    $tell = $this->tell;
    $chosen = $this->port_of($port);
    if ($chosen == 0) {
      $tell('notice', ['text' => 'The port must be a whole number from 1024 to 65535.']);
      $this->tell_page();
      return 0;
    }
    $on = 0;
    if ($object->to_number($enabled) == 1) {
      $on = 1;
    }
    $this->library->set_meta('remote_enabled', $object->to_string($on));
    $this->library->set_meta('remote_port', $object->to_string($chosen));
    /* A port that could not be taken is tried again. */
    if (($on != $this->enabled) || ($chosen != $this->port) || ($this->state == 'failed')) {
      $this->enabled = $on;
      $this->port = $chosen;
      $this->listen();
    } else {
      $this->tell_page();
    }
    return 1;
  }

  /* The user asked for a new code: pairing by code works again after
     too many wrong ones. */
  public function renew_code() {
    $this->code = $this->new_code();
    $this->code_failures = 0;
    $this->tell_page();
  }

  /* A paired peer is forgotten: its token opens nothing any more, and
     its open connections are closed. */
  public function revoke($id) {
    $id = $object->to_number($id);
    if (($id > 0) == 0) {
      return 0;
    }
    $this->db->execute('DELETE FROM remote_peers WHERE id = ?', [$id]);
    foreach ($object->keys($this->connections) as $key) {
      $peer = $this->connections[$key];
      if ($peer['peer'] == $id) {
        $peer['paired'] = 0;
        $peer['connection']->send(['type' => 'revoked']);
        $peer['connection']->close();
      }
    }
    $this->tell_page();
  }

  public function __add_ws_connection($connection) {
    $remote = $this;
    /* Drawn at random, not counted: peers that connect together are
       announced in chains that interleave between steps, and a counter
       that two of them read before either wrote it back gave both the same
       key, so that one connection's messages were taken as the other's
       (paired included). */
    $key = $math->random_int(1000000000) . '-' . $math->random_int(1000000000);
    while ($object->isset($this->connections[$key])) {
      $key = $math->random_int(1000000000) . '-' . $math->random_int(1000000000);
    }
    $this->connections[$key] = ['connection' => $connection, 'paired' => 0, 'tries' => 0, 'peer' => 0];
    $connection->add_response_callback(function($message) {
      $remote->receive($key, $message);
    });
    $connection->add_remove_callback(function() {
      delete $remote->connections[$key];
    });
    $connection->send(['type' => 'hello', 'protocol' => $this->protocol, 'paired' => 0]);
  }

  public function fail($peer, $text, $request) {
    $peer['connection']->send(['error' => $text, 'request' => $request]);
    return 0;
  }

  /* One message of a peer. Before pairing only "pair" and "hello" are
     heard; anything else closes the connection. */
  public function receive($key, $message) {
    if ($object->isset($this->connections[$key]) == 0) {
      return 0;
    }
    $peer = $this->connections[$key];
    if ($object->typeof($message) != 'array') {
      return $this->fail($peer, 'a message is a JSON object', $message);
    }
    /* Reading a field that is missing adds it: errors echo the message
       as it came. */
    $request = $object->fromJSON($object->toJSON($message));
    $type = $object->to_string($message['type']);
    if ($type == 'hello') {
      $peer['connection']->send(['type' => 'hello', 'protocol' => $this->protocol, 'paired' => $peer['paired']]);
      return 1;
    }
    if ($type == 'pair') {
      return $this->pair($peer, $message, $request);
    }
    if ($peer['paired'] == 0) {
      $this->fail($peer, 'not paired', $request);
      $peer['connection']->close();
      return 0;
    }
    return $this->command($peer, $type, $message, $request);
  }

  /* Pairing by the code on the screen (which then changes) or by a token
     issued before. Wrong attempts are counted; the fifth closes. */
  public function pair($peer, $message, $request) {
    $s = $object->strings;
    if ($peer['paired'] == 1) {
      return $this->fail($peer, 'already paired', $request);
    }
    if ($object->isset($message['token'])) {
      $hash = $s->sha256($object->to_string($message['token']));
      $row = $this->db->get_row('SELECT id, name FROM remote_peers WHERE token_hash = ?', [$hash]);
      if ($object->typeof($row) == 'array') {
        $this->db->execute('UPDATE remote_peers SET seen = ? WHERE id = ?', [$date->get_date('default', 0, 0, 0), $row['id']]);
        return $this->paired($peer, $row['id'], '');
      }
      return $this->wrong($peer, 'unknown token');
    }
    if ($object->isset($message['code'])) {
      /* Guesses from many connections together are limited too: after
         max_code_failures wrong codes none is taken until the user asks
         for a new one. */
      if ($this->code_failures >= $this->max_code_failures) {
        return $this->wrong($peer, 'pairing is locked: ask for a new code on the screen');
      }
      if ($object->to_string($message['code']) == $this->code) {
        $name = $s->trim($object->to_string($message['name']));
        if ($name == '') {
          $name = 'Remote';
        }
        $name = $s->substr($name, 0, 60);
        $token = $this->new_token();
        $today = $date->get_date('default', 0, 0, 0);
        $this->db->execute('INSERT INTO remote_peers (name, token_hash, paired, seen) VALUES (?, ?, ?, ?)', [$name, $s->sha256($token), $today, $today]);
        $this->code = $this->new_code();
        $this->code_failures = 0;
        $this->paired($peer, $this->db->last_insert_id(), $token);
        $this->tell_page();
        return 1;
      }
      $this->code_failures = $this->code_failures + 1;
      if ($this->code_failures == $this->max_code_failures) {
        $this->tell_page();
      }
      return $this->wrong($peer, 'wrong code');
    }
    return $this->fail($peer, 'pair needs a code or a token', $request);
  }

  public function wrong($peer, $text) {
    $peer['tries'] = $peer['tries'] + 1;
    $left = $this->max_tries - $peer['tries'];
    /* The request is not echoed: it holds the guess. */
    $peer['connection']->send(['error' => $text, 'request' => ['type' => 'pair'], 'tries_left' => $left]);
    if ($left <= 0) {
      $peer['connection']->close();
    }
    return 0;
  }

  public function paired($peer, $id, $token) {
    $peer['paired'] = 1;
    $peer['peer'] = $id;
    $answer = ['type' => 'paired', 'peer' => $id];
    if ($token != '') {
      $answer['token'] = $token;
    }
    $peer['connection']->send($answer);
    $peer['connection']->send($this->now);
    return 1;
  }

  /* offset and limit of a list request: whole numbers, the limit at most
     page_limit; 0 and an error when they are not. */
  public function page_of($peer, $message, $request) {
    $offset = 0;
    $limit = 50;
    if ($object->isset($message['offset'])) {
      $offset = $object->to_number($message['offset']);
    }
    if ($object->isset($message['limit'])) {
      $limit = $object->to_number($message['limit']);
    }
    $whole = ($math->floor($offset) == $offset) && ($math->floor($limit) == $limit);
    if (($whole == 0) || ($offset < 0) || ($limit < 1) || ($limit > $this->page_limit)) {
      $this->fail($peer, 'offset must be 0 or more and limit from 1 to ' . $this->page_limit, $request);
      return 0;
    }
    return ['offset' => $offset, 'limit' => $limit];
  }

  /* A number field of a message, or 0 with typeof "undefined" when it is
     missing or is not a number. */
  public function number_in($message, $field) {
    $none = $nothing;
    if ($object->isset($message[$field]) == 0) {
      return $none;
    }
    $value = $message[$field];
    if ($object->typeof($value) != 'number') {
      return $none;
    }
    $n = $object->to_number($value);
    if ($object->to_string($n) != $object->strings->trim($object->to_string($value))) {
      return $none;
    }
    return $n;
  }

  public function command($peer, $type, $message, $request) {
    if (($type == 'library') && ($object->isset($message['show']) || $object->isset($message['query']))) {
      return $this->library_filtered($peer, $message, $request);
    }
    if (($type == 'library') || ($type == 'shows') || ($type == 'playlists')) {
      $page = $this->page_of($peer, $message, $request);
      if ($object->typeof($page) != 'array') {
        return 0;
      }
      $peer['connection']->send($this->listing($type, $page));
      return 1;
    }
    if ($type == 'play') {
      return $this->play_command($peer, $message, $request);
    }
    if (($type == 'pause') || ($type == 'resume') || ($type == 'stop')) {
      return $this->player($peer, ['action' => $type], $request);
    }
    if ($type == 'seek') {
      $position = $this->number_in($message, 'position');
      if (($object->typeof($position) != 'number') || ($position < 0)) {
        return $this->fail($peer, 'seek needs a position in seconds', $request);
      }
      return $this->player($peer, ['action' => 'seek', 'position' => $position], $request);
    }
    if ($type == 'volume') {
      $level = $this->number_in($message, 'level');
      if ($object->typeof($level) != 'number') {
        return $this->fail($peer, 'volume needs a level from 0 to 1', $request);
      }
      if (($level < 0) || ($level > 1)) {
        return $this->fail($peer, 'volume needs a level from 0 to 1', $request);
      }
      return $this->player($peer, ['action' => 'volume', 'level' => $level], $request);
    }
    if (($type == 'next') || ($type == 'previous')) {
      $step = 1;
      if ($type == 'previous') {
        $step = -1;
      }
      $at = $this->queue_at + $step;
      if (($at < 0) || ($at >= $this->queue->length)) {
        return $this->fail($peer, 'nothing ' . $type . ' in the queue', $request);
      }
      $this->queue_at = $at;
      return $this->player($peer, ['action' => 'queue', 'ids' => $this->queue, 'at' => $at], $request);
    }
    if ($type == 'now_playing') {
      $peer['connection']->send($this->now);
      return 1;
    }
    return $this->fail($peer, 'unknown command', $request);
  }

  /* A page of the library narrowed down: "show" keeps one show's
     episodes (in season and episode order), "query" the videos whose
     title, show or episode title contains it (ASCII letters in either
     case). The answer names them as the request did. */
  public function library_filtered($peer, $message, $request) {
    $page = $this->page_of($peer, $message, $request);
    if ($object->typeof($page) != 'array') {
      return 0;
    }
    $show = '';
    $query = '';
    if ($object->isset($message['show'])) {
      $show = $message['show'];
    }
    if ($object->isset($message['query'])) {
      $query = $message['query'];
    }
    if (($object->typeof($show) != 'number') || ($object->typeof($query) != 'number')) {
      return $this->fail($peer, 'show and query are texts', $request);
    }
    $show = $object->to_string($show);
    $query = $object->to_string($query);
    $where = ' FROM items WHERE present = 1 AND (?3 = ?5 OR show = ?3) AND (?4 = ?5 OR instr(lower(title || ?6 || coalesce(show, ?5) || ?6 || coalesce(episode_title, ?5)), lower(?4)) > 0)';
    $values = [$page['limit'], $page['offset'], $show, $query, '', ' '];
    $rows = $this->db->get_rows('SELECT id, title, year, show, season, episode, episode_title, duration' . $where . ' ORDER BY CASE WHEN ?3 = ?5 THEN 0 ELSE season END, CASE WHEN ?3 = ?5 THEN 0 ELSE episode END, title COLLATE NOCASE, id LIMIT ?1 OFFSET ?2', $values);
    $count = $this->db->get_row('SELECT count(*) AS n' . $where . ' AND ?1 = ?1 AND ?2 = ?2', $values);
    $answer = ['type' => 'library', 'offset' => $page['offset'], 'total' => $count['n'], 'items' => $rows];
    if ($object->isset($message['show'])) {
      $answer['show'] = $show;
    }
    if ($object->isset($message['query'])) {
      $answer['query'] = $query;
    }
    $peer['connection']->send($answer);
    return 1;
  }

  /* One page of the library, its shows or its playlists, from SQL. */
  public function listing($type, $page) {
    $rows = [];
    $total = 0;
    $values = [$page['limit'], $page['offset']];
    if ($type == 'library') {
      $rows = $this->db->get_rows('SELECT id, title, year, show, season, episode, episode_title, duration FROM items WHERE present = 1 ORDER BY title COLLATE NOCASE, id LIMIT ? OFFSET ?', $values);
      $count = $this->db->get_row('SELECT count(*) AS n FROM items WHERE present = 1');
      $total = $count['n'];
    } else if ($type == 'shows') {
      $rows = $this->db->get_rows('SELECT show, count(*) AS episodes, count(DISTINCT season) AS seasons FROM items WHERE present = 1 AND coalesce(show, ?3) != ?3 GROUP BY show ORDER BY show COLLATE NOCASE LIMIT ?1 OFFSET ?2', [$page['limit'], $page['offset'], '']);
      $count = $this->db->get_row('SELECT count(DISTINCT show) AS n FROM items WHERE present = 1 AND coalesce(show, ?) != ?', ['', '']);
      $total = $count['n'];
    } else {
      $rows = $this->db->get_rows('SELECT p.id, p.name, count(e.id) AS entries FROM playlists p LEFT JOIN playlist_entries e ON e.playlist_id = p.id GROUP BY p.id ORDER BY p.name COLLATE NOCASE, p.id LIMIT ? OFFSET ?', $values);
      $count = $this->db->get_row('SELECT count(*) AS n FROM playlists');
      $total = $count['n'];
    }
    return ['type' => $type, 'offset' => $page['offset'], 'total' => $total, 'items' => $rows];
  }

  /* Plays a video ({"id"}) or a playlist's videos in order ({"playlist"}):
     they become the queue that next and previous step through. */
  public function play_command($peer, $message, $request) {
    if ($object->isset($message['id'])) {
      $row = $this->db->get_row('SELECT id FROM items WHERE id = ? AND present = 1', [$object->to_number($message['id'])]);
      if ($object->typeof($row) != 'array') {
        return $this->fail($peer, 'no such video', $request);
      }
      $this->queue = [$row['id']];
    } else if ($object->isset($message['playlist'])) {
      /* The same queue as the page's Play all. */
      $store = new PlaylistStore($this->db);
      $ids = $store->queue($message['playlist'], 0);
      if ($ids->length == 0) {
        return $this->fail($peer, 'no such playlist, or none of its videos is in the library', $request);
      }
      $this->queue = $ids;
      $this->queue_at = 0;
      return $this->player($peer, ['action' => 'queue', 'ids' => $ids, 'at' => 0], $request);
    } else {
      return $this->fail($peer, 'play needs an id or a playlist', $request);
    }
    $this->queue_at = 0;
    return $this->player($peer, ['action' => 'play', 'id' => $this->queue[0]], $request);
  }

  public function player($peer, $action, $request) {
    $play = $this->play;
    $play($action);
    $peer['connection']->send(['type' => 'ok', 'request' => $request]);
    return 1;
  }

  /* The page's player changed: every paired peer hears it. */
  public function playing($state, $id, $position, $duration, $volume) {
    $now = ['type' => 'now_playing', 'state' => $state];
    if ($state != 'stopped') {
      $row = $this->db->get_row('SELECT id, title, show, season, episode FROM items WHERE id = ?', [$object->to_number($id)]);
      if ($object->typeof($row) == 'array') {
        $now['item'] = $row;
      }
      $now['position'] = $object->to_number($position);
      $now['duration'] = $object->to_number($duration);
      $now['volume'] = $object->to_number($volume);
    }
    $this->now = $now;
    foreach ($object->keys($this->connections) as $key) {
      $peer = $this->connections[$key];
      if ($peer['paired'] == 1) {
        $peer['connection']->send($now);
      }
    }
  }

  /* The page's player owns the queue and moves it on by itself; it
     says where it stands (ids and place, an empty list when no queue
     plays), so next and previous step from there. */
  public function follow($ids, $at) {
    if ($object->typeof($ids) != 'object') {
      $object->log('page message ignored: queue without a list of ids');
      return 0;
    }
    $list = [];
    foreach ($ids as $id) {
      $list[] = $object->to_number($id);
    }
    $at = $object->to_number($at);
    if (($math->floor($at) != $at) || ($at < 0) || ($at >= $list->length)) {
      $list = [];
      $at = -1;
    }
    $this->queue = $list;
    $this->queue_at = $at;
    return 1;
  }
}
