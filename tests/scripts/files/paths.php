/* Paths are text: these functions never look at the disk. */
$object->log($files->append_path('/music/albums/', 'live.mp3'));
$parts = $files->remove_path_component('/music/albums/live.mp3');
$object->log($parts['path'] . ' + ' . $parts['last_component']);
$object->log($files->remove_path_component('live.mp3'));
$object->log($files->path_components('/music/albums'));
$object->log($files->get_extension('backup.tar.gz'));
$object->log($files->get_extension('/music/albums'));
$folders = $files->partition_by_parent_folder([['path' => '/x/a'], ['path' => '/y/b'], ['path' => '/x/c']], 'path');
$object->log($folders['/x']);
$object->log($object->keys($folders));
/* What is not a string gives 0, or no value at all for get_extension (a
   call without a value shows as the function called). */
$object->log($files->append_path('/music', 3));
$object->log($files->path_components(['/music']));
$object->log($files->get_extension(7));
/* expect:
output: /music/albums/live.mp3
output: /music/albums + live.mp3
output: {"path":"","last_component":"live.mp3"}
output: ["\/","music","albums"]
output: gz
output: 
output: [{"path":"\/x\/a"},{"path":"\/x\/c"}]
output: ["\/x","\/y"]
output: 0
output: 0
output: <function get_extension>
intermediateResult : (null)
*/
