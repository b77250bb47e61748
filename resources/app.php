/* The application object ($base_instance): it opens the library, answers
   the page, and greets remote peers. */
class App {
  public $channel = 0;
  public $library = 0;
  public $problem = '';
  public $started = 0;
  public $startup = 0;
  public $first_items = '';
  public $watchlog = 0;
  public $sessions = 0;
  public $templates = 0;
  public $exporting = 0;
  public $remote = 0;
  public $playlists = 0;

  public function __construct($channel) {
    $this->channel = $channel;
    $this->startup = new Startup();
  }

  /* The schema steps of every module that owns tables, in one list. */
  public function schema_steps() {
    $list = [];
    $playlists = new PlaylistStore(0);
    $watchlog = new WatchLog(0);
    $templates = new TemplateStore(0);
    $remote = new RemoteControl(0, 0, 0, 0);
    $owners = [$this->library, $playlists, $watchlog, $templates, $remote];
    foreach ($owners as $owner) {
      $steps = $owner->schema_steps();
      foreach ($steps as $step) {
        $list[] = $step;
      }
    }
    return $list;
  }

  public function open() {
    $channel = $this->channel;
    $db = $data->fetch('main');
    $this->library = new Library($db, function($kind, $value) {
      if ($kind == 'items_json') {
        $channel->tell_json('items', $value);
      } else {
        $channel->tell($kind, $value);
      }
    });
    $this->problem = $this->library->open($this->schema_steps());
    /* A first start watches the Videos folder at once; the user can
       change it. */
    if ($this->library->locations->length == 0 && $this->library->meta_value('first_location') == '') {
      $folder = $this->startup->default_folder($db);
      $this->library->add_location($folder, $this->startup->folder_name($folder));
      $this->library->set_meta('first_location', $folder);
    }
    $this->watchlog = new WatchLog($db);
    $this->sessions = $object->create();
    $this->templates = new TemplateStore($db);
    $this->playlists = new PlaylistStore($db);
    $this->open_remote($db);
    /* Written while the page loads, for its first paint. */
    $this->first_items = $this->library->items_json();
  }

  /* The remote control listens from the start (on this computer only
     until the user turns it on); the page's player does what peers ask. */
  public function open_remote($db) {
    $channel = $this->channel;
    $this->remote = new RemoteControl($db, $this->library, function($kind, $value) {
      $channel->tell($kind, $value);
    }, function($action) {
      $channel->tell('player', $action);
    });
    $this->remote->open();
  }

  public function send_library() {
    $this->library->check_locations();
    $this->channel->tell('locations', $this->library->locations_for_page());
    $items = $this->first_items;
    if ($items == '') {
      $items = $this->library->items_json();
    }
    $this->first_items = '';
    $this->channel->tell_json('items', $items);
    $this->channel->tell('problem', ['text' => $this->problem]);
    $this->remote->shown = 1;
    $this->remote->tell_page();
  }

  /* The page has loaded (again, after a reload): it gets everything
     once; the search starts with the first load. */
  public function ready() {
    if ($this->started == 0) {
      $this->started = 1;
      $this->refresh();
    } else {
      $this->send_library();
    }
  }

  /* The whole library to the page, then a new search over the current
     folders (the page paints what is known while the search runs). */
  public function refresh() {
    $this->send_library();
    $this->library->start_search();
  }

  public function add_location() {
    $app = $this;
    $files->picker('', true, false, function($path) {
      $why = $app->library->add_location($path, $app->startup->folder_name($path));
      if ($why != '') {
        $app->channel->tell('notice', ['text' => $why]);
      } else {
        $app->refresh();
      }
    });
  }

  public function remove_location($id) {
    if ($this->library->remove_location($object->to_number($id))) {
      $this->refresh();
    }
  }

  public function check_locations() {
    if ($this->library->check_locations()) {
      $this->refresh();
    }
  }

  public function reveal($id) {
    $record = $this->library->record_by_id($object->to_number($id));
    if ($object->typeof($record) == 'array') {
      $files->open_folder($record['path']);
    }
  }

  /* A card's picture: the desktop's shared thumbnail of the video, made
     when there is none yet. The page asks as cards come into view; the
     answer carries the PNG's path, or "" when the file gives no picture. */
  public function thumb($path) {
    $channel = $this->channel;
    $record = $this->library->record_by_path($object->to_string($path));
    if ($object->typeof($record) == 'array') {
      $id = $record['id'];
      $files->thumbnail($record['path'], function($png) {
        $channel->tell('thumb', ['id' => $id, 'path' => $png]);
      }, 'large');
    } else {
      $object->log('thumbnail not made: not a video of the library');
    }
  }

