/* Styles for a tree of HtmlElement nodes: the rules of a style sheet
   matched against elements by simple selectors (a tag, .class, an id,
   tag.class, or a descendant chain of those) and written into each
   element's style attribute, for mail readers that ignore style
   sheets. Later rules win, and an element's own style attribute wins over
   all of them. */
class StyleManager {
  public $rules = [];
  public $parser = 0;

  public function __construct() {
    $this->parser = new CssParser();
    $list = [];
    $this->rules = $list;
  }

  public function add_css($css) {
    foreach ($this->parser->parse($css) as $rule) {
      $this->rules[] = $rule;
    }
  }

  /* Whether one compound selector (no spaces) fits an element. */
  public function fits($selector, $element) {
    $s = $object->strings;
    if ($element->is_text() || $selector == '') {
      return 0;
    }
    if ($selector == '*') {
      return 1;
    }
    $hash = $s->hashtag();
    $tag = $selector;
    $class_name = '';
    $id = '';
    $dot = $s->strpos($selector, '.');
    $sharp = $s->strpos($selector, $hash);
    if ($sharp >= 0) {
      $tag = $s->substr($selector, 0, $sharp);
      $id = $s->substr($selector, $sharp + 1);
    } else if ($dot >= 0) {
      $tag = $s->substr($selector, 0, $dot);
      $class_name = $s->substr($selector, $dot + 1);
    }
    if ($tag != '' && $s->lower($tag) != $element->tag) {
      return 0;
    }
    if ($id != '' && $element->get_attribute('id') != $id) {
      return 0;
    }
    if ($class_name != '' && $element->has_class($class_name) == 0) {
      return 0;
    }
    return 1;
  }

  /* A selector chain against an element and its ancestors (nearest last). */
  public function matches($selector, $element, $ancestors) {
    $parts = [];
    foreach ($object->strings->split($selector, ' ') as $part) {
      if ($part != '' && $part != '>') {
        $parts[] = $part;
      }
    }
    if ($parts->length == 0) {
      return 0;
    }
    if ($this->fits($parts[$parts->length - 1], $element) == 0) {
      return 0;
    }
    $want = $parts->length - 2;
    $at = $ancestors->length - 1;
    while ($want >= 0 && $at >= 0) {
      if ($this->fits($parts[$want], $ancestors[$at])) {
        $want--;
      }
      $at--;
    }
    if ($want < 0) {
      return 1;
    }
    return 0;
  }

  public function style_for($element, $ancestors) {
    $found = $object->create();
    foreach ($this->rules as $rule) {
      if ($rule['selector'] != '@') {
        if ($this->matches($rule['selector'], $element, $ancestors)) {
          foreach ($object->keys($rule['declarations']) as $name) {
            $found[$name] = $rule['declarations'][$name];
          }
        }
      }
    }
    return $found;
  }

  /* Writes the matching declarations into the style attribute of every
     element below the root. */
  public function inline($root) {
    $none = [];
    $this->inline_below($root, $none);
    return $root;
  }

  public function inline_below($element, $ancestors) {
    if ($element->is_text()) {
      return 0;
    }
    $found = $this->style_for($element, $ancestors);
    $own = $this->parser->declarations($element->get_attribute('style'));
    foreach ($object->keys($own) as $name) {
      $found[$name] = $own[$name];
    }
    $text = $object->strings->trim($this->parser->write_declarations($found));
    if ($text != '') {
      $element->set_attribute('style', $text);
    }
    $chain = [];
    foreach ($ancestors as $ancestor) {
      $chain[] = $ancestor;
    }
    $chain[] = $element;
    foreach ($element->children as $child) {
      $this->inline_below($child, $chain);
    }
    return 1;
  }
}
