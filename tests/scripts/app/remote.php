/* modules: trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist main */
/* The remote control's rules, with stand-ins for the connections: nothing
   but pairing before pairing; a wrong code counted, the fifth closes; the
   token of a pairing opens later visits and only its digest is stored;
   revoking forgets it; lists are paged from the database; commands reach
   the player and bad ones get an error that names the request; now-playing
   reaches every paired peer and no one else. */
class TestPeer {
  public $name = '';
  public $heard = [];
  public $listener = 0;
  public $closed = 0;
  public $hide = '';
  public function __construct($name) {
    $this->name = $name;
  }
  public function send($value) {
    $this->heard[] = $value;
  }
  public function close() {
    $this->closed = 1;
  }
  public function add_response_callback($f) {
    $this->listener = $f;
  }
  public function add_remove_callback($f) {
    return 0;
  }
  public function say($message) {
    $f = $this->listener;
    $f($message);
  }
  /* What it heard since the last look, with the token it was given
     shown as TOKEN. */
  public function show() {
    $text = [];
    foreach ($this->heard as $m) {
      $json = $object->toJSON($m);
      if ($this->hide != '') {
        $json = $object->strings->str_replace($this->hide, 'TOKEN', $json);
      }
      $text[] = $json;
    }
    $this->heard = [];
    $closing = '';
    if ($this->closed) {
      $closing = ' (closed)';
    }
    $object->log($this->name . ': ' . $object->strings->join($text, ' ') . $closing);
  }
}

$db = $data->fetch('main');
$page = function($kind, $value) {
  return 0;
};
$library = new Library($db, $page);
$playlists = new PlaylistStore($db);
$none = new RemoteControl(0, 0, 0, 0);
$steps = $object->concat($object->concat($library->schema_steps(), $playlists->schema_steps()), $none->schema_steps());
$library->open($steps);
$db->execute('INSERT INTO locations (path, name) VALUES (?, ?)', ['/media', 'media']);
foreach (['Cherry', 'apple', 'Banana'] as $title) {
  $db->execute('INSERT INTO items (location_id, path, title, show, season, episode, duration) VALUES (1, ?, ?, ?, 1, 1, 60)', ['/media/' . $title . '.mkv', $title, '']);
}
$db->execute('UPDATE items SET show = ? WHERE title = ?', ['Orchard', 'apple']);
$list = $playlists->create('evening');
$playlists->add($list, ['id' => 3, 'path' => '/media/Banana.mkv', 'title' => 'Banana', 'duration' => 60]);
$playlists->add($list, ['id' => 1, 'path' => '/media/Cherry.mkv', 'title' => 'Cherry', 'duration' => 60]);

$player = new TestPeer('player');
$remote = new RemoteControl($db, $library, $page, function($action) {
  $player->send($action);
});
$remote->code = '123456';

/* Before pairing: hello is answered, a command closes. */
$a = new TestPeer('a');
$remote->__add_ws_connection($a);
$a->say(['type' => 'hello']);
$a->say(['type' => 'library']);
$a->show();

/* Wrong codes: four are counted, the fifth closes. */
$b = new TestPeer('b');
$remote->__add_ws_connection($b);
foreach (['000000', '1234567', '', 'x'] as $guess) {
  $b->say(['type' => 'pair', 'code' => $guess]);
}
$b->show();
$b->say(['type' => 'pair', 'code' => '999999']);
$b->show();

/* The right code pairs and changes the code; the token is stored by its
   digest alone. */
$c = new TestPeer('c');
$remote->__add_ws_connection($c);
$c->heard = [];
$c->say(['type' => 'pair', 'code' => '123456', 'name' => 'Phone']);
$token = $c->heard[0]['token'];
$c->hide = $token;
$c->show();
$object->log('token and new code: ' . $object->strings->strlen($token) . ' ' . ($remote->code != '123456') . ' ' . $object->strings->strlen($remote->code));
$row = $db->get_row('SELECT id, name, token_hash FROM remote_peers');
$object->log('stored: ' . $row['name'] . ' ' . ($row['token_hash'] == $object->strings->sha256($token)) . ' ' . ($object->strings->strpos($object->toJSON($db->get_rows('SELECT * FROM remote_peers')), $token) < 0));

/* Lists, paged; bad pages and unknown commands answered with errors. */
$c->say(['type' => 'library', 'offset' => 1, 'limit' => 2]);
$c->say(['type' => 'shows']);
$c->say(['type' => 'playlists']);
$c->say(['type' => 'library', 'limit' => 500]);
$c->say(['type' => 'library', 'offset' => -1]);
$c->say(['type' => 'dance']);
$c->say([1, 2]);
$c->show();

