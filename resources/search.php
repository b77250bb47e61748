/* The videos in the user's home folder: a live search that hands on the
   whole list when it is first gathered and again after every change. The
   application is busy ("indexing_in_progress") until the first list is
   in, and asks before quitting meanwhile. */
class VideoShelf {
  public $on_list = 0;
  public function __construct($on_list) {
    $this->on_list = $on_list;
  }
  public function start() {
    $shelf = $this;
    $object->set_app_property('indexing_in_progress', true);
    $files->search->new_search('kMDItemContentTypeTree == %@', ['public.movie'], ['~'], function($items) {
      $object->set_app_property('indexing_in_progress', false);
      $shelf->report($items);
    }, function($items) {
      $shelf->report($items);
    });
  }
  public function report($items) {
    $list = [];
    foreach ($items as $item) {
      $list[] = $item->get_values(['kMDItemDisplayName', 'kMDItemPath', 'kMDItemDurationSeconds', 'kMDItemPixelWidth', 'kMDItemPixelHeight']);
    }
    $hand_on = $this->on_list;
    $hand_on($list);
  }
}
