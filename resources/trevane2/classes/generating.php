/* Exports: a list of videos through a template into one standalone HTML
   file, reporting progress for long lists. The records come from the
   database (records_of), the thumbnails from the desktop's shared cache,
   embedded as data URIs, so the file stands on its own. */
class Generator {
  public $progress = 0;

  public function __construct($progress) {
    $this->progress = $progress;
  }

  public function clock($seconds) {
    $total = $math->round($object->to_number($seconds));
    $hours = $math->floor($total / 3600);
    $minutes = $math->floor(($total % 3600) / 60);
    $rest = $total % 60;
    $text = '';
    if ($hours > 0) {
      $text = $hours . ':';
      if ($minutes < 10) {
        $text .= '0';
      }
    }
    $text .= $minutes . ':';
    if ($rest < 10) {
      $text .= '0';
    }
    return $text . $rest;
  }

  public function two_digits($number) {
    $number = $object->to_number($number);
    if ($number < 10) {
      return '0' . $number;
    }
    return $object->to_string($number);
  }

  /* The values a template row is filled with, from an items record. */
  public function row_of($record) {
    $title = $record['title'];
    if ($record['show'] != '') {
      $title = $record['show'] . ' S' . $this->two_digits($record['season']) . 'E' . $this->two_digits($record['episode']);
      if ($object->to_string($record['episode_title']) != '') {
        $title = $title . ' · ' . $record['episode_title'];
      }
    }
    $title = $object->strings->trim($object->to_string($title));
    if ($title == '') {
      $title = $object->to_string($record['file_name']);
    }
    if ($title == '') {
      /* A viewing of a video the library has since lost. */
      $title = 'A video no longer in the library';
    }
    $watched = '';
    if ($object->to_number($record['watched']) == 1) {
      $watched = 'Watched';
    }
    $when = '';
    if ($object->isset($record['started'])) {
      $when = $object->strings->substr($object->to_string($record['started']), 0, 16);
    }
    $duration = '';
    if ($object->to_number($record['duration']) > 0) {
      $duration = $this->clock($record['duration']);
    }
    $row = ['title' => $title, 'duration' => $duration, 'folder' => $record['folder'], 'file' => $record['file_name'], 'thumb' => '', 'watched' => $watched, 'when' => $when];
    return $row;
  }

  /* The HTML text of the export; '' when the template cannot be used
     (its problem says why). */
  public function export($template, $heading, $records) {
    $rows = [];
    $report = $this->progress;
    foreach ($records as $i => $record) {
      $rows[] = $this->row_of($record);
      if ((($i + 1) % 100) == 0 && $object->typeof($report) == 'function') {
        $report($i + 1, $records->length);
      }
    }
    return $template->render($heading, $rows);
  }

  /* The records of an export, in the order they are shown: the columns
     row_of reads, plus path (for the thumbnail; '' when the entry is not
     a video of the library). What is one of: a season ['show', 'season'],
     a folder ['location', 'folder'] with everything below it, a month of
     the watch log ['month'] (one record per viewing, with its start),
     a playlist ['playlist']. */
  public function records_of($db, $what) {
    $columns = 'i.id, coalesce(i.path, ?9) AS path, coalesce(i.title, ?9) AS title, coalesce(i.show, ?9) AS show, coalesce(i.season, 0) AS season, coalesce(i.episode, 0) AS episode, coalesce(i.episode_title, ?9) AS episode_title, coalesce(i.duration, 0) AS duration, coalesce(i.folder, ?9) AS folder, coalesce(i.file_name, ?9) AS file_name, coalesce(s.watched, 0) AS watched';
    $state = ' LEFT JOIN item_state s ON s.item_id = i.id';
    $kind = $object->to_string($what['kind']);
    if ($kind == 'season') {
      return $db->get_rows('SELECT ' . $columns . ' FROM items i' . $state . ' WHERE i.present = 1 AND i.show = ?1 AND i.season = ?2 ORDER BY i.episode, i.title', [$object->to_string($what['show']), $object->to_number($what['season']), 0, 0, 0, 0, 0, 0, '']);
    }
    if ($kind == 'folder') {
      return $db->get_rows('SELECT ' . $columns . ' FROM items i' . $state . ' WHERE i.present = 1 AND i.location_id = ?1 AND (?2 = ?9 OR i.folder = ?2 OR substr(i.folder, 1, length(?2) + 1) = ?2 || ?3) ORDER BY i.folder, i.file_name', [$object->to_number($what['location']), $object->to_string($what['folder']), '/', 0, 0, 0, 0, 0, '']);
    }
    if ($kind == 'month') {
      return $db->get_rows('SELECT ' . $columns . ', w.started FROM watch_sessions w LEFT JOIN items i ON i.id = w.item_id' . $state . ' WHERE substr(w.started, 1, 7) = ?1 ORDER BY w.id', [$object->to_string($what['month']), 0, 0, 0, 0, 0, 0, 0, '']);
    }
    if ($kind == 'playlist') {
      /* An entry keeps the title it was given (an imported playlist's)
         over the library's; a stream or a missing file has no picture. */
      return $db->get_rows('SELECT ' . $columns . ' FROM playlist_entries e LEFT JOIN items i ON i.id = e.item_id' . $state . ' WHERE e.playlist_id = ?1 ORDER BY e.position', [$object->to_number($what['playlist']), 0, 0, 0, 0, 0, 0, 0, '']);
    }
    return [];
  }

