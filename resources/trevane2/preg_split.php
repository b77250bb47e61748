/* Splitting text by a regular expression: the pieces between the
   matches, as the toolkit's parsers and the title cleaner need them. The
   regex library matches without regard to case. */
class PregSplit {
  /* The pieces of a text between the matches of a pattern; empty pieces
     are kept only when keep_empty is 1. */
  public function split($pattern, $text, $keep_empty) {
    $s = $object->strings;
    $pieces = [];
    $from = 0;
    foreach ($object->regex->reg_match($pattern, $text) as $match) {
      $piece = $s->substr($text, $from, $match['position'] - $from);
      if ($piece != '' || $keep_empty == 1) {
        $pieces[] = $piece;
      }
      $from = $match['position'] + $match['length_value'];
    }
    $rest = $s->substr($text, $from);
    if ($rest != '' || $keep_empty == 1) {
      $pieces[] = $rest;
    }
    return $pieces;
  }

  /* The matches themselves, as texts. */
  public function matches($pattern, $text) {
    $list = [];
    foreach ($object->regex->reg_match($pattern, $text) as $match) {
      $list[] = $match['value'];
    }
    return $list;
  }
}
