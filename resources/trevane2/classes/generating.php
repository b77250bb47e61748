/* Exports: a list of videos through a template into one standalone HTML
   file, reporting progress every hundred rows for long lists. */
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

  /* The values a template row is filled with, from an items record. */
  public function row_of($record) {
    $title = $record['title'];
    if ($record['show'] != '') {
      $title = $record['show'] . ' ' . $record['season'] . 'x' . $record['episode'] . ' ' . $record['episode_title'];
    }
    $row = ['title' => $object->strings->trim($title), 'duration' => $this->clock($record['duration']), 'folder' => $record['folder'], 'file' => $record['file_name'], 'thumb' => ''];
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
}