  /* A video of the library by the page's id, or 0 (logged). */
  public function video($id, $why) {
    $record = $this->library->record_by_id($object->to_number($id));
    if ($object->typeof($record) != 'array') {
      $object->log($why . ': not a video of the library');
      return 0;
    }
    return $record;
  }

  /* Playback started: a new viewing session of the video. */
  public function play($id) {
    $record = $this->video($id, 'playback not recorded');
    if ($object->typeof($record) == 'array') {
      $key = $object->to_string($record['id']);
      $this->sessions[$key] = $this->watchlog->start($record['id'], $this->watchlog->now());
    }
  }

  /* The player's report (every 10 s while playing, and on pause, stop
     and close): the session and the video's state are written, and the
     page gets the state back for its cards. A report without a session
     (the page was reloaded while playing) opens one. A stop ends the
     session: the next report opens a new one. */
  public function report($message, $stopping) {
    $record = $this->video($message['id'], 'position not saved');
    if ($object->typeof($record) != 'array') {
      return 0;
    }
    $key = $object->to_string($record['id']);
    $now = $this->watchlog->now();
    if ($object->isset($this->sessions[$key]) == 0) {
      $this->sessions[$key] = $this->watchlog->start($record['id'], $now);
    }
    $ended = 0;
    if ($stopping) {
      if ($object->to_number($message['ended']) == 1) {
        $ended = 1;
      }
    }
    $state = $this->watchlog->report($this->sessions[$key], $record['id'], $message['position'], $message['duration'], $message['seconds'], $ended, $now);
    if ($stopping) {
      delete $this->sessions[$key];
    }
    $this->channel->tell('state', [$state]);
    return 1;
  }

  /* Watched or not by hand, for one video or many (a show, a season, a
     folder, a selection: the page names their ids). The database marks
     them all in one statement, so a folder of thousands costs no more
     script work than one video. */
  public function mark($ids, $watched) {
    if ($object->typeof($ids) != 'object') {
      $object->log('page message ignored: mark without a list of ids');
      return 0;
    }
    $value = 0;
    if ($object->to_number($watched) == 1) {
      $value = 1;
    }
    $this->channel->tell_json('state', $this->watchlog->mark_many($ids, $value, $this->watchlog->now()));
    return 1;
  }

  /* A month of the watch log (yyyy-MM), for the calendar. */
  public function calendar($month) {
    $month = $object->to_string($month);
    $s = $object->strings;
    $written = ($s->strlen($month) == 7) && ($s->substr($month, 4, 1) == '-') && $s->is_numeric($s->substr($month, 0, 4)) && $s->is_numeric($s->substr($month, 5, 2));
    if ($written == 0) {
      $object->log('page message ignored: calendar of a month not written yyyy-MM');
      return 0;
    }
    $this->channel->tell_json('calendar', '{"month":"' . $month . '","sessions":' . $this->watchlog->month_json($month) . '}');
    return 1;
  }

  /* When one video was watched, for its details. */
  public function history($id) {
    $record = $this->video($id, 'no history');
    if ($object->typeof($record) == 'array') {
      $this->channel->tell_json('history', '{"id":' . $record['id'] . ',"sessions":' . $this->watchlog->history_json($record['id']) . '}');
    }
  }

  /* The subtitle files beside a video, as WebVTT for the player. One
     that cannot be offered is logged and left out; the video plays
     without it. */
  public function subtitles($id) {
    $record = $this->video($id, 'no subtitles');
    if ($object->typeof($record) == 'array') {
      $found = new Subtitles();
      $this->channel->tell('subtitles', ['id' => $record['id'], 'tracks' => $found->tracks($record['path'])]);
    }
  }

  /* The export templates' names, for the page's chooser. */
  public function send_templates() {
    $this->channel->tell('templates', ['names' => $this->templates->names()]);
  }

  /* A template from an HTML file: the open panel, then the file is read
     and checked; the page hears the new list, or why the file was not
     taken. */
  public function add_template() {
    $app = $this;
    $files->picker('', false, false, function($path) {
      $why = $app->templates->add_file($path);
      if ($why != '') {
        $app->channel->tell('export', ['state' => 'failed', 'text' => $why]);
      } else {
        $app->send_templates();
        $app->channel->tell('notice', ['text' => 'Template added.']);
      }
    });
  }

