/* env: ZENTU_PANEL_ANSWER=export.html XDG_CACHE_HOME=cache */
/* modules: trevane2/preg_split trevane2/style_manager trevane2/css_parser trevane2/html_parser trevane2/html_element trevane2/dom trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist trevane2/classes/watchlog trevane2/classes/template_item trevane2/classes/generating */
/* A season exported through a template and the save panel: hostile names
   come out as text (parsed back, no element is made from them), the
   watched mark and the durations are filled, and a row without a
   picture gets an empty one, never a broken image. */
$s = $object->strings;
$db = $data->fetch('main');
$library = new Library($db, 0);
$log = new WatchLog($db);
$store = new TemplateStore($db);
$schema = new Schema($db);
$schema->add_steps($object->concat($library->schema_steps(), $object->concat($log->schema_steps(), $store->schema_steps())));
$schema->migrate();
$hostile = ['<img src=x onerror=alert(1)>', '"' . $s->apos() . '&<>', '</title><script>alert(1)</script>'];
foreach ($hostile as $i => $name) {
  $db->execute('INSERT INTO items (id, location_id, path, folder, file_name, title, show, season, episode, episode_title, duration, present) VALUES (?, 1, ?, ?, ?, ?, ?, 2, ?, ?, ?, 1)', [$i + 1, '/nowhere/' . $i . '.mkv', 'Show', $i . '.mkv', $name, 'Show', $i + 1, $name, 61 + (3600 * $i)]);
}
$log->mark(2, 1, '2026-03-01 20:00:00');

$progress = [];
$generator = new Generator(function($done, $total) {
  $progress[] = $done . ' of ' . $total;
});
$records = $generator->records_of($db, ['kind' => 'season', 'show' => 'Show', 'season' => 2]);
$template = $store->named('Cards');
$files->save(false, 'Show.html', function($path) {
  $generator->run($template, $hostile[0], $records, function($html) {
    $object->log('written: ' . $files->write($html, $path) . ', progress: ' . $object->toJSON($progress));
    $dom = new Dom();
    $root = $dom->parse($files->read_file($path));
    $object->log('elements: script ' . $dom->by_tag($root, 'script')->length . ', img ' . $dom->by_tag($root, 'img')->length . ', h1 ' . $dom->by_tag($root, 'h1')->length);
    foreach ($dom->by_tag($root, 'img') as $img) {
      $object->log('picture: ' . $s->substr($img->get_attribute('src'), 0, 15));
    }
    $object->log('heading is text: ' . ($dom->by_tag($root, 'h1')[0]->text_content() == $hostile[0]));
    $cards = $dom->find_all($root, function($node) {
      if ($node->get_attribute('data-repeat') == 'done') {
        return 1;
      }
      return 0;
    });
    foreach ($cards as $card) {
      $fields = $dom->find_all($card, function($node) {
        if ($node->get_attribute('data-field') != '') {
          return 1;
        }
        return 0;
      });
      $line = [];
      foreach ($fields as $field) {
        $line[] = $field->get_attribute('data-field') . '=' . $field->text_content() . ' (' . $field->children->length . ')';
      }
      $object->log($s->join($line, ' | '));
    }
  });
});

/* What each kind of export covers: a folder with what is below it (not
   a folder whose name only starts the same), a month's viewings in the
   order written, nothing for a kind not known. */
$db->execute('INSERT INTO items (id, location_id, path, folder, file_name, title, present) VALUES (4, 1, ?, ?, ?, ?, 1), (5, 1, ?, ?, ?, ?, 1), (6, 2, ?, ?, ?, ?, 1)', ['/v/Show/x/a.mkv', 'Show/x', 'a.mkv', 'Below', '/v/Shower/b.mkv', 'Shower', 'b.mkv', 'Beside', '/w/Show/c.mkv', 'Show', 'c.mkv', 'Elsewhere']);
$log->record(5, '2026-03-02 21:00:00', 100, 0);
$log->record(4, '2026-03-01 20:00:00', 200, 1);
$log->record(5, '2026-04-01 20:00:00', 300, 0);
$kinds = [['kind' => 'folder', 'location' => 1, 'folder' => 'Show'], ['kind' => 'folder', 'location' => 2, 'folder' => ''], ['kind' => 'month', 'month' => '2026-03'], ['kind' => 'nothing']];
foreach ($kinds as $what) {
  $titles = [];
  foreach ($generator->records_of($db, $what) as $record) {
    $row = $generator->row_of($record);
    $titles[] = $row['title'] . ' ' . $row['when'];
  }
  $object->log($what['kind'] . ': ' . $s->join($titles, ', '));
}

/* Templates: what a template must hold, each lack told in words; a
   template that cannot be used renders nothing. */
$semicolon = ';';
$bad = [['Empty', '   '], ['Cut', '<html><body><ul><li data-repeat="1"><span data-field="title"></span></li></ul><p'], ['No rows', '<html><body><p data-field="title">x</p></body></html>'], ['No title', '<ul><li data-repeat="1"><span data-field="duration"></span></li></ul>'], ['Fine', '<ul><li data-repeat="1" data-field="title"></li></ul><script>var author = 1' . $semicolon . '</script>']];
foreach ($bad as $case) {
  $one = new TemplateItem($case[0], $case[1]);
  $object->log($case[0] . ': ' . $one->check() . ' ' . $one->problem . ' [' . $s->strlen($one->render('h', [['title' => 'a']])) . ']');
}
/* A user's template from a file: taken when usable, refused with the
   reason otherwise, and listed after the shipped looks. */
$files->write('<ol><li data-repeat="1"><b data-field="title"></b></li></ol>', 'Mine.html');
$files->write('<p>nothing repeats</p>', 'Plain list.html');
$object->log('[' . $store->add_file('Mine.html') . '] [' . $store->add_file('Plain list.html') . '] [' . $store->add_file('missing.html') . ']');
$object->log($store->names());
/* expect:
picker : [[false,"Show.html","undefined"]]
output: folder: Show S02E01 · <img src=x onerror=alert(1)> , Show S02E02 · "'&<> , Show S02E03 · </title><script>alert(1)</script> , Below 
output: folder: Elsewhere 
output: month: Beside 2026-03-02 21:00, Below 2026-03-01 20:00
output: nothing: 
output: Empty: 0 The template Empty is empty. [0]
output: Cut: 0 The template Cut does not parse as HTML: unfinished tag. [0]
output: No rows: 0 The template No rows has no element marked data-repeat. [0]
output: No title: 0 The template No title has no element marked data-field="title" inside its data-repeat element. [0]
output: Fine: 1  [104]
log values: [["default",0,0,0]]
input format : default
output: [] [The template Plain list (own) has no element marked data-repeat.] [The template missing.html cannot be read: it must be UTF-8 text of at most 8 MB.]
output: ["Plain list","Cards","Mine"]
intermediateResult : (null)
output: written: 1, progress: ["3 of 3"]
output: elements: script 0, img 3, h1 1
output: picture: data:image/gif;
output: picture: data:image/gif;
output: picture: data:image/gif;
output: heading is text: 1
output: title=Show S02E01 · <img src=x onerror=alert(1)> (1) | duration=1:01 (1) | when= (0) | watched= (0)
output: title=Show S02E02 · "'&<> (1) | duration=1:01:01 (1) | when= (0) | watched=Watched (1)
output: title=Show S02E03 · </title><script>alert(1)</script> (1) | duration=2:01:01 (1) | when= (0) | watched= (0)
*/
