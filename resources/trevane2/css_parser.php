/* Reads CSS text into rules: [['selector' => ..., 'declarations' =>
   [property => value]], ...], comments dropped. At-rules (media queries
   and the like) are kept whole as rules with the selector "@" and their
   text under "text", so nothing is lost when a sheet is written back. */
class CssParser {
  public function without_comments($css) {
    $s = $object->strings;
    $opening = '/' . '*';
    $closing = '*' . '/';
    $text = '';
    $rest = $css;
    $start = $s->strpos($rest, $opening);
    while ($start >= 0) {
      $text .= $s->substr($rest, 0, $start);
      $rest = $s->substr($rest, $start + 2);
      $end = $s->strpos($rest, $closing);
      if ($end < 0) {
        $rest = '';
      } else {
        $rest = $s->substr($rest, $end + 2);
      }
      $start = $s->strpos($rest, $opening);
    }
    return $text . $rest;
  }

  public function declarations($body) {
    $s = $object->strings;
    $list = $object->create();
    $semicolon = ';';
    foreach ($s->split($body, $semicolon) as $part) {
      $colon = $s->strpos($part, ':');
      if ($colon > 0) {
        $name = $s->lower($s->trim($s->substr($part, 0, $colon)));
        $value = $s->trim($s->substr($part, $colon + 1));
        if ($s->strlen($name) > 0 && $s->strlen($value) > 0) {
          $list[$name] = $value;
        }
      }
    }
    return $list;
  }

  public function parse($css) {
    $s = $object->strings;
    $rules = [];
    $rest = $this->without_comments($css);
    $open = $s->strpos($rest, '{');
    while ($open >= 0) {
      $selector = $s->trim($s->substr($rest, 0, $open));
      $rest = $s->substr($rest, $open + 1);
      if ($s->substr($selector, 0, 1) == '@') {
        $end = $this->block_end($rest);
        $rules[] = ['selector' => '@', 'text' => $selector . ' {' . $s->substr($rest, 0, $end) . '}'];
        $rest = $s->substr($rest, $end + 1);
      } else {
        $close = $s->strpos($rest, '}');
        if ($close < 0) {
          $close = $s->strlen($rest);
        }
        foreach ($s->split($selector, ',') as $one) {
          $one = $s->trim($one);
          if ($one != '') {
            $rules[] = ['selector' => $one, 'declarations' => $this->declarations($s->substr($rest, 0, $close))];
          }
        }
        $rest = $s->substr($rest, $close + 1);
      }
      $open = $s->strpos($rest, '{');
    }
    return $rules;
  }

  /* Where the block that starts after a "{" ends, nested blocks counted. */
  public function block_end($text) {
    $s = $object->strings;
    $depth = 1;
    $at = 0;
    $length = $s->strlen($text);
    $end = $length;
    while ($at < $length && $end == $length) {
      $c = $s->substr($text, $at, 1);
      if ($c == '{') {
        $depth++;
      }
      if ($c == '}') {
        $depth--;
        if ($depth == 0) {
          $end = $at;
        }
      }
      $at++;
    }
    return $end;
  }

  public function write_rules($rules) {
    $text = '';
    foreach ($rules as $rule) {
      if ($rule['selector'] == '@') {
        $text .= $rule['text'] . ' ';
      } else {
        $text .= $rule['selector'] . ' { ' . $this->write_declarations($rule['declarations']) . '} ';
      }
    }
    return $object->strings->trim($text);
  }

  public function write_declarations($declarations) {
    $text = '';
    $semicolon = ';';
    foreach ($object->keys($declarations) as $name) {
      $text .= $name . ': ' . $declarations[$name] . $semicolon . ' ';
    }
    return $text;
  }
}
