/* The window: one page that fills it, and what goes between the program
   and that page. The page's messages go to the function given; the
   program's answers reach the page's app.receive_messages as JSON text. */
class MainWindow {
  public $web = 0;
  public function __construct($on_message) {
    $layout = $object->get_layout();
    $page_box = $layout->make(0, ['set_width' => 100, 'width_type' => 1, 'set_height' => 100, 'height_type' => 1]);
    $this->web = $page_box->assign_web_view(0);
    $this->web->init_messages($on_message);
    $this->web->load_file('main');
  }
  public function tell($kind, $data) {
    $object->send_result($object->toJSON(['kind' => $kind, 'data' => $data]));
  }
}
