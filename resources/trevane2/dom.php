/* Documents built from the toolkit's parts: parse, find, fill and write.
   Filling is the one way data enters a document: an element marked
   data-field="name" gets the value as text, an attribute named by
   data-attribute-NAME="field" gets it as an attribute value; both are
   escaped when the document is written, so data never becomes markup. */
class Dom {
  public $parser = 0;

  public function __construct() {
    $this->parser = new HtmlParser();
  }

  public function parse($html) {
    return $this->parser->parse($html);
  }

  public function element($tag, $text) {
    $node = new HtmlElement($tag);
    if ($object->isset($text) && $text != '') {
      $node->append_text($text);
    }
    return $node;
  }

  /* Every element below the root (depth first) for which the test
     answers 1. */
  public function find_all($root, $test) {
    $found = [];
    $this->collect($root, $test, $found);
    return $found;
  }

  public function collect($node, $test, $found) {
    foreach ($node->children as $child) {
      if ($child->is_text() == 0) {
        if ($test($child)) {
          $found[] = $child;
        }
        $this->collect($child, $test, $found);
      }
    }
  }

  public function by_tag($root, $tag) {
    return $this->find_all($root, function($node) {
      if ($node->tag == $tag) {
        return 1;
      }
      return 0;
    });
  }

  public function first_with_attribute($root, $name) {
    $found = $this->find_all($root, function($node) {
      if ($node->get_attribute($name) != '') {
        return 1;
      }
      return 0;
    });
    if ($found->length == 0) {
      return 0;
    }
    return $found[0];
  }

  /* A deep copy of an element. */
  public function copy($node) {
    $twin = new HtmlElement($node->tag);
    $twin->text = $node->text;
    foreach ($object->keys($node->attributes) as $name) {
      $twin->set_attribute($name, $node->attributes[$name]);
    }
    foreach ($node->children as $child) {
      $twin->append($this->copy($child));
    }
    return $twin;
  }

  /* Fills the marked elements below the root from a dictionary. */
  public function fill($root, $values) {
    $all = $this->find_all($root, function($node) {
      return 1;
    });
    $all[] = $root;
    foreach ($all as $node) {
      $field = $node->get_attribute('data-field');
      if ($field != '' && $object->isset($values[$field])) {
        $node->set_text($values[$field]);
      }
      foreach ($object->keys($node->attributes) as $name) {
        if ($object->strings->strpos($name, 'data-attribute-') == 0) {
          $target = $object->strings->substr($name, 15);
          $source = $node->attributes[$name];
          if ($object->isset($values[$source])) {
            $node->set_attribute($target, $values[$source]);
          }
        }
      }
    }
    return $root;
  }

  /* The document's text, with a doctype, without the parser's root. */
  public function serialize($root) {
    $html = '<!DOCTYPE html>';
    foreach ($root->children as $child) {
      $html .= $child->to_html();
    }
    return $html;
  }
}