/* The library narrowed to a show or by a text; filters that are not
   texts are errors. */
$db->execute('INSERT INTO items (location_id, path, title, show, season, episode, episode_title, duration) VALUES (1, ?, ?, ?, ?, ?, ?, 60)', ['/media/o2.mkv', 'Orchard S02E01', 'Orchard', 2, 1, 'Pears']);
$db->execute('INSERT INTO items (location_id, path, title, show, season, episode, duration) VALUES (1, ?, ?, ?, ?, ?, 60)', ['/media/o0.mkv', 'Orchard S01E02', 'Orchard', 1, 2]);
$c->say(['type' => 'library', 'show' => 'Orchard', 'limit' => 2]);
$c->say(['type' => 'library', 'query' => 'PEAR']);
$c->say(['type' => 'library', 'query' => 'an', 'offset' => 1]);
$c->say(['type' => 'library', 'query' => '%']);
$c->say(['type' => 'library', 'show' => ['Orchard']]);
$c->show();
$db->execute('DELETE FROM items WHERE path LIKE ?', ['/media/o%']);

/* Commands reach the player; next and previous walk the queue. */
$c->say(['type' => 'play', 'playlist' => $list]);
$c->say(['type' => 'next']);
$c->say(['type' => 'next']);
$c->say(['type' => 'previous']);
$c->say(['type' => 'pause']);
$c->say(['type' => 'seek', 'position' => $object->to_number('12.5')]);
$c->say(['type' => 'volume', 'level' => $object->to_number('0.5')]);
$c->say(['type' => 'volume', 'level' => 2]);
$c->say(['type' => 'seek', 'position' => 'soon']);
$c->say(['type' => 'play', 'id' => 99]);
$c->say(['type' => 'play']);
$c->show();
$player->show();

/* The page's player moves the queue on by itself and says where it
   stands: next and previous step from there; a place outside the list
   (or no list) leaves nothing to step to. */
$remote->follow([3, 1], 1);
$c->say(['type' => 'previous']);
$remote->follow([3, 1], 7);
$c->say(['type' => 'next']);
$remote->follow('3', 0);
$c->show();
$player->show();

/* Now playing reaches paired peers only. */
$d = new TestPeer('d');
$remote->__add_ws_connection($d);
$d->heard = [];
$remote->playing('paused', 1, 30, 60, 1);
$c->show();
$d->show();
$remote->revoke(0);
$object->log('d after revoking nobody: ' . $d->closed);

/* The token opens a later visit; after revoking it, it does not. */
$e = new TestPeer('e');
$remote->__add_ws_connection($e);
$e->heard = [];
$e->say(['type' => 'pair', 'token' => $token]);
$e->say(['type' => 'playlists', 'limit' => 1]);
$e->show();
$remote->revoke($row['id']);
$f = new TestPeer('f');
$remote->__add_ws_connection($f);
$f->heard = [];
$f->say(['type' => 'pair', 'token' => $token]);
$f->show();
$object->log('e after revoking: ' . $e->closed);
/* Wrong codes from all peers together lock pairing by code until the
   user asks for a new code. */
$remote->max_code_failures = 2;
$g = new TestPeer('g');
$remote->__add_ws_connection($g);
$g->heard = [];
$g->say(['type' => 'pair', 'code' => '000001']);
$h = new TestPeer('h');
$remote->__add_ws_connection($h);
$h->heard = [];
$h->say(['type' => 'pair', 'code' => '000002']);
$current = $remote->code;
$h->say(['type' => 'pair', 'code' => $current]);
$object->log('locked: ' . $remote->settings()['locked']);
$remote->renew_code();
$h->say(['type' => 'pair', 'code' => $remote->code]);
$g->show();
$h->hide = $h->heard[2]['token'];
$h->show();
$object->log('ports: ' . $remote->port_of('8080') . ' ' . $remote->port_of('80') . ' ' . $remote->port_of('70000') . ' ' . $remote->port_of('8o80') . ' ' . $remote->port_of(''));

