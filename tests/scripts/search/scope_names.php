/* env: XDG_CACHE_HOME=cache HOME=. */
/* Scope names: the home folder scope finds the program's folder (its home
   here); the cloud documents scope finds nothing and says so once. */
$files->write('a', 'notes.txt');
$files->search->new_search('kMDItemFSName ENDSWITH %@', ['.txt'], ['NSMetadataQueryUbiquitousDocumentsScope', 'NSMetadataQueryUserHomeScope'], function($items) {
  $object->log('found ' . $items->length . ' ' . $items[0]->get_values(['DisplayName'])['kMDItemDisplayName']);
  $files->search->new_search_b('kMDItemFSName ENDSWITH %@', ['.txt'], ['NSMetadataQueryUbiquitousDataScope'], function($items) {
    $object->log('cloud ' . $items->length);
    $files->search->stop_search_b();
  }, function($items) {});
  $files->search->stop_search();
}, function($items) {});
/* expect:
self interpretation: {"new_search_b":"undefined","stop_search_b":"undefined","new_search":"undefined","stop_search":"undefined","get_results":"undefined"} - <PHPInterpretation>
new_search : kMDItemFSName ENDSWITH %@ - [".txt"] - ["NSMetadataQueryUbiquitousDocumentsScope","NSMetadataQueryUserHomeScope"]
item is : .txt - string
search scope NSMetadataQueryUbiquitousDocumentsScope: there is no cloud document store on this system; it finds nothing
intermediateResult : (null)
A data batch has been received
output: found 1 notes.txt
self interpretation: {"new_search_b":"undefined","stop_search_b":"undefined","new_search":"undefined","stop_search":"undefined","get_results":"undefined"} - <PHPInterpretation>
new_search : kMDItemFSName ENDSWITH %@ - [".txt"] - ["NSMetadataQueryUbiquitousDataScope"]
item is : .txt - string
search scope NSMetadataQueryUbiquitousDataScope: there is no cloud document store on this system; it finds nothing
A data batch has been received
output: cloud 0
*/
