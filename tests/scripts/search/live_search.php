/* env: XDG_CACHE_HOME=cache */
/* A live search over the program's own folder: the whole list, sorted by
   display name, once the folder is gathered and again after each change.
   get_values answers the names in its table that the item has. */
$files->write('bb', 'beta.txt');
$files->write('a', 'Alpha.txt');
$files->write('x', 'other.dat');
$names = function($items) {
  $text = '';
  foreach ($items as $item) {
    $values = $item->get_values(['kMDItemDisplayName', 'FSSize', 'NotAnAttribute']);
    $text .= $values['kMDItemDisplayName'] . ':' . $values['kMDItemFSSize'] . ':' . $values->length . ' ';
  }
  return $text;
};
$files->search->new_search('kMDItemFSName ENDSWITH %@', ['.txt'], ['.'], function($items) {
  $object->log('first ' . $names($items));
  $files->write('ccc', 'gamma.txt');
}, function($items) {
  $object->log('then ' . $names($items));
  $files->search->stop_search();
});
/* expect:
self interpretation: {"new_search_b":"undefined","stop_search_b":"undefined","new_search":"undefined","stop_search":"undefined","get_results":"undefined"} - <PHPInterpretation>
new_search : kMDItemFSName ENDSWITH %@ - [".txt"] - ["."]
item is : .txt - string
intermediateResult : (null)
A data batch has been received
output: first Alpha.txt:1:2 beta.txt:2:2 
A data batch has been received
output: then Alpha.txt:1:2 beta.txt:2:2 gamma.txt:3:2 
*/
