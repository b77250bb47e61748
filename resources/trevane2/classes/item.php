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

/* Subtitle files beside a video, and their text as the page's player
   takes it (WebVTT). A sidecar has the video's name without its extension
   (or with it: "Film.mkv.srt"), then an optional part naming its language
   and kind ("Film.en.srt", "Film.pt-BR.vtt", "Film.en.forced.srt"), and the
   extension .srt or .vtt, all without regard to case. A name that is the
   name of another video of the folder followed by such a part belongs to
   that video: "Film.Part.2.srt" is not "Film.mkv"'s when "Film.Part.2.mkv"
   is there. */
class Subtitles {
  public $videos = '|mkv|mp4|m4v|avi|mov|webm|wmv|mpg|mpeg|ts|m2ts|ogv|flv|3gp|';
  /* Words of the name part that tell a kind of track, not a language. */
  public $kinds = '|forced|sdh|cc|hi|default|full|';
  public $cr = '';
  public $crlf = '';

  public function __construct() {
    /* The script's strings cannot hold a carriage return. */
    $breaks = $object->fromJSON('["\r", "\r\n"]');
    $this->cr = $breaks[0];
    $this->crlf = $breaks[1];
  }

  /* The name without its extension. */
  public function stem($name) {
    $s = $object->strings;
    $extension = $files->get_extension($name);
    if ($extension == '') {
      return $name;
    }
    return $s->substr($name, 0, ($s->strlen($name) - $s->strlen($extension)) - 1);
  }

  /* ['part' => the name part] of a subtitle file for a video ('' for
     "Film.srt"), or 0 when the file is not the video's sidecar. */
  public function name_part($video_name, $name) {
    $s = $object->strings;
    $extension = $s->lower($files->get_extension($name));
    if ($extension != 'srt' && $extension != 'vtt') {
      return 0;
    }
    $stem = $s->lower($this->stem($name));
    $full = $s->lower($video_name);
    $base = $s->lower($this->stem($video_name));
    foreach ([$full, $base] as $start) {
      if ($stem == $start) {
        return ['part' => ''];
      }
      $length = $s->strlen($start) + 1;
      if ($s->substr($stem, 0, $length) == ($start . '.')) {
        return ['part' => $s->substr($this->stem($name), $length)];
      }
    }
    return 0;
  }

  /* The language and the label of a name part: the first word that looks
     like a language code ("en", "pt-BR", "eng") is the language; the words
     of a kind (forced, SDH) are the note; otherwise the words are the
     label ("English"). */
  public function describe($part) {
    $s = $object->strings;
    $language = '';
    $notes = [];
    $words = [];
    foreach ($s->split($part, '.') as $word) {
      $lower = $s->lower($word);
      /* "hi" alone is Hindi; after a language, hearing impaired. */
      $kind = ($s->strpos($this->kinds, '|' . $lower . '|') >= 0) && (($language != '') || ($lower != 'hi'));
      if ($word == '') {
        $kind = 0;
      } else if ($kind) {
        $notes[] = $word;
      } else if (($language == '') && ($object->regex->reg_match('^[a-z]{2,3}([-_][a-z0-9]{2,4})?$', $word)->length > 0)) {
        $language = $s->str_replace('_', '-', $word);
      } else {
        $words[] = $word;
      }
    }
    $label = $s->join($words, ' ');
    if ($label == '' && $language == '') {
      $label = 'Subtitles';
    }
    return ['language' => $language, 'label' => $label, 'note' => $s->join($notes, ' ')];
  }

  /* The sidecars of a video, from one listing of its folder: file, path,
     extension, language, label and note; tracks of a kind (forced ones)
     after the others, then by name. */
  public function sidecars($path) {
    $s = $object->strings;
    $parts = $files->remove_path_component($path);
    $folder = $parts['path'];
    $video_name = $parts['last_component'];
    $names = $files->list_files($folder);
    /* The stems of the folder's other videos, whose sidecars these are not. */
    $others = [];
    foreach ($names as $name) {
      if ($name != $video_name && $s->strpos($this->videos, '|' . $s->lower($files->get_extension($name)) . '|') >= 0) {
        $others[] = $this->stem($name);
      }
    }
    $found = [];
    foreach ($names as $name) {
      $part = $this->name_part($video_name, $name);
      if ($object->typeof($part) == 'array') {
        if ($this->belongs_to_other($name, $video_name, $others)) {
          $part = 0;
        }
      }
      if ($object->typeof($part) == 'array') {
        $track = $this->describe($part['part']);
        $track['file'] = $name;
        $track['path'] = $files->append_path($folder, $name);
        $track['extension'] = $s->lower($files->get_extension($name));
        $found[] = $track;
      }
    }
    $object->sort($found, function($a, $b) {
      $order = ($a['note'] != '') - ($b['note'] != '');
      if ($order == 0) {
        $order = $object->strings->compare($object->strings->lower($a['file']), $object->strings->lower($b['file']));
      }
      if ($order == 0) {
        $order = $object->strings->compare($a['file'], $b['file']);
      }
      /* The comparator gives 1 for "a before b". */
      return 0 - $order;
    });
    return $found;
  }

