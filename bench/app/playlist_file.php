/* A playlist file of 10,000 entries (FOLDER/long.m3u8) imported into a new
   playlist when STAGE is 1 or more, and that playlist exported again to
   FOLDER/again.m3u8 when STAGE is 2. STAGE 0 sets up only, for the
   set-up's share of the time. */
$db = $data->fetch('main');
$owners = [new Library($db, 0), new PlaylistStore($db)];
$steps = [];
foreach ($owners as $owner) {
  foreach ($owner->schema_steps() as $step) {
    $steps[] = $step;
  }
}
$schema = new Schema($db);
$schema->add_steps($steps);
$schema->migrate();
$store = new PlaylistStore($db);
if (STAGE > 0) {
  $imported = $store->import_file('FOLDER/long.m3u8');
  $object->log('imported ' . $imported['entries']);
  if (STAGE > 1) {
    $object->log('exported ' . $store->export_file($imported['id'], 'FOLDER/again.m3u8'));
  }
}
