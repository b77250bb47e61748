/* Export templates: an HTML page with its CSS in which one element,
   marked data-repeat, stands for one video and is copied for each; marked
   elements take the values (see Dom). Two looks ship with the
   application; users add their own, kept in the templates table. */
class TemplateItem {
  public $name = '';
  public $html = '';
  public $problem = '';

  public function __construct($name, $html) {
    $this->name = $name;
    $this->html = $html;
  }

  /* Whether the template can make an export; when not, problem says
     why in words for the user. A template must be HTML with elements,
     one element marked data-repeat (copied for each video) and, inside
     that element, one marked data-field="title", so no export can come
     out without the videos' names. */
  public function check() {
    $this->problem = '';
    $parts = $this->parts('', 0);
    if ($object->typeof($parts) != 'array') {
      return 0;
    }
    return 1;
  }

  /* The template cut around its repeated element: the page's text before
     and after the rows ('head', 'tail') and the element each row copies
     ('row'). Styles are written into the elements before the cut, so each
     copy carries them without matching the sheet again; fields that fill
     a copy change text and attribute values, never which rules apply.
     0 (with the reason in problem) when the template cannot be used. */
  public function parts($heading, $count) {
    $this->problem = '';
    $s = $object->strings;
    $label = 'The template ' . $this->name;
    if ($s->trim($object->to_string($this->html)) == '') {
      $this->problem = $label . ' is empty.';
      return 0;
    }
    $dom = new Dom();
    $root = $dom->parse($this->html);
    if ($dom->parser->error != '') {
      $this->problem = $label . ' does not parse as HTML: ' . $dom->parser->error . '.';
      return 0;
    }
    $marker = 'zentu-export-rows';
    if ($s->strpos($s->lower($this->html), $marker) >= 0) {
      $this->problem = $label . ' uses the reserved name ' . $marker . '.';
      return 0;
    }
    $repeat = $dom->first_with_attribute($root, 'data-repeat');
    if ($object->typeof($repeat) != 'array') {
      $this->problem = $label . ' has no element marked data-repeat.';
      return 0;
    }
    $titles = $dom->find_all($repeat, function($node) {
      if ($node->get_attribute('data-field') == 'title') {
        return 1;
      }
      return 0;
    });
    if ($titles->length == 0 && $repeat->get_attribute('data-field') != 'title') {
      $this->problem = $label . ' has no element marked data-field="title" inside its data-repeat element.';
      return 0;
    }
    $dom->fill($root, ['heading' => $heading, 'count' => $count]);
    $styles = new StyleManager();
    foreach ($dom->by_tag($root, 'style') as $style) {
      $styles->add_css($style->text_content());
    }
    $styles->inline($root);
    $parent = $this->parent_of($dom, $root, $repeat);
    $kept = [];
    foreach ($parent->children as $child) {
      if ($child == $repeat) {
        $kept[] = new HtmlElement($marker);
      } else {
        $kept[] = $child;
      }
    }
    $parent->children = $kept;
    $text = $dom->serialize($root);
    $slot = '<' . $marker . '></' . $marker . '>';
    $at = $s->strpos($text, $slot);
    $repeat->set_attribute('data-repeat', 'done');
    $fields = $object->create();
    foreach (['title', 'duration', 'watched', 'when', 'folder', 'file', 'number', 'thumb'] as $name) {
      $fields[$name] = 1;
    }
    $compiled = ['pieces' => [], 'text' => '', 'uses' => $object->create()];
    $this->compile($repeat, $fields, $compiled);
    $this->flush($compiled);
    $parts = ['head' => $s->substr($text, 0, $at), 'tail' => $s->substr($text, $at + $s->strlen($slot)), 'pieces' => $compiled['pieces'], 'uses' => $compiled['uses'], 'escaper' => new HtmlElement('p')];
    return $parts;
  }