  /* Whether a subtitle file names another video of the folder more
     closely than this one ("Film.Part.2.srt" beside "Film.Part.2.mkv"). */
  public function belongs_to_other($name, $video_name, $others) {
    $own = $object->strings->strlen($this->stem($video_name));
    foreach ($others as $other) {
      if ($object->strings->strlen($other) > $own) {
        if ($object->typeof($this->name_part($other . '.x', $name)) == 'array') {
          return 1;
        }
      }
    }
    return 0;
  }
  public function fraction($digits) {
    return $object->strings->substr($digits . '00', 0, 3);
  }

  /* A time as WebVTT writes it (hh:mm:ss.ttt), from four runs of digits
     of "1:02:03,5" (the fraction's digits as written: ",5" is half a
     second). */
  public function vtt_time($digits, $at) {
    return $this->two($digits[$at]['value']) . ':' . $this->two($digits[$at + 1]['value']) . ':' . $this->two($digits[$at + 2]['value']) . '.' . $this->fraction($digits[$at + 3]['value']);
  }

  public function two($digits) {
    if ($object->strings->strlen($digits) == 1) {
      return '0' . $digits;
    }
    return $digits;
  }

  /* A cue's timing line as WebVTT writes it, or '' when the line is no
     timing line or its times cannot be (a minute or second past 59, an
     end not after the start). Times of the same form compare as text,
     which is cheaper here than arithmetic. */
  public function timing($line) {
    $found = $object->regex->reg_match('^[0-9]+:[0-5]?[0-9]:[0-5]?[0-9][,.][0-9]{1,3} *--> *[0-9]+:[0-5]?[0-9]:[0-5]?[0-9][,.][0-9]{1,3}', $line);
    if ($found->length == 0) {
      return '';
    }
    $s = $object->strings;
    $digits = $object->regex->reg_match('[0-9]+', $found[0]['value']);
    $start = $this->vtt_time($digits, 0);
    $end = $this->vtt_time($digits, 4);
    $order = $s->strlen($end) - $s->strlen($start);
    if ($order == 0) {
      $order = $s->compare($end, $start);
    }
    if ($order <= 0) {
      return '';
    }
    return $start . ' --> ' . $end;
  }

  /* Cue text as WebVTT takes it: <i>, <b> and <u> kept (in lower case,
     without attributes), other tags (<font color=...>) and override
     codes ({\an8}) dropped, and a "<" or "&" of the text escaped so that
     it stays text. */
  public function cue_text($text) {
    $s = $object->strings;
    $pieces = [];
    $from = 0;
    foreach ($object->regex->reg_match('</?[a-z][^<>\n]*>|\{\\[^{}\n]*\}|[<&]', $text) as $match) {
      $pieces[] = $s->substr($text, $from, $match['position'] - $from);
      $from = $match['position'] + $match['length_value'];
      $value = $s->lower($match['value']);
      if ($value == '&') {
        $pieces[] = '&amp;';
      } else if ($value == '<') {
        $pieces[] = '&lt;';
      } else {
        $name = $object->regex->reg_match('^</?[a-z]+', $value)[0]['value'];
        if (($name == '<i') || ($name == '<b') || ($name == '<u') || ($name == '</i') || ($name == '</b') || ($name == '</u')) {
          $pieces[] = $name . '>';
        }
      }
    }
    $pieces[] = $s->substr($text, $from);
    return $s->join($pieces, '');
  }

