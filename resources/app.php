/* The starter application: a window that lists the videos found in the
   home folder, shows each one's folder on a click, and follows full
   screen. */
$on_message = function($message) {
  if ($message['kind'] == 'ready') {
    $shelf->start();
  }
  if ($message['kind'] == 'reveal') {
    $files->open_folder($message['path']);
  }
  if ($message['kind'] == 'shown') {
    $object->log('the page shows ' . $message['count'] . ' videos');
  }
};
$window = new MainWindow($on_message);
$shelf = new VideoShelf(function($list) {
  $window->tell('videos', $list);
});
$object->assign_global_callback('fullscreen', function() {
  $window->tell('fullscreen', 1);
});
$object->assign_global_callback('exit_fullscreen', function() {
  $window->tell('fullscreen', 0);
});
