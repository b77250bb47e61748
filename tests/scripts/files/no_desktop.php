/* env: ZENTU_PANEL_ANSWER= */
/* Without an answer a panel is cancelled: save calls its cancel function,
   picker calls nothing. */
$files->save(1, 'draft.txt', 'text', function($path) { $object->log('saved ' . $path); }, function() {
  $object->log('save cancelled');
  $files->picker('', 1, 1, function($path) { $object->log('picked ' . $path); });
});
$object->log($files->exists('draft.txt'));
/* expect:
picker : [[1,"draft.txt","text","undefined","undefined"]]
output: 0
intermediateResult : (null)
output: save cancelled
picker : [["",1,1,"undefined"]]
*/