  /* What an export covers, checked, with the heading its page gets;
     0 (logged) for a scope the page cannot mean. */
  public function export_scope($what) {
    if ($object->typeof($what) != 'array') {
      $object->log('page message ignored: export of something that is not an object');
      return 0;
    }
    $s = $object->strings;
    $kind = $object->to_string($what['kind']);
    if ($kind == 'season') {
      return ['kind' => 'season', 'show' => $object->to_string($what['show']), 'season' => $object->to_number($what['season']), 'heading' => $object->to_string($what['show']) . ', season ' . $object->to_number($what['season'])];
    }
    if ($kind == 'folder') {
      $location = $this->library->db->get_row('SELECT name FROM locations WHERE id = ?', [$object->to_number($what['location'])]);
      if ($object->typeof($location) != 'array') {
        $object->log('page message ignored: export of a folder that is not watched');
        return 0;
      }
      $folder = $object->to_string($what['folder']);
      $heading = $location['name'];
      if ($folder != '') {
        $heading = $heading . '/' . $folder;
      }
      return ['kind' => 'folder', 'location' => $object->to_number($what['location']), 'folder' => $folder, 'heading' => $heading];
    }
    if ($kind == 'month') {
      $month = $object->to_string($what['month']);
      $written = ($s->strlen($month) == 7) && ($s->substr($month, 4, 1) == '-') && $s->is_numeric($s->substr($month, 0, 4)) && $s->is_numeric($s->substr($month, 5, 2));
      if ($written == 0) {
        $object->log('page message ignored: export of a month not written yyyy-MM');
        return 0;
      }
      $names = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
      $number = $object->to_number($s->substr($month, 5, 2));
      if ($number < 1 || $number > 12) {
        $object->log('page message ignored: export of a month not written yyyy-MM');
        return 0;
      }
      return ['kind' => 'month', 'month' => $month, 'heading' => 'Watched in ' . $names[$number - 1] . ' ' . $s->substr($month, 0, 4)];
    }
    if ($kind == 'playlist') {
      $playlist = $this->library->db->get_row('SELECT name FROM playlists WHERE id = ?', [$object->to_number($what['playlist'])]);
      if ($object->typeof($playlist) != 'array') {
        $object->log('page message ignored: export of a playlist that does not exist');
        return 0;
      }
      return ['kind' => 'playlist', 'playlist' => $object->to_number($what['playlist']), 'heading' => $playlist['name']];
    }
    $object->log('page message ignored: export of an unknown kind ' . $kind);
    return 0;
  }

  /* An export: the template is checked and the records gathered first,
     so a bad template or an empty list is told at once, without a panel
     and without a file; then the save panel, then the export runs with
     progress and the page hears where the file went. One at a time. */
  public function export($what, $template_name) {
    $channel = $this->channel;
    $app = $this;
    if ($this->exporting == 1) {
      $channel->tell('export', ['state' => 'failed', 'text' => 'An export is already running.']);
      return 0;
    }
    $scope = $this->export_scope($what);
    if ($object->typeof($scope) != 'array') {
      return 0;
    }
    $template = $this->templates->named($object->to_string($template_name));
    if ($object->typeof($template) != 'array') {
      $channel->tell('export', ['state' => 'failed', 'text' => 'There is no template named ' . $object->to_string($template_name) . '.']);
      return 0;
    }
    if ($template->check() == 0) {
      $channel->tell('export', ['state' => 'failed', 'text' => $template->problem]);
      return 0;
    }
    $generator = new Generator(function($done, $total, $phase) {
      $channel->tell('export', ['state' => 'running', 'phase' => $phase, 'done' => $done, 'total' => $total]);
    });
    $records = $generator->records_of($this->library->db, $scope);
    if ($records->length == 0) {
      $channel->tell('export', ['state' => 'failed', 'text' => 'There are no videos to export.']);
      return 0;
    }
    $heading = $scope['heading'];
    $name = $object->strings->str_replace('/', '-', $heading) . '.html';
    $this->exporting = 1;
    $files->save(false, $name, function($path) {
      $channel->tell('export', ['state' => 'running', 'phase' => 'pictures', 'done' => 0, 'total' => $records->length]);
      $generator->run($template, $heading, $records, function($html) {
        $app->exporting = 0;
        if ($html == '') {
          $channel->tell('export', ['state' => 'failed', 'text' => $template->problem]);
        } else if ($files->write($html, $path)) {
          $object->log('exported ' . $records->length . ' videos');
          $channel->tell('export', ['state' => 'done', 'path' => $path, 'total' => $records->length]);
        } else {
          $channel->tell('export', ['state' => 'failed', 'text' => 'The export could not be written to ' . $path . '.']);
        }
      });
    }, 0, function() {
      $app->exporting = 0;
      $channel->tell('export', ['state' => 'cancelled']);
    });
    return 1;
  }

