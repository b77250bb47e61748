/* Start-up: where the user's videos are on a first start. */
class Startup {
  /* The folder watched on a first start: the user's Videos folder, else
     ~/Videos, else the home folder (a user who has no Videos folder keeps
     videos there). */
  public function default_folder($db) {
    $folders = $files->get_user_folders();
    if ($folders['videos'] != '') {
      return $folders['videos'];
    }
    if ($folders['home'] == '') {
      return '~';
    }
    /* Without a list of user folders, a folder named Videos is the one. */
    $videos = $files->append_path($folders['home'], 'Videos');
    if ($files->is_dir($videos)) {
      return $videos;
    }
    return $folders['home'];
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
