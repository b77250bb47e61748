$f = function($n) {
  return $f($n + 1);
};
$f(0);
$object->log($object->regex->reg_match('(a+)+b', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'));
