/* A watched folder: a scope of the library's live search. A location
   whose folder cannot be reached (an unplugged drive, an unmounted share)
   is offline; its videos stay in the library, shown greyed out, until it
   is back. The path "~" stands for the home folder when its real path is
   not known. */
class Location {
  public $id = 0;
  public $path = '';
  public $name = '';
  public $online = 1;

  public function __construct($record) {
    $this->id = $record['id'];
    $this->path = $record['path'];
    $this->name = $record['name'];
  }

  /* Whether the folder is there now; remembers the answer. */
  public function check() {
    if ($this->path == '~') {
      $this->online = 1;
    } else if ($files->is_dir($this->path)) {
      $this->online = 1;
    } else {
      $this->online = 0;
    }
    return $this->online;
  }

  /* Whether a path lies in this location's folder. */
  public function contains($path) {
    $s = $object->strings;
    if ($this->path == '~') {
      return 1;
    }
    $root = $this->path;
    if ($root == '/') {
      return 1;
    }
    $length = $s->strlen($root);
    if ($s->substr($path, 0, $length + 1) == ($root . '/')) {
      return 1;
    }
    return 0;
  }

  /* The part of a path below the location's folder. */
  public function relative($path) {
    $s = $object->strings;
    if ($this->path == '~' || $this->path == '/') {
      return $path;
    }
    return $s->substr($path, $s->strlen($this->path) + 1);
  }

  /* Hidden folders (any component below the location starting with "."),
     hidden files and the trash folders of drives are never part of the
     library. */
  public function excludes($path) {
    $s = $object->strings;
    $below = '/' . $this->relative($path);
    if ($s->strpos($below, '/.') >= 0) {
      return 1;
    }
    if ($s->strpos($below, '/$RECYCLE.BIN/') >= 0) {
      return 1;
    }
    return 0;
  }

  public function to_page($count) {
    $page = ['id' => $this->id, 'path' => $this->path, 'name' => $this->name, 'online' => $this->online, 'count' => $count];
    return $page;
  }
}