  /* SubRip text to WebVTT: ['vtt' => text, 'cues' => cues kept,
     'skipped' => cues whose timing was bad]. Line ends of any kind; cue
     numbers dropped; a cue runs from its timing line to the next blank
     line (or the next timing line, for files that leave the blank line
     out); cues without text are left out. */
  public function to_vtt($srt) {
    $s = $object->strings;
    $nl = $s->get_newline();
    $text = $s->str_replace($this->cr, $nl, $s->str_replace($this->crlf, $nl, $srt));
    $out = ['WEBVTT', ''];
    $cue = [];
    $cues = 0;
    $skipped = 0;
    /* 0: between cues; 1: in a cue; 2: in a cue whose timing was bad */
    $in = 0;
    /* Most lines are text: they take the fewest steps. */
    foreach ($s->split($this->cue_text($text), $nl) as $line) {
      $line = $s->trim($line);
      if ($line == '') {
        $cues += $this->add_cue($cue, $out);
        $cue = [];
        $in = 0;
      } else if ($s->strpos($line, '-->') < 0) {
        if ($in == 1) {
          $cue[] = $line;
        }
      } else {
        $times = $this->timing($line);
        if ($times != '') {
          /* Without a blank line before it, the cue's number ended the last cue. */
          if (($cue->length > 1) && $s->is_numeric($cue[$cue->length - 1])) {
            $object->array_shift($cue);
          }
          $cues += $this->add_cue($cue, $out);
          $cue = [$times];
          $in = 1;
        } else if ($in == 1) {
          /* An arrow in the text would read as a timing line. */
          $cue[] = $s->str_replace('-->', '--&gt;', $line);
        } else {
          $skipped++;
          $in = 2;
        }
      }
    }
    $cues += $this->add_cue($cue, $out);
    return ['vtt' => $s->join($out, $nl), 'cues' => $cues, 'skipped' => $skipped];
  }

  /* A cue's lines (its timing line first) into the WebVTT text; 1 when
     it had text, 0 when it had none and was left out. */
  public function add_cue($cue, $out) {
    if ($cue->length < 2) {
      return 0;
    }
    $out[] = $object->strings->join($cue, $object->strings->get_newline());
    $out[] = '';
    return 1;
  }
  /* One sidecar as the page's track: ['file', 'language', 'label',
     'note', 'vtt'], or 0 when it cannot be offered; then one log line
     says why, and the video plays without it. */
  public function track($sidecar) {
    $s = $object->strings;
    $why = '';
    $vtt = '';
    $text = $files->read_file($sidecar['path']);
    if ($this->is_text($text) == 0) {
      if ($files->exists($sidecar['path']) == 0) {
        $why = 'it is gone';
      } else if ($files->is_readable($sidecar['path']) == 0) {
        $why = 'it cannot be read';
      } else if ($files->get_file_part($sidecar['path'], 64) != '') {
        /* chunk 64 starts at 8 MiB */
        $why = 'it is larger than 8 MB';
      } else {
        $why = 'it is not UTF-8 text';
      }
    } else if ($sidecar['extension'] == 'vtt') {
      $head = $s->substr($text, 0, 7);
      if (($s->substr($head, 0, 6) != 'WEBVTT') || (($s->strlen($head) == 7) && ($s->trim($s->substr($head, 6)) != ''))) {
        $why = 'it does not start with WEBVTT';
      } else {
        $vtt = $text;
      }
    } else {
      $converted = $this->to_vtt($text);
      if ($converted['cues'] == 0) {
        $why = 'it has no cues';
        if ($converted['skipped'] > 0) {
          $why = 'none of its ' . $converted['skipped'] . ' cues has a good timing line';
        }
      } else {
        $vtt = $converted['vtt'];
        if ($converted['skipped'] > 0) {
          $object->log('subtitles of ' . $sidecar['file'] . ': ' . $converted['skipped'] . ' cues with a bad timing line left out');
        }
      }
    }
    if ($why != '') {
      $object->log('subtitles not offered: ' . $sidecar['path'] . ': ' . $why);
      return 0;
    }
    return ['file' => $sidecar['file'], 'language' => $sidecar['language'], 'label' => $sidecar['label'], 'note' => $sidecar['note'], 'vtt' => $vtt];
  }

  /* Whether read_file gave text (a file holding "0" included) and not
     its 0; comparisons take a text for a number, JSON tells them apart. */
  public function is_text($value) {
    if ($object->typeof($value) != 'number') {
      return 0;
    }
    if ($object->strings->strlen($value) == 1) {
      return $object->toJSON([$value]) != '[0]';
    }
    return 1;
  }

  /* Every sidecar of a video that can be offered, as the page's tracks. */
  public function tracks($path) {
    $list = [];
    foreach ($this->sidecars($path) as $sidecar) {
      $track = $this->track($sidecar);
      if ($object->typeof($track) == 'array') {
        $list[] = $track;
      }
    }
    return $list;
  }
}
