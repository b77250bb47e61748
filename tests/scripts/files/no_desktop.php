/* env: ZENTU_PANEL_ANSWER= DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent */
/* Without an answer a panel is cancelled: save calls its cancel function,
   picker calls nothing. Without a desktop, open_folder shows nothing. */
$files->save(1, 'draft.txt', 'text', function($path) { $object->log('saved ' . $path); }, function() {
  $object->log('save cancelled');
  $files->picker('', 1, 1, function($path) { $object->log('picked ' . $path); });
});
$object->log($files->open_folder('.'));
$object->log($files->exists('draft.txt'));
/* expect:
picker : [[1,"draft.txt","text","undefined","undefined"]]
output: 0
output: 0
intermediateResult : (null)
output: save cancelled
picker : [["",1,1,"undefined"]]
*/
