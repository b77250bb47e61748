/* Names of videos as people see them. File names carry dots for spaces,
   the year, and the release's source, resolution and codecs; the title a
   person wants is the words before all that, with the year kept aside.
   Episodes are told by their number patterns: S01E02, 1x02, Episode 2. */
class TitleCleaner {
  /* The release words, between bars, so that one search tells a word. */
  public $noise = '|480p|576p|720p|1080p|1080i|2160p|4k|uhd|bluray|blu-ray|brrip|bdrip|bdremux|remux|dvdrip|dvdscr|webrip|web-dl|webdl|hdtv|hdrip|x264|x265|h264|h265|hevc|xvid|divx|10bit|aac|ac3|dts|truehd|atmos|hdr|hdr10|proper|repack|';

  /* The file name without its extension. */
  public function base_name($file_name) {
    $extension = $files->get_extension($file_name);
    $length = $object->strings->strlen($extension);
    if ($length > 0 && $length < 5) {
      return $object->strings->substr($file_name, 0, ($object->strings->strlen($file_name) - $length) - 1);
    }
    return $file_name;
  }

  /* The words of a name: dots and underscores are separators. */
  public function words($text) {
    $s = $object->strings;
    foreach (['.', '_'] as $separator) {
      $text = $s->str_replace($separator, ' ', $text);
    }
    $list = [];
    foreach ($s->split($text, ' ') as $word) {
      if ($word != '') {
        $list[] = $word;
      }
    }
    return $list;
  }

  /* A word without the brackets around it: "(2019)" and "[1080p]". */
  public function bare($word) {
    $s = $object->strings;
    $length = $s->strlen($word);
    if ($length > 2) {
      $first = $s->substr($word, 0, 1);
      $last = $s->substr($word, $length - 1);
      if (($first == '(' && $last == ')') || ($first == '[' && $last == ']') || ($first == '{' && $last == '}')) {
        return $s->substr($word, 1, $length - 2);
      }
    }
    return $word;
  }

  public function is_year($word) {
    $word = $this->bare($word);
    if ($object->strings->strlen($word) != 4) {
      return 0;
    }
    if ($object->strings->is_numeric($word)) {
      $n = $object->to_number($word);
      if ($n > 1899 && $n < 2100) {
        return 1;
      }
    }
    return 0;
  }

  public function is_noise($word) {
    $s = $object->strings;
    $lower = $s->lower($this->bare($word));
    if ($s->strpos($this->noise, '|' . $lower . '|') >= 0) {
      return 1;
    }
    /* "x264-GROUP" and the like */
    $dash = $s->strpos($lower, '-');
    if ($dash > 0) {
      if ($s->strpos($this->noise, '|' . $s->substr($lower, 0, $dash) . '|') >= 0) {
        return 1;
      }
    }
    return 0;
  }

  /* The words joined, without dashes left dangling at either end. */
  public function join_words($list) {
    $kept = [];
    foreach ($list as $word) {
      $kept[] = $word;
    }
    while ($kept->length > 0 && $this->is_dash($kept[$kept->length - 1])) {
      $object->array_shift($kept);
    }
    while ($kept->length > 0 && $this->is_dash($kept[0])) {
      $object->array_pop($kept);
    }
    return $object->strings->join($kept, ' ');
  }

  public function is_dash($word) {
    if ($word == '-') {
      return 1;
    }
    return 0;
  }

  /* ['title' => ..., 'year' => number or 0] for a file name. The words
     before the first noise word are looked at; the last year among them
     is the release year ("Blade Runner 2049 (2017)"), and a year at the
     very start is part of the title ("2001 A Space Odyssey"). */
  public function clean($file_name) {
    $base = $this->base_name($file_name);
    $list = $this->words($base);
    $end = $list->length;
    foreach ($list as $i => $word) {
      if ($i > 0 && $i < $end && $this->is_noise($word)) {
        $end = $i;
      }
    }
    $year_at = -1;
    foreach ($list as $i => $word) {
      if ($i > 0 && $i < $end && $this->is_year($word)) {
        $year_at = $i;
      }
    }
    $year = 0;
    if ($year_at > 0) {
      $end = $year_at;
      $year = $object->to_number($this->bare($list[$year_at]));
    }
    $title = [];
    foreach ($list as $i => $word) {
      if ($i < $end) {
        $title[] = $word;
      }
    }
    $text = $this->join_words($title);
    if ($text == '') {
      $text = $object->strings->trim($base);
    }
    if ($text == '') {
      $text = $file_name;
    }
    $result = ['title' => $text, 'year' => $year];
    return $result;
  }