  /* The repeated element as pieces: markup, already written, and for
     each field a slot ['field' => name, 'attribute' => 1 or 0] that a row
     fills, escaped. A row is then one join rather than a tree copied,
     filled and written: the same text Dom::fill and to_html would give. */
  public function compile($node, $fields, $compiled) {
    if ($node->is_text()) {
      $compiled['text'] = $compiled['text'] . $node->escape_text($node->text);
      return 0;
    }
    $named = $node->is_name($node->tag);
    if ($named) {
      $slots = $object->create();
      $names = [];
      foreach ($object->keys($node->attributes) as $name) {
        $names[] = $name;
      }
      foreach ($object->keys($node->attributes) as $name) {
        if ($object->strings->strpos($name, 'data-attribute-') == 0) {
          $target = $object->strings->lower($object->strings->substr($name, 15));
          $source = $node->attributes[$name];
          if ($object->isset($fields[$source])) {
            if ($object->isset($node->attributes[$target]) == 0 && $object->isset($slots[$target]) == 0) {
              $names[] = $target;
            }
            $slots[$target] = $source;
          }
        }
      }
      $compiled['text'] = $compiled['text'] . '<' . $node->tag;
      foreach ($names as $name) {
        if ($node->is_name($name)) {
          if ($object->isset($slots[$name])) {
            $compiled['text'] = $compiled['text'] . ' ' . $name . '="';
            $this->flush($compiled);
            $pieces = $compiled['pieces'];
            $pieces[] = ['field' => $slots[$name], 'attribute' => 1];
            $this->uses($compiled, $slots[$name]);
            $compiled['text'] = '"';
          } else {
            $compiled['text'] = $compiled['text'] . ' ' . $name . '="' . $node->escape_attribute($node->attributes[$name]) . '"';
          }
        }
      }
      $compiled['text'] = $compiled['text'] . '>';
      if ($node->is_void()) {
        return 1;
      }
    }
    $field = $node->get_attribute('data-field');
    if ($field != '' && $object->isset($fields[$field])) {
      $this->flush($compiled);
      $pieces = $compiled['pieces'];
      $pieces[] = ['field' => $field, 'attribute' => 0];
      $this->uses($compiled, $field);
    } else {
      foreach ($node->children as $child) {
        if ($node->is_raw() && $child->is_text()) {
          $compiled['text'] = $compiled['text'] . $child->text;
        } else {
          $this->compile($child, $fields, $compiled);
        }
      }
    }
    if ($named) {
      $compiled['text'] = $compiled['text'] . '</' . $node->tag . '>';
    }
    return 1;
  }

  /* Which fields the rows show: an export asks for no picture that no
     row shows. */
  public function uses($compiled, $field) {
    $uses = $compiled['uses'];
    $uses[$field] = 1;
  }

  public function flush($compiled) {
    if ($compiled['text'] != '') {
      $pieces = $compiled['pieces'];
      $pieces[] = $compiled['text'];
      $compiled['text'] = '';
    }
  }

  /* One row's HTML: the pieces with the row's values, escaped. */
  public function row_html($parts, $row) {
    $escaper = $parts['escaper'];
    $out = [];
    foreach ($parts['pieces'] as $piece) {
      if ($object->typeof($piece) == 'array') {
        if ($piece['attribute'] == 1) {
          $out[] = $escaper->escape_attribute($row[$piece['field']]);
        } else {
          $out[] = $escaper->escape_text($row[$piece['field']]);
        }
      } else {
        $out[] = $piece;
      }
    }
    return $object->strings->join($out, '');
  }

  /* The filled page as HTML text; '' with the reason in problem when
     the template cannot be used. */
  public function render($heading, $rows) {
    $parts = $this->parts($heading, $rows->length);
    if ($object->typeof($parts) != 'array') {
      return '';
    }
    $pieces = [$parts['head']];
    foreach ($rows as $row) {
      $pieces[] = $this->row_html($parts, $row);
    }
    $pieces[] = $parts['tail'];
    return $object->strings->join($pieces, '');
  }

  public function parent_of($dom, $root, $node) {
    $found = $root;
    $every = function($candidate) {
      return 1;
    };
    $all = $dom->find_all($root, $every);
    foreach ($all as $candidate) {
      foreach ($candidate->children as $child) {
        if ($child == $node) {
          $found = $candidate;
        }
      }
    }
    return $found;
  }
}

/* The templates the application ships and those users added. */
class TemplateStore {
  public $db = 0;

  public function __construct($db) {
    $this->db = $db;
  }

  /* Version 4: templates added by users. */
  public function schema_steps() {
    $steps = [['version' => 4, 'statements' => ['CREATE TABLE templates (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, html TEXT NOT NULL, added TEXT)']]];
    return $steps;
  }

