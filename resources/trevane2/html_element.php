/* One node of an HTML tree: an element with its attributes and children,
   or a text node (tag ''). Text and attribute values are kept as written
   and escaped only when the tree is serialised, so untrusted text can
   never become markup. Tag and attribute names that are not plain names
   are dropped when written. */
class HtmlElement {
  public $tag = '';
  public $attributes = 0;
  public $children = [];
  public $text = '';

  public function __construct($tag) {
    $this->tag = $object->strings->lower($tag);
    $this->attributes = $object->create();
    $list = [];
    $this->children = $list;
  }

  public function is_text() {
    if ($this->tag == '') {
      return 1;
    }
    return 0;
  }

  public function set_attribute($name, $value) {
    /* The key goes through a variable: a call as the key of an
       assignment does not store. */
    $key = $object->strings->lower($name);
    $this->attributes[$key] = $object->to_string($value);
    return $this;
  }

  public function get_attribute($name) {
    $key = $object->strings->lower($name);
    if ($object->isset($this->attributes[$key])) {
      return $this->attributes[$key];
    }
    return '';
  }

  public function has_class($name) {
    foreach ($object->strings->split($this->get_attribute('class'), ' ') as $part) {
      if ($part == $name && $part != '') {
        return 1;
      }
    }
    return 0;
  }

  public function append($child) {
    $this->children[] = $child;
    return $child;
  }

  /* Adds a text node holding the text as it is. */
  public function append_text($text) {
    $node = new HtmlElement('');
    $node->text = $object->to_string($text);
    $this->children[] = $node;
    return $node;
  }

  /* Replaces the children with one text node. */
  public function set_text($text) {
    $list = [];
    $this->children = $list;
    return $this->append_text($text);
  }

  public function text_content() {
    if ($this->is_text()) {
      return $this->text;
    }
    $text = '';
    foreach ($this->children as $child) {
      $text .= $child->text_content();
    }
    return $text;
  }

  public function escape_text($text) {
    $s = $object->strings;
    $text = $s->str_replace('&', '&amp;', $object->to_string($text));
    $text = $s->str_replace('<', '&lt;', $text);
    return $s->str_replace('>', '&gt;', $text);
  }

  public function escape_attribute($text) {
    $s = $object->strings;
    $text = $s->str_replace('"', '&quot;', $this->escape_text($text));
    return $s->str_replace($s->apos(), '&' . $s->hashtag() . '39;', $text);
  }

  public function is_name($name) {
    if ($object->regex->reg_match('^[a-z][a-z0-9_:.-]*$', $name)->length > 0) {
      return 1;
    }
    return 0;
  }

  /* Elements that never have content or an end tag. */
  public function is_void() {
    foreach (['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr'] as $name) {
      if ($this->tag == $name) {
        return 1;
      }
    }
    return 0;
  }

  /* Script and style content is written as it is; it comes from the
     template's author, never from data. */
  public function is_raw() {
    if ($this->tag == 'script' || $this->tag == 'style') {
      return 1;
    }
    return 0;
  }

  public function to_html() {
    if ($this->is_text()) {
      return $this->escape_text($this->text);
    }
    $inner = '';
    foreach ($this->children as $child) {
      if ($this->is_raw() && $child->is_text()) {
        $inner .= $child->text;
      } else {
        $inner .= $child->to_html();
      }
    }
    if ($this->is_name($this->tag) == 0) {
      return $inner;
    }
    $open = '<' . $this->tag;
    foreach ($object->keys($this->attributes) as $name) {
      if ($this->is_name($name)) {
        $open .= ' ' . $name . '="' . $this->escape_attribute($this->attributes[$name]) . '"';
      }
    }
    if ($this->is_void()) {
      return $open . '>';
    }
    return $open . '>' . $inner . '</' . $this->tag . '>';
  }
}