  /* The season and episode a word names: s01e02 or 1x02; season 0 when
     the word names neither. */
  public function episode_word($word) {
    $lower = $object->strings->lower($word);
    $found = ['season' => 0, 'episode' => 0];
    $pattern = $object->regex->reg_match('^s[0-9]{1,2}e[0-9]{1,3}', $lower)->length + $object->regex->reg_match('^[0-9]{1,2}x[0-9]{2,3}$', $lower)->length;
    if ($pattern > 0) {
      /* The first two runs of digits; a double episode (S01E02E03)
         counts as its first. */
      $digits = $object->regex->reg_match('[0-9]+', $lower);
      $found['season'] = $object->to_number($digits[0]['value']);
      $found['episode'] = $object->to_number($digits[1]['value']);
    }
    return $found;
  }

  /* The season a folder's name gives ("Season 2", "S02"); 0 when none. */
  public function season_of_folder($name) {
    $lower = $object->strings->lower($object->strings->trim($name));
    if ($object->regex->reg_match('^(season|series|staffel|saison) ?[0-9]{1,3}$', $lower)->length > 0) {
      $digits = $object->regex->reg_match('[0-9]+', $lower);
      return $object->to_number($digits[0]['value']);
    }
    if ($object->regex->reg_match('^s[0-9]{1,2}$', $lower)->length > 0) {
      return $object->to_number($object->strings->substr($lower, 1));
    }
    return 0;
  }

  /* Series facts of a video: ['show', 'season', 'episode', 'episode_title']
     with show '' when the name is not an episode. The folders above the
     file name the show when the file name does not. */
  public function episode($file_name, $folder_names) {
    $info = ['show' => '', 'season' => 0, 'episode' => 0, 'episode_title' => ''];
    /* Most names are no episode: one search rules them out. */
    $patterns = '(^|[^a-z0-9])(s[0-9]{1,2}e[0-9]|[0-9]{1,2}x[0-9]{2}|ep|folge|e[0-9])';
    if ($object->regex->reg_match($patterns, $file_name)->length == 0) {
      return $info;
    }
    $list = $this->words($this->base_name($file_name));
    $at = -1;
    $season = 0;
    $episode = 0;
    $skip = 0;
    foreach ($list as $i => $word) {
      if ($at < 0) {
        $found = $this->episode_word($word);
        $lower = $object->strings->lower($word);
        if ($found['episode'] > 0) {
          $at = $i;
          $season = $found['season'];
          $episode = $found['episode'];
        } else if (($lower == 'episode' || $lower == 'ep' || $lower == 'folge') && ($i + 1) < $list->length) {
          if ($object->strings->is_numeric($list[$i + 1])) {
            $at = $i;
            $skip = 1;
            $episode = $object->to_number($list[$i + 1]);
          }
        } else if ($object->regex->reg_match('^e[0-9]{1,3}$', $lower)->length > 0 && $i > 0) {
          $at = $i;
          $episode = $object->to_number($object->strings->substr($lower, 1));
        }
      }
    }
    if ($at < 0) {
      return $info;
    }
    $before = [];
    $after = [];
    $stop = 0;
    foreach ($list as $i => $word) {
      if ($i < $at) {
        $before[] = $word;
      } else if ($i > ($at + $skip) && $stop == 0) {
        if ($this->is_noise($word) || $this->is_year($word)) {
          $stop = 1;
        } else {
          $after[] = $word;
        }
      }
    }
    /* "Doctor Who 2005 S10E01": the year belongs to the show's name. */
    $show = $this->clean($this->join_words($before) . '.x');
    $show_name = $show['title'];
    if ($show['year'] > 0) {
      $show_name = $show_name . ' (' . $show['year'] . ')';
    }
    if ($this->join_words($before) == '') {
      $show_name = '';
    }
    $folders = [];
    foreach ($folder_names as $name) {
      $folders[] = $name;
    }
    if ($season == 0 && $folders->length > 0) {
      $season = $this->season_of_folder($folders[$folders->length - 1]);
    }
    if ($show_name == '' && $folders->length > 0) {
      $parent = $folders[$folders->length - 1];
      if ($this->season_of_folder($parent) > 0 && $folders->length > 1) {
        $parent = $folders[$folders->length - 2];
      }
      $named = $this->clean($parent . '.x');
      $show_name = $named['title'];
    }
    if ($show_name == '') {
      return $info;
    }
    if ($season == 0) {
      $season = 1;
    }
    $info['show'] = $show_name;
    $info['season'] = $season;
    $info['episode'] = $episode;
    $info['episode_title'] = $this->join_words($after);
    return $info;
  }
}