  /* Playlists. After each change the page hears the list again (names
     and counts) and the playlist that changed; a playlist id the page
     names that does not exist is logged and changes nothing. */
  public function send_playlists() {
    $this->channel->tell_json('playlists', $this->playlists->list_json());
  }

  public function send_playlist($id) {
    $json = $this->playlists->playlist_json($id, $this->library->online_ids());
    if ($json == '') {
      $object->log('page message ignored: a playlist that does not exist');
      return 0;
    }
    $this->channel->tell_json('playlist', $json);
    return 1;
  }

  public function playlist_changed($id, $done) {
    if ($done == 0) {
      $object->log('playlist not changed: no such playlist or entry, or no name');
      return 0;
    }
    $this->send_playlists();
    $this->send_playlist($id);
    return 1;
  }

  public function playlist_name($id) {
    $row = $this->library->db->get_row('SELECT name FROM playlists WHERE id = ?', [$object->to_number($id)]);
    if ($object->typeof($row) != 'array') {
      return '';
    }
    return $row['name'];
  }

  /* A new playlist, with the videos the page names (none, a selection,
     a season, a folder). */
  public function create_playlist($name, $ids) {
    $id = $this->playlists->create($name);
    if ($id == 0) {
      $this->channel->tell('notice', ['text' => 'A playlist needs a name.']);
      return 0;
    }
    $added = 0;
    if ($object->typeof($ids) == 'object') {
      $added = $this->playlists->add_many($id, $ids);
    }
    if ($added > 0) {
      $this->channel->tell('notice', ['text' => $this->added_text($added, $this->playlist_name($id))]);
    }
    return $this->playlist_changed($id, 1);
  }

  public function added_text($added, $name) {
    $videos = ' videos';
    if ($added == 1) {
      $videos = ' video';
    }
    return 'Added ' . $added . $videos . ' to ' . $name . '.';
  }

  public function add_to_playlist($id, $ids) {
    if ($object->typeof($ids) != 'object') {
      $object->log('page message ignored: playlist_add without a list of ids');
      return 0;
    }
    if ($this->playlists->exists($id) == 0) {
      return $this->playlist_changed($id, 0);
    }
    $added = $this->playlists->add_many($id, $ids);
    $this->channel->tell('notice', ['text' => $this->added_text($added, $this->playlist_name($id))]);
    return $this->playlist_changed($id, 1);
  }

  public function delete_playlist($id) {
    if ($this->playlists->exists($id) == 0) {
      return $this->playlist_changed($id, 0);
    }
    $this->playlists->remove($object->to_number($id));
    $this->send_playlists();
    return 1;
  }

  /* Play all, in order or shuffled: the page's player gets the queue of
     the playlist's videos that are in the library (the remote control's
     play of a playlist sends the same). */
  public function play_playlist($id, $shuffled) {
    if ($this->playlists->exists($id) == 0) {
      return $this->playlist_changed($id, 0);
    }
    $shuffle = 0;
    if ($object->to_number($shuffled) == 1) {
      $shuffle = 1;
    }
    $ids = $this->playlists->queue($id, $shuffle);
    if ($ids->length == 0) {
      $this->channel->tell('notice', ['text' => 'None of the videos of ' . $this->playlist_name($id) . ' is in the library.']);
      return 0;
    }
    $this->channel->tell('player', ['action' => 'queue', 'ids' => $ids, 'at' => 0, 'name' => $this->playlist_name($id)]);
    return 1;
  }

  /* An M3U or M3U8 file (the open panel) becomes a new playlist named
     after it; the page hears what was read and which lines were left
     out. */
  public function import_playlist() {
    $app = $this;
    $files->picker('', false, false, function($path) {
      $done = $app->playlists->import_file($path);
      $app->channel->tell('playlist_imported', ['id' => $done['id'], 'name' => $app->playlist_name($done['id']), 'entries' => $done['entries'], 'problems' => $done['problems']]);
      if ($done['id'] > 0) {
        $object->log('playlist imported: ' . $done['entries'] . ' entries, ' . $done['problems']->length . ' lines left out');
        $app->playlist_changed($done['id'], 1);
      }
    });
  }

