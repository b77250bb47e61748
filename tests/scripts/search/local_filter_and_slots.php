/* env: XDG_CACHE_HOME=cache */
/* The local filter keeps the elements that the predicate accepts, with
   their positions; one key finds nothing. */
$items = [['name' => 'a.mov', 'size' => 5], ['name' => 'b.mp3', 'size' => 50], ['name' => 'c.txt', 'size' => 7], ['name' => 'd.mov', 'size' => 70]];
$found = $files->search->get_results('size > %@', [10], $items);
$object->log($found);
$object->log($found['indicies'][1] + 1);
$object->log($files->search->get_results('key'));
/* Starting a search again replaces the first one: only the second reports. */
$files->write('x', 'one.txt');
$files->search->new_search('kMDItemFSName == %@', ['one.txt'], ['.'], function($items) {
  $object->log('first search ' . $items->length);
}, function($items) {});
$files->search->new_search('kMDItemFSName == %@', ['one.txt'], ['.'], function($items) {
  $object->log('second search ' . $items->length);
  $files->search->stop_search();
}, function($items) {});
/* expect:
item is : 10 - number
res:  {"results":[{"name":"b.mp3","size":50},{"name":"d.mov","size":70}],"indicies":[1,3]}
output: {"results":[{"name":"b.mp3","size":50},{"name":"d.mov","size":70}],"indicies":[1,3]}
output: 4
output: <function get_results>
self interpretation: {"new_search_b":"undefined","stop_search_b":"undefined","new_search":"undefined","stop_search":"undefined","get_results":"undefined"} - <PHPInterpretation>
new_search : kMDItemFSName == %@ - ["one.txt"] - ["."]
item is : one.txt - string
self interpretation: {"new_search_b":"undefined","stop_search_b":"undefined","new_search":"undefined","stop_search":"undefined","get_results":"undefined"} - <PHPInterpretation>
new_search : kMDItemFSName == %@ - ["one.txt"] - ["."]
item is : one.txt - string
intermediateResult : (null)
A data batch has been received
output: second search 1
*/