/* One video of the library: where it is, what the index knows of it, and
   the name it is shown under. The record is the row of the items table,
   and the page gets it as it is. */
class Item {
  public $record = 0;

  public function __construct($record) {
    $this->record = $record;
  }

  /* A record from what the file index tells of a file, with its title
     cleaned and its series facts found. */
  public function from_index($values, $location_id, $location_path, $cleaner) {
    $s = $object->strings;
    $path = $values['kMDItemPath'];
    $parts = $files->remove_path_component($path);
    $file_name = $parts['last_component'];
    $folder = $parts['path'];
    $below = '';
    if ($s->strlen($folder) > $s->strlen($location_path)) {
      $below = $s->substr($folder, $s->strlen($location_path) + 1);
    }
    $folder_names = [];
    if ($below != '') {
      $folder_names = $s->split($below, '/');
    }
    $named = $cleaner->clean($file_name);
    $title = $named['title'];
    $tag_title = '';
    if ($object->isset($values['kMDItemTitle'])) {
      $tag_title = $s->trim($values['kMDItemTitle']);
    }
    if ($tag_title != '') {
      $title = $tag_title;
    }
    $series = $cleaner->episode($file_name, $folder_names);
    $codecs = '';
    if ($object->isset($values['kMDItemCodecs'])) {
      $codecs = $s->join($values['kMDItemCodecs'], ', ');
    }
    $record = ['location_id' => $location_id, 'path' => $path, 'folder' => $below, 'file_name' => $file_name, 'title' => $title, 'year' => $named['year'], 'show' => $series['show'], 'season' => $series['season'], 'episode' => $series['episode'], 'episode_title' => $series['episode_title'], 'duration' => $this->number_of($values, 'kMDItemDurationSeconds'), 'width' => $this->number_of($values, 'kMDItemPixelWidth'), 'height' => $this->number_of($values, 'kMDItemPixelHeight'), 'size' => $this->size_of($values), 'codecs' => $codecs, 'modified' => $this->text_of($values, 'kMDItemFSContentChangeDate'), 'created' => $this->text_of($values, 'kMDItemFSCreationDate'), 'first_seen' => $this->text_of($values, 'kMDItemDateAdded')];
    $this->record = $record;
    return $this;
  }

  public function number_of($values, $key) {
    if ($object->isset($values[$key])) {
      return $math->round($object->to_number($values[$key]));
    }
    return 0;
  }

  public function text_of($values, $key) {
    if ($object->isset($values[$key])) {
      return $object->to_string($values[$key]);
    }
    return '';
  }

  /* The size as text, whole: sizes pass what 32-bit columns and the
     math library's rounding keep exactly. */
  public function size_of($values) {
    if ($object->isset($values['kMDItemFSSize'])) {
      return $object->to_string($values['kMDItemFSSize']);
    }
    return '0';
  }
}
