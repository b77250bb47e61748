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

  /* The filled page as HTML text; '' with the reason in problem when
     the template has no element to repeat. */
  public function render($heading, $rows) {
    $dom = new Dom();
    $root = $dom->parse($this->html);
    $this->problem = '';
    $repeat = $dom->first_with_attribute($root, 'data-repeat');
    if ($object->typeof($repeat) != 'array') {
      $this->problem = 'The template ' . $this->name . ' has no element marked data-repeat.';
      return '';
    }
    $dom->fill($root, ['heading' => $heading, 'count' => $rows->length]);
    $parent = $this->parent_of($dom, $root, $repeat);
    $kept = [];
    foreach ($parent->children as $child) {
      if ($child != $repeat) {
        $kept[] = $child;
      }
    }
    foreach ($rows as $row) {
      $copy = $dom->copy($repeat);
      $copy->set_attribute('data-repeat', 'done');
      $kept[] = $dom->fill($copy, $row);
    }
    $parent->children = $kept;
    $styles = new StyleManager();
    foreach ($dom->by_tag($root, 'style') as $style) {
      $styles->add_css($style->text_content());
    }
    $styles->inline($root);
    return $dom->serialize($root);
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
    $list[] = new TemplateItem('Plain list', '<html><head><meta charset="utf-8"><title data-field="heading">Videos</title><style>body { font-family: sans-serif; margin: 2em; color: rgb(30,30,30) } h1 { font-weight: 600 } li { padding: 4px 0 } .facts { color: rgb(110,110,110) }</style></head><body><h1 data-field="heading">Videos</h1><ul><li data-repeat="1"><span data-field="title">Title</span> <span class="facts" data-field="duration"></span></li></ul></body></html>');
    $list[] = new TemplateItem('Cards', '<html><head><meta charset="utf-8"><title data-field="heading">Videos</title><style>body { font-family: sans-serif; background: rgb(24,24,28); color: rgb(235,235,240); margin: 2em } .card { display: inline-block; width: 200px; margin: 8px; vertical-align: top } .card img { width: 200px; border-radius: 6px } .title { font-weight: 600 } .facts { color: rgb(160,160,170) }</style></head><body><h1 data-field="heading">Videos</h1><div class="card" data-repeat="1"><img alt="" data-attribute-src="thumb"><div class="title" data-field="title">Title</div><div class="facts" data-field="duration"></div></div></body></html>');
    return $list;
  }

  public function user_templates() {
    $list = [];
    foreach ($this->db->get_rows('SELECT name, html FROM templates ORDER BY name') as $row) {
      $list[] = new TemplateItem($row['name'], $row['html']);
    }
    return $list;
  }

  public function add($name, $html) {
    $this->db->execute('INSERT OR REPLACE INTO templates (name, html, added) VALUES (?, ?, ?)', [$name, $html, $date->get_date('default', 0, 0, 0)]);
  }
}
