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
    $this->fields = ['ready' => [], 'add_location' => [], 'remove_location' => ['id'], 'check_locations' => [], 'reveal' => ['id'], 'thumb' => ['path'], 'shown' => ['count'], 'play' => ['id'], 'progress' => ['id', 'position', 'duration', 'seconds'], 'stop' => ['id', 'position', 'duration', 'seconds', 'ended'], 'mark' => ['ids', 'watched'], 'calendar' => ['month'], 'history' => ['id'], 'subtitles' => ['id']];
    $this->fields['now_playing'] = ['state', 'id', 'position', 'duration', 'volume'];
    $this->fields['remote_settings'] = ['enabled', 'port'];
    $this->fields['remote_revoke'] = ['id'];
    $this->fields['remote_code'] = [];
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