/* expect:
log values: [["default",0,0,0]]
input format : default
output: a: {"type":"hello","protocol":1,"paired":0} {"type":"hello","protocol":1,"paired":0} {"error":"not paired","request":{"type":"library"}} (closed)
output: b: {"type":"hello","protocol":1,"paired":0} {"error":"wrong code","request":{"type":"pair"},"tries_left":4} {"error":"wrong code","request":{"type":"pair"},"tries_left":3} {"error":"wrong code","request":{"type":"pair"},"tries_left":2} {"error":"wrong code","request":{"type":"pair"},"tries_left":1}
output: b: {"error":"wrong code","request":{"type":"pair"},"tries_left":0} (closed)
log values: [["default",0,0,0]]
input format : default
output: c: {"type":"paired","peer":1,"token":"TOKEN"} {"type":"now_playing","state":"stopped"}
output: token and new code: 64 1 6
output: stored: Phone 1 1
output: c: {"type":"library","offset":1,"total":3,"items":[{"id":3,"title":"Banana","year":0,"show":"","season":1,"episode":1,"episode_title":"","duration":60},{"id":1,"title":"Cherry","year":0,"show":"","season":1,"episode":1,"episode_title":"","duration":60}]} {"type":"shows","offset":0,"total":1,"items":[{"show":"Orchard","episodes":1,"seasons":1}]} {"type":"playlists","offset":0,"total":1,"items":[{"id":1,"name":"evening","entries":2}]} {"error":"offset must be 0 or more and limit from 1 to 100","request":{"type":"library","limit":500}} {"error":"offset must be 0 or more and limit from 1 to 100","request":{"type":"library","offset":-1}} {"error":"unknown command","request":{"type":"dance"}} {"error":"a message is a JSON object","request":[1,2]}
output: c: {"type":"library","offset":0,"total":3,"items":[{"id":2,"title":"apple","year":0,"show":"Orchard","season":1,"episode":1,"episode_title":"","duration":60},{"id":5,"title":"Orchard S01E02","year":0,"show":"Orchard","season":1,"episode":2,"episode_title":"","duration":60}],"show":"Orchard"} {"type":"library","offset":0,"total":1,"items":[{"id":4,"title":"Orchard S02E01","year":0,"show":"Orchard","season":2,"episode":1,"episode_title":"Pears","duration":60}],"query":"PEAR"} {"type":"library","offset":1,"total":1,"items":[],"query":"an"} {"type":"library","offset":0,"total":0,"items":[],"query":"%"} {"error":"show and query are texts","request":{"type":"library","show":["Orchard"]}}
output: c: {"type":"ok","request":{"type":"play","playlist":1}} {"type":"ok","request":{"type":"next"}} {"error":"nothing next in the queue","request":{"type":"next"}} {"type":"ok","request":{"type":"previous"}} {"type":"ok","request":{"type":"pause"}} {"type":"ok","request":{"type":"seek","position":12.5}} {"type":"ok","request":{"type":"volume","level":0.5}} {"error":"volume needs a level from 0 to 1","request":{"type":"volume","level":2}} {"error":"seek needs a position in seconds","request":{"type":"seek","position":"soon"}} {"error":"no such video","request":{"type":"play","id":99}} {"error":"play needs an id or a playlist","request":{"type":"play"}}
output: player: {"action":"queue","ids":[3,1],"at":0} {"action":"queue","ids":[3,1],"at":1} {"action":"queue","ids":[3,1],"at":0} {"action":"pause"} {"action":"seek","position":12.5} {"action":"volume","level":0.5}
output: page message ignored: queue without a list of ids
output: c: {"type":"ok","request":{"type":"previous"}} {"error":"nothing next in the queue","request":{"type":"next"}}
output: player: {"action":"queue","ids":[3,1],"at":0}
output: c: {"type":"now_playing","state":"paused","item":{"id":1,"title":"Cherry","show":"","season":1,"episode":1},"position":30,"duration":60,"volume":1}
output: d: 
output: d after revoking nobody: 0
log values: [["default",0,0,0]]
input format : default
output: e: {"type":"paired","peer":1} {"type":"now_playing","state":"paused","item":{"id":1,"title":"Cherry","show":"","season":1,"episode":1},"position":30,"duration":60,"volume":1} {"type":"playlists","offset":0,"total":1,"items":[{"id":1,"name":"evening","entries":2}]}
output: f: {"error":"unknown token","request":{"type":"pair"},"tries_left":4}
output: e after revoking: 1
output: locked: 1
log values: [["default",0,0,0]]
input format : default
output: g: {"error":"wrong code","request":{"type":"pair"},"tries_left":4}
output: h: {"error":"wrong code","request":{"type":"pair"},"tries_left":4} {"error":"pairing is locked: ask for a new code on the screen","request":{"type":"pair"},"tries_left":3} {"type":"paired","peer":1,"token":"TOKEN"} {"type":"now_playing","state":"paused","item":{"id":1,"title":"Cherry","show":"","season":1,"episode":1},"position":30,"duration":60,"volume":1}
output: ports: 8080 0 0 0 0
intermediateResult : (null)
*/