  public function built_in() {
    $list = [];
    $list[] = new TemplateItem('Plain list', '<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width"><title data-field="heading">Videos</title><style>body { font-family: sans-serif; margin: 2em auto; max-width: 46em; padding: 0 1em; color: rgb(30,30,30); background: rgb(255,255,255) } h1 { font-weight: 600; margin-bottom: 0.2em } .count { color: rgb(110,110,110); margin-top: 0 } ol { padding-left: 2.5em } li { padding: 6px 0; border-bottom: 1px solid rgb(230,230,230) } .title { font-weight: 600 } .facts { color: rgb(110,110,110); margin-left: 0.6em } .mark { color: rgb(20,120,60); margin-left: 0.6em; font-size: 0.9em }</style></head><body><h1 data-field="heading">Videos</h1><p class="count"><span data-field="count">0</span> videos</p><ol><li data-repeat="1"><span class="title" data-field="title">Title</span><span class="facts" data-field="duration"></span><span class="facts" data-field="when"></span><span class="mark" data-field="watched"></span></li></ol></body></html>');
    $list[] = new TemplateItem('Cards', '<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width"><title data-field="heading">Videos</title><style>body { font-family: sans-serif; background: rgb(24,24,28); color: rgb(235,235,240); margin: 2em } h1 { font-weight: 600; margin-bottom: 0.2em } .count { color: rgb(160,160,170); margin-top: 0 } .card { display: inline-block; width: 220px; margin: 10px; vertical-align: top } .card img { display: block; width: 220px; height: 124px; object-fit: cover; border-radius: 6px; background: rgb(50,50,58) } .title { font-weight: 600; margin-top: 6px; overflow-wrap: anywhere } .facts { color: rgb(160,160,170); font-size: 0.9em } .mark { color: rgb(120,210,150); font-size: 0.9em }</style></head><body><h1 data-field="heading">Videos</h1><p class="count"><span data-field="count">0</span> videos</p><div><div class="card" data-repeat="1"><img alt="" data-attribute-src="thumb"><div class="title" data-field="title">Title</div><div class="facts"><span data-field="duration"></span> <span data-field="when"></span></div><div class="mark" data-field="watched"></div></div></div></body></html>');
    return $list;
  }

  public function user_templates() {
    $list = [];
    foreach ($this->db->get_rows('SELECT name, html FROM templates ORDER BY name') as $row) {
      $list[] = new TemplateItem($row['name'], $row['html']);
    }
    return $list;
  }

  /* The shipped looks, then the user's, by name. */
  public function all() {
    $list = $this->built_in();
    if ($object->typeof($this->db) != 'number') {
      foreach ($this->user_templates() as $one) {
        $list[] = $one;
      }
    }
    return $list;
  }

  public function names() {
    $list = [];
    foreach ($this->all() as $one) {
      $list[] = $one->name;
    }
    return $list;
  }

  /* The template of that name, or 0. */
  public function named($name) {
    $found = 0;
    foreach ($this->all() as $one) {
      if ($one->name == $name) {
        $found = $one;
      }
    }
    return $found;
  }

  /* A template from an HTML file the user chose, kept under the file's
     name (without its extension) when it can make an export. The answer
     is '' when it was added, else why not. A shipped look's name is not
     taken over. */
  public function add_file($path) {
    $s = $object->strings;
    $file = $files->remove_path_component($path)['last_component'];
    $name = $file;
    $extension = $object->regex->reg_match('.[.][^.]*$', $file);
    if ($extension->length > 0) {
      $name = $s->substr($file, 0, $extension[0]['position'] + 1);
    }
    $html = $files->read_file($path);
    if ($object->to_string($html) == '0') {
      return 'The template ' . $file . ' cannot be read: it must be UTF-8 text of at most 8 MB.';
    }
    foreach ($this->built_in() as $shipped) {
      if ($shipped->name == $name) {
        $name = $name . ' (own)';
      }
    }
    $template = new TemplateItem($name, $html);
    if ($template->check() == 0) {
      return $template->problem;
    }
    $this->add($name, $html);
    return '';
  }

  public function add($name, $html) {
    $this->db->execute('INSERT OR REPLACE INTO templates (name, html, added) VALUES (?, ?, ?)', [$name, $html, $date->get_date('default', 0, 0, 0)]);
  }
}