  /* Runs an export without holding the program up: the thumbnails are
     asked for by four chains, each asking for its next one when the last
     is answered (answers come later and run beside other script work), then
     the rows are written in batches, each batch a call of its own from
     the messages queue, so page messages are answered between them.
     Nothing the chains share is counted up or down: each has its own
     rows, its own count and its own finished mark, and the one that
     finds every mark set starts the rows, through $object->once, so they
     start once. progress($done, $total, $phase) hears of pictures every
     50 rows of the first chain ('pictures') and of every batch ('rows');
     done($html) gets the page, or '' with the reason in
     $template->problem. */
  public function run($template, $heading, $records, $done) {
    $chains = 4;
    $job = ['template' => $template, 'heading' => $heading, 'records' => $records, 'done' => $done, 'rows' => [], 'pieces' => [], 'at' => 0, 'chains' => $chains, 'finished' => [], 'too_large' => []];
    $parts = $template->parts($heading, $records->length);
    if ($object->typeof($parts) != 'array') {
      $done('');
      return 0;
    }
    $job['parts'] = $parts;
    $rows = $job['rows'];
    foreach ($records as $i => $record) {
      $row = $this->row_of($record);
      $row['number'] = $i + 1;
      $row['thumb'] = $this->no_picture();
      $rows[] = $row;
    }
    if ($object->isset($parts['uses']['thumb']) == 0) {
      $this->write_rows($job);
      return 1;
    }
    $generator = $this;
    $job['start_rows'] = function() {
      $too_large = 0;
      foreach ($job['too_large'] as $count) {
        $too_large = $too_large + $count;
      }
      if ($too_large > 0) {
        $object->log('export: ' . $too_large . ' thumbnails larger than 128 KiB left out');
      }
      $generator->write_rows($job);
    };
    $finished = $job['finished'];
    $too_large = $job['too_large'];
    $chain = 0;
    while ($chain < $chains) {
      $finished[] = 0;
      $too_large[] = 0;
      $chain++;
    }
    $chain = 0;
    while ($chain < $chains) {
      $this->ask_thumbnail($job, $chain, $chain);
      $chain++;
    }
    return 1;
  }

  /* A row without a picture gets an empty transparent one, so an image
     element never shows broken and the rows keep their shape. */
  public function no_picture() {
    $semicolon = ';';
    return 'data:image/gif' . $semicolon . 'base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
  }

  /* The picture of row i, then the chain's next row. */
  public function ask_thumbnail($job, $chain, $i) {
    $generator = $this;
    $rows = $job['rows'];
    $total = $rows->length;
    if ($i >= $total) {
      $this->chain_finished($job, $chain);
      return 0;
    }
    if ($chain == 0 && ($i % 50) == 0 && $i > 0) {
      $this->report($i, $total, 'pictures');
    }
    $row = $rows[$i];
    $path = $object->to_string($job['records'][$i]['path']);
    if ($path == '') {
      $this->ask_thumbnail($job, $chain, $i + $job['chains']);
      return 0;
    }
    $files->thumbnail($path, function($png) {
      if ($png != '') {
        $uri = $generator->data_uri($job, $chain, $png);
        if ($uri != '') {
          $row['thumb'] = $uri;
        }
      }
      $generator->ask_thumbnail($job, $chain, $i + $job['chains']);
    }, 'large');
    return 1;
  }

  public function chain_finished($job, $chain) {
    $finished = $job['finished'];
    $finished[$chain] = 1;
    foreach ($finished as $mark) {
      if ($mark == 0) {
        return 0;
      }
    }
    $object->once($job['start_rows']);
    return 1;
  }

  public function report($done, $total, $phase) {
    $report = $this->progress;
    if ($object->typeof($report) == 'function') {
      $report($done, $total, $phase);
    }
  }

  /* A PNG as a data URI. The file is read in one 128 KiB chunk: Base64
     of consecutive chunks does not join into one valid text, so a
     larger picture is left out (counted) rather than embedded broken. */
  public function data_uri($job, $chain, $png) {
    if ($files->get_file_part($png, 1) != '') {
      $too_large = $job['too_large'];
      $too_large[$chain] = $too_large[$chain] + 1;
      return '';
    }
    $base64 = $files->get_file_part($png, 0);
    if ($base64 == '') {
      return '';
    }
    $semicolon = ';';
    return 'data:image/png' . $semicolon . 'base64,' . $base64;
  }

  /* Writes the next batch of rows; the batch after it is dispatched, so
     a long export gives way to the page's messages. */
  public function write_rows($job) {
    $batch = 50;
    $rows = $job['rows'];
    $total = $rows->length;
    $end = $job['at'] + $batch;
    if ($end > $total) {
      $end = $total;
    }
    $template = $job['template'];
    $parts = $job['parts'];
    $at = $job['at'];
    $pieces = $job['pieces'];
    while ($at < $end) {
      $pieces[] = $template->row_html($parts, $rows[$at]);
      $at++;
    }
    $job['at'] = $end;
    $this->report($end, $total, 'rows');
    if ($end < $total) {
      $generator = $this;
      $object->dispatch(function() {
        $generator->write_rows($job);
      }, []);
      return 0;
    }
    $done = $job['done'];
    $done($parts['head'] . $object->strings->join($job['pieces'], '') . $parts['tail']);
    return 1;
  }
}
