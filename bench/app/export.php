/* A playlist of ROWS entries over three real videos exported through the
   Cards template (thumbnails embedded) to FOLDER/export.html. With ROWS 0
   it sets up only, for the set-up's share of the time. */
$db = $data->fetch('main');
$owners = [new Library($db, 0), new PlaylistStore($db), new WatchLog($db), new TemplateStore($db)];
$steps = [];
foreach ($owners as $owner) {
  foreach ($owner->schema_steps() as $step) {
    $steps[] = $step;
  }
}
$schema = new Schema($db);
$schema->add_steps($steps);
$schema->migrate();
foreach ([1, 2, 3] as $i) {
  $db->execute('INSERT INTO items (id, location_id, path, folder, file_name, title, duration, present) VALUES (?, 1, ?, ?, ?, ?, ?, 1)', [$i, 'FOLDER/clip' . $i . '.mp4', '', 'clip' . $i . '.mp4', 'Clip ' . $i, 600 * $i]);
}
$db->execute('INSERT INTO playlists (id, name) VALUES (1, ?)', ['Bench']);
$db->execute('WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k + 1 < ?1) INSERT INTO playlist_entries (playlist_id, position, item_id, path, title, duration) SELECT 1, k, (k % 3) + 1, ?2, ?2, 0 FROM n WHERE ?1 > 0', [ROWS, '']);
$generator = new Generator(0);
$records = $generator->records_of($db, ['kind' => 'playlist', 'playlist' => 1]);
$store = new TemplateStore($db);
if ($records->length > 0) {
  $generator->run($store->named('Cards'), 'Bench', $records, function($html) {
    $object->log('written ' . $files->write($html, 'FOLDER/export.html'));
  });
}
