/* A call of something that is not a function logs where it was written and
   goes on with no value, however deep the member chain: the statement, the
   loop around it and the caller all continue. */
class Store {
  public $db = 0;
  public function load() {
    $this->db = $data->fetch('main');
    $rows = $this->db->fetch_all('SELECT 1');
    return 'loaded ' . $object->typeof($rows);
  }
}
$object->log('start');
$name = $object->strings->upper('ann');
$object->log('name: ' . $name);
$d = ['inner' => ['a' => 1]];
foreach ([1, 2] as $i) {
  $d['inner']->nope($i);
  $object->log('pass ' . $i);
}
$store = new Store();
$object->log($store->load());
$missing(1);
$object->log($object->strings->strlen('abc'));
/* expect:
output: start
not a function : ->upper at mistaken_calls.php:13
output: name: 
not a function : ->nope at mistaken_calls.php:17
output: pass 1
not a function : ->nope at mistaken_calls.php:17
output: pass 2
not a function : ->fetch_all at mistaken_calls.php:8
output: loaded undefined
not a function : $missing at mistaken_calls.php:22
output: 3
intermediateResult : (null)
*/
