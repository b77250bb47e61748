/* modules: trevane2/preg_split trevane2/style_manager trevane2/css_parser trevane2/html_parser trevane2/html_element trevane2/dom trevane2/classes/template_item trevane2/classes/generating */
/* The HTML toolkit: text and attribute values are escaped when written,
   so hostile names stay text, and what is written parses back to the
   same text. */
$s = $object->strings;
$hostile = [];
$hostile[] = '<img src=x onerror=alert(1)>';
$hostile[] = '"' . $s->apos() . '&<>';
$hostile[] = '</title><script>alert(1)</script>';
$hostile[] = '&amp; stays &amp;';
$parser = new HtmlParser();
foreach ($hostile as $name) {
  $p = new HtmlElement('p');
  $p->set_attribute('title', $name);
  $p->append_text($name);
  $html = $p->to_html();
  $object->log($html);
  $back = $parser->parse($html)->children[0];
  $same = 0;
  if ($back->text_content() == $name && $back->get_attribute('title') == $name && $back->children->length == 1) {
    $same = 1;
  }
  $object->log('parsed back as text: ' . $same);
}

/* Parsing: attributes in every quoting, void and raw elements, comments,
   stray end tags and a lone "<". */
$doc = $parser->parse('<!DOCTYPE html><div id=a class="x y" data-n=' . $s->apos() . '1 2' . $s->apos() . ' hidden><br><p>one &lt; two</span> & three</p><!-- note --><style>p > b { color: red }</style></div>a < b');
$object->log($doc->to_html());

/* A template filled with hostile data: no element, attribute or script
   comes from the data. */
$exporter = new Generator(0);
$store = new TemplateStore(0);
$looks = $store->built_in();
$rows = [['title' => $hostile[0], 'show' => '', 'duration' => 3725, 'folder' => '', 'file_name' => ''], ['title' => $hostile[2], 'show' => '', 'duration' => 61, 'folder' => '', 'file_name' => '']];
$page = $exporter->export($looks[1], $hostile[1], $rows);
$dom = new Dom();
$root = $dom->parse($page);
$object->log('scripts: ' . $dom->by_tag($root, 'script')->length . ', images: ' . $dom->by_tag($root, 'img')->length . ', titles: ' . $dom->find_all($root, function($node) {
  if ($node->get_attribute('data-field') == 'title') {
    return 1;
  }
  return 0;
})->length);
$heading = $dom->first_with_attribute($root, 'data-field');
$object->log($heading->text_content() == $hostile[1]);
$object->log($dom->by_tag($root, 'body')[0]->get_attribute('style'));

/* A template without a repeated element is refused with a reason. */
$broken = new TemplateItem('Broken', '<p>no rows here</p>');
$object->log('[' . $broken->render('x', $rows) . '] ' . $broken->problem);

/* CSS: comments dropped, selector lists split, at-rules kept whole. */
$css = new CssParser();
$object->log($css->write_rules($css->parse('/' . '* c *' . '/ h1, .card b { margin: 0; color: red } @media (prefers-color-scheme: dark) { h1 { color: white } } p { }')));
$splitter = new PregSplit();
$object->log($splitter->split('[,;] *', 'a, b;c,,d', 0));
/* expect:
output: <p title="&lt;img src=x onerror=alert(1)&gt;">&lt;img src=x onerror=alert(1)&gt;</p>
output: parsed back as text: 1
output: <p title="&quot;&#39;&amp;&lt;&gt;">"'&amp;&lt;&gt;</p>
output: parsed back as text: 1
output: <p title="&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;">&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</p>
output: parsed back as text: 1
output: <p title="&amp;amp; stays &amp;amp;">&amp;amp; stays &amp;amp;</p>
output: parsed back as text: 1
output: <document><div id="a" class="x y" data-n="1 2" hidden=""><br><p>one &lt; two &amp; three</p><style>p > b { color: red }</style></div>a &lt; b</document>
output: scripts: 0, images: 2, titles: 2
output: 1
output: font-family: sans-serif; background: rgb(24,24,28); color: rgb(235,235,240); margin: 2em;
output: [] The template Broken has no element marked data-repeat.
output: h1 { margin: 0; color: red; } .card b { margin: 0; color: red; } @media (prefers-color-scheme: dark) { h1 { color: white } } p { }
output: ["a","b","c","d"]
intermediateResult : (null)
*/
