/* The closing "keys" line of a key-and-value foreach over a dictionary
   prints every entry, also the undefined one that reading a missing key
   left behind. */
$d = ['x' => 1];
$seen = $d['nope'];
foreach ($d as $k => $v) { $object->log($k); }
/* expect:
output: x
keys : ["x"] - {"x":1,"nope":"undefined"}
intermediateResult : (null)
*/
