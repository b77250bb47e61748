/* Reads HTML text into a tree of HtmlElement nodes under a root element
   "document": start and end tags, attributes (quoted, unquoted or bare),
   text with the common character references decoded, comments and the
   doctype skipped, script and style content taken as raw text. End tags
   that close nothing are ignored and unclosed elements end with their
   parent, so any text gives a tree. */
class HtmlParser {
  public $error = '';

  public function decode($text) {
    $s = $object->strings;
    if ($s->strpos($text, '&') < 0) {
      return $text;
    }
    $hash = $s->hashtag();
    $text = $s->str_replace('&lt;', '<', $text);
    $text = $s->str_replace('&gt;', '>', $text);
    $text = $s->str_replace('&quot;', '"', $text);
    $text = $s->str_replace('&' . $hash . '39;', $s->apos(), $text);
    $text = $s->str_replace('&apos;', $s->apos(), $text);
    $text = $s->str_replace('&nbsp;', ' ', $text);
    return $s->str_replace('&amp;', '&', $text);
  }

  public function parse($html) {
    $s = $object->strings;
    $root = new HtmlElement('document');
    $stack = [$root];
    $length = $s->strlen($html);
    $at = 0;
    $this->error = '';
    while ($at < $length) {
      $open = $s->strpos($s->substr($html, $at), '<');
      if ($open < 0) {
        $this->add_text($stack, $s->substr($html, $at));
        $at = $length;
      } else {
        if ($open > 0) {
          $this->add_text($stack, $s->substr($html, $at, $open));
        }
        $at = $at + $open;
        $at = $this->read_markup($html, $at, $stack);
      }
    }
    return $root;
  }

  public function add_text($stack, $text) {
    $top = $stack[$stack->length - 1];
    $top->append_text($this->decode($text));
  }

  /* Reads the markup at "at" (a "<"); answers where reading goes on. */
  public function read_markup($html, $at, $stack) {
    $s = $object->strings;
    $rest = $s->substr($html, $at);
    if ($s->substr($rest, 0, 4) == '<!--') {
      $end = $s->strpos($rest, '-->');
      if ($end < 0) {
        return $s->strlen($html);
      }
      return ($at + $end) + 3;
    }
    $second = $s->substr($rest, 1, 1);
    if ($object->regex->reg_match('^[a-z/!?]', $second)->length == 0) {
      /* A "<" that starts no tag is text. */
      $this->add_text($stack, '<');
      return $at + 1;
    }
    $close = $s->strpos($rest, '>');
    if ($close < 0) {
      /* A lone "<" is text. */
      $this->add_text($stack, $rest);
      $this->error = 'unfinished tag';
      return $s->strlen($html);
    }
    $inside = $s->substr($rest, 1, $close - 1);
    $next = ($at + $close) + 1;
    if ($s->substr($inside, 0, 1) == '!' || $s->substr($inside, 0, 1) == '?') {
      return $next;
    }
    if ($s->substr($inside, 0, 1) == '/') {
      $this->close_element($stack, $s->lower($s->trim($s->substr($inside, 1))));
      return $next;
    }
    $self_closing = 0;
    if ($s->substr($inside, $s->strlen($inside) - 1) == '/') {
      $self_closing = 1;
      $inside = $s->substr($inside, 0, $s->strlen($inside) - 1);
    }
    $element = $this->read_tag($inside);
    if ($element->tag == '') {
      $this->add_text($stack, $s->substr($rest, 0, $close + 1));
      return $next;
    }
    $top = $stack[$stack->length - 1];
    $top->append($element);
    if ($element->is_raw()) {
      $end_tag = '</' . $element->tag;
      $body = $s->substr($html, $next);
      $end = $s->strpos($s->lower($body), $end_tag);
      if ($end < 0) {
        $element->append_text($body);
        return $s->strlen($html);
      }
      $element->append_text($s->substr($body, 0, $end));
      $after = $s->strpos($s->substr($body, $end), '>');
      return ($next + $end) + ($after + 1);
    }
    if ($self_closing == 0 && $element->is_void() == 0) {
      $stack[] = $element;
    }
    return $next;
  }

  public function close_element($stack, $tag) {
    $depth = -1;
    foreach ($stack as $i => $open) {
      if ($i > 0 && $open->tag == $tag) {
        $depth = $i;
      }
    }
    if ($depth > 0) {
      while ($stack->length > $depth) {
        $object->array_shift($stack);
      }
    }
  }

  /* An element from the text between "<" and ">": its name, then its
     attributes. */
  public function read_tag($inside) {
    $s = $object->strings;
    $name_match = $object->regex->reg_match('^[a-z][a-z0-9-]*', $inside);
    if ($name_match->length == 0) {
      $none = new HtmlElement('');
      return $none;
    }
    $element = new HtmlElement($name_match[0]['value']);
    $rest = $s->substr($inside, $name_match[0]['length_value']);
    $pattern = '([a-z_:@][a-z0-9_:.@-]*)(\s*=\s*("[^"]*"|' . $s->apos() . '[^' . $s->apos() . ']*' . $s->apos() . '|[^\s"' . $s->apos() . '=<>`]+))?';
    foreach ($object->regex->reg_match($pattern, $rest) as $match) {
      $text = $match['value'];
      $equals = $s->strpos($text, '=');
      if ($equals < 0) {
        $element->set_attribute($text, '');
      } else {
        $name = $s->trim($s->substr($text, 0, $equals));
        $value = $s->trim($s->substr($text, $equals + 1));
        $first = $s->substr($value, 0, 1);
        if ($first == '"' || $first == $s->apos()) {
          $value = $s->substr($value, 1, $s->strlen($value) - 2);
        }
        $element->set_attribute($name, $this->decode($value));
      }
    }
    return $element;
  }
}