  /* A playlist saved as M3U8 where the save panel says. */
  public function export_playlist($id) {
    $app = $this;
    $name = $this->playlist_name($id);
    if ($name == '') {
      return $this->playlist_changed($id, 0);
    }
    $list = $object->to_number($id);
    $files->save(false, $object->strings->str_replace('/', '-', $name) . '.m3u8', function($path) {
      if ($app->playlists->export_file($list, $path)) {
        $app->channel->tell('notice', ['text' => 'Playlist saved: ' . $path]);
      } else {
        $app->channel->tell('notice', ['text' => 'The playlist could not be written to ' . $path . '.']);
      }
    }, 0, function() {
      return 0;
    });
    return 1;
  }

  /* Remote peers: the remote control pairs them and hears their
     commands. */
  public function __add_ws_connection($connection) {
    $this->remote->__add_ws_connection($connection);
  }
}
$channel = new PageChannel();
$base_instance = new App($channel);
$base_instance->open();
$channel->on('ready', function($message) {
  $base_instance->ready();
});
$channel->on('add_location', function($message) {
  $base_instance->add_location();
});
$channel->on('remove_location', function($message) {
  $base_instance->remove_location($message['id']);
});
$channel->on('check_locations', function($message) {
  $base_instance->check_locations();
});
$channel->on('reveal', function($message) {
  $base_instance->reveal($message['id']);
});
$channel->on('thumb', function($message) {
  $base_instance->thumb($message['path']);
});
$channel->on('play', function($message) {
  $base_instance->play($message['id']);
});
$channel->on('progress', function($message) {
  $base_instance->report($message, 0);
});
$channel->on('stop', function($message) {
  $base_instance->report($message, 1);
  $base_instance->remote->playing('stopped', 0, 0, 0, 0);
});
$channel->on('now_playing', function($message) {
  $base_instance->remote->playing($message['state'], $message['id'], $message['position'], $message['duration'], $message['volume']);
});
$channel->on('remote_settings', function($message) {
  $base_instance->remote->configure($message['enabled'], $message['port']);
});
$channel->on('remote_code', function($message) {
  $base_instance->remote->renew_code();
});
$channel->on('remote_revoke', function($message) {
  $base_instance->remote->revoke($message['id']);
});
$channel->on('mark', function($message) {
  $base_instance->mark($message['ids'], $message['watched']);
});
$channel->on('calendar', function($message) {
  $base_instance->calendar($message['month']);
});
$channel->on('history', function($message) {
  $base_instance->history($message['id']);
});
$channel->on('subtitles', function($message) {
  $base_instance->subtitles($message['id']);
});
$channel->on('templates', function($message) {
  $base_instance->send_templates();
});
$channel->on('add_template', function($message) {
  $base_instance->add_template();
});
$channel->on('export', function($message) {
  $base_instance->export($message['what'], $message['template']);
});
$channel->on('playlists', function($message) {
  $base_instance->send_playlists();
});
$channel->on('playlist', function($message) {
  $base_instance->send_playlist($message['id']);
});
$channel->on('playlist_create', function($message) {
  $base_instance->create_playlist($message['name'], $message['ids']);
});
$channel->on('playlist_rename', function($message) {
  $base_instance->playlist_changed($message['id'], $base_instance->playlists->rename($message['id'], $message['name']));
});
$channel->on('playlist_delete', function($message) {
  $base_instance->delete_playlist($message['id']);
});
$channel->on('playlist_add', function($message) {
  $base_instance->add_to_playlist($message['id'], $message['ids']);
});
$channel->on('playlist_remove', function($message) {
  $base_instance->playlist_changed($message['id'], $base_instance->playlists->remove_entry($message['id'], $message['entry']));
});
$channel->on('playlist_move', function($message) {
  $base_instance->playlist_changed($message['id'], $base_instance->playlists->move_entry($message['id'], $message['entry'], $message['to']));
});
$channel->on('playlist_play', function($message) {
  $base_instance->play_playlist($message['id'], $message['shuffle']);
});
$channel->on('playlist_import', function($message) {
  $base_instance->import_playlist();
});
$channel->on('playlist_export', function($message) {
  $base_instance->export_playlist($message['id']);
});
$channel->on('queue', function($message) {
  $base_instance->remote->follow($message['ids'], $message['at']);
});
$channel->on('shown', function($message) {
  $object->log('the page shows ' . $message['count'] . ' videos');
});
$object->assign_global_callback('fullscreen', function() {
  $channel->tell('fullscreen', 1);
});
$object->assign_global_callback('exit_fullscreen', function() {
  $channel->tell('fullscreen', 0);
});
$channel->open();
