/* A built-in function made to hold itself, and one of a library inside
   $object: the run's teardown lets both go with their libraries (a leak
   check of the sanitizer builds watches this test). */
$f = $object->set_dict_value(1, 1, 2);
$f[] = $f(1);
$g = $object->strings->trim;
$g[] = $g;
$object->log($object->strings->trim(' kept '));

/* expect:
output: kept
intermediateResult : (null)
*/
