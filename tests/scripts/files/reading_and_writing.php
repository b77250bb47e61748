/* A program runs in an empty folder of its own, so relative paths land there. */
$object->log($files->exists('notes.txt'));
$object->log($files->write('first', 'notes.txt'));
$object->log($files->write('second', 'notes.txt'));
$object->log($files->exists('notes.txt') . ' ' . $files->is_readable('notes.txt') . ' ' . $files->is_dir('notes.txt') . ' ' . $files->is_dir('.'));
$object->log($files->list_files('.'));
$object->log($files->get_file_part('notes.txt', 0));
$object->log($files->get_file_part('notes.txt', 1));
/* Chunks copy a file piece by piece. */
$files->set_file_part('copy.txt', 0, $files->get_file_part('notes.txt', 0));
$object->log($files->get_file_part('copy.txt', 0));
/* Failures answer quietly; a missing file's part is no value, which shows
   as the function called. */
$object->log($files->get_file_part('missing.txt', 0));
$object->log($files->list_files('missing'));
$object->log($files->write(12, 'number.txt'));
$object->log($files->exists('number.txt'));
$object->log($files->read_text('../notes'));
/* expect:
output: 0
output: 1
output: 1
output: 1 1 0 1
output: ["notes.txt"]
output: c2Vjb25k
output: 
output: c2Vjb25k
output: <function get_file_part>
output: []
output: 0
output: 0
output: 0
intermediateResult : (null)
*/
