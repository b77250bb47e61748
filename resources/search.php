/* Start-up: where the user's videos are on a first start. The host gives
   scripts no environment, so the home folder is found from the path of
   the application database when it lies in its usual place
   (~/.local/share/main.db); the Videos folder is then read from the
   user's XDG folder list (~/.config/user-dirs.dirs). When neither can be
   found the home folder itself is watched, through the search scope "~". */
class Startup {
  /* The home folder, or '' when it cannot be told. */
  public function home_folder($db) {
    $s = $object->strings;
    $rows = $db->get_rows('PRAGMA database_list');
    $file = '';
    foreach ($rows as $row) {
      if ($row['name'] == 'main') {
        $file = $row['file'];
      }
    }
    $tail = '/.local/share/main.db';
    $length = $s->strlen($file);
    $tail_length = $s->strlen($tail);
    if ($length > $tail_length) {
      if ($s->substr($file, $length - $tail_length) == $tail) {
        return $s->substr($file, 0, $length - $tail_length);
      }
    }
    return '';
  }

  /* The value of one entry of a user-dirs.dirs text, with $HOME put in;
     '' when the entry is not there. */
  public function user_dir($text, $key, $home) {
    $s = $object->strings;
    $found = '';
    foreach ($s->split($text, $s->get_newline()) as $line) {
      $line = $s->trim($line);
      if ($s->strpos($line, $key . '=') == 0) {
        $value = $s->substr($line, $s->strlen($key) + 1);
        $value = $s->str_replace('"', '', $value);
        $found = $s->str_replace('$HOME', $home, $value);
      }
    }
    return $found;
  }

  /* The folder watched on a first start: the XDG Videos folder, else the
     home folder. */
  public function default_folder($db) {
    $home = $this->home_folder($db);
    if ($home == '') {
      return '~';
    }
    $list = $files->append_path($home, '.config/user-dirs.dirs');
    if ($files->exists($list)) {
      $encoded = $files->get_file_part($list, 0);
      if ($object->isset($encoded) && $encoded != '') {
        $text = $object->from_base($encoded);
        if ($object->isset($text)) {
          $videos = $this->user_dir($text, 'XDG_VIDEOS_DIR', $home);
          /* A Videos entry equal to the home folder means "none". */
          if ($videos != '' && $videos != $home && $videos != ($home . '/')) {
            if ($files->is_dir($videos)) {
              return $videos;
            }
          }
          return $home;
        }
      }
    }
    $videos = $files->append_path($home, 'Videos');
    if ($files->is_dir($videos)) {
      return $videos;
    }
    return $home;
  }

  public function folder_name($path) {
    if ($path == '~') {
      return 'Home';
    }
    $parts = $files->remove_path_component($path);
    if ($parts['last_component'] == '') {
      return $path;
    }
    return $parts['last_component'];
  }
}
