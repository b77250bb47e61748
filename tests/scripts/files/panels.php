/* env: ZENTU_PANEL_ANSWER=chosen.txt */
/* A run without a window answers every panel with ZENTU_PANEL_ANSWER, once
   the top level has finished. */
$after_save = function($path) {
  $object->log('saved ' . $path . ': ' . $files->get_file_part($path, 0));
  $files->save(0, 'other.txt', function($chosen) {
    $object->log('the function writes ' . $chosen . ' itself');
    $files->picker('/tmp/start.txt', 0, 1, function($picked) { $object->log('picked ' . $picked); });
  });
};
$answer = $files->save(1, 'draft.txt', 'saved text', $after_save, function() { $object->log('cancelled'); });
$object->log($answer);
/* expect:
picker : [[1,"draft.txt","saved text","undefined","undefined"]]
output: NULL
intermediateResult : (null)
output: saved chosen.txt: c2F2ZWQgdGV4dA==
picker : [[0,"other.txt","undefined"]]
output: the function writes chosen.txt itself
picker : [["\/tmp\/start.txt",0,1,"undefined"]]
output: picked chosen.txt
*/
