/* modules: trevane2/classes/item */
/* Titles from real-world file names: separators become spaces, the year
   is kept aside, and the release's noise (source, resolution, codecs,
   group) is dropped. A year at the very start belongs to the title. */
$cleaner = new TitleCleaner();
$names = ['The.Film.Name.2019.1080p.BluRay.x264.mkv', 'The.Film.Name.2019.1080p.BluRay.x264-GROUP.mkv', '2001.A.Space.Odyssey.1968.720p.BRRip.mkv', '1917.2019.2160p.UHD.BluRay.x265.mkv', 'Blade_Runner_2049_(2017)_[1080p].mp4', 'Movie (2010) [1080p].mp4', 'Some Movie 2005 DVDRip XviD.avi', 'Weekend at the lake.mp4', 'my_home_video.mov', 'VID_20230701_101112.mp4', 'Amélie.2001.WEB-DL.mkv', 'Film.Without.Year.720p.WEBRip.mkv', 'Up.mp4', '2012.mkv', 'Heat - 1995.mkv', 'noextension', '<img src=x onerror=alert(1)>.mp4'];
foreach ($names as $name) {
  $found = $cleaner->clean($name);
  $object->log($name . ' => ' . $found['title'] . ' | ' . $found['year']);
}
/* expect:
output: The.Film.Name.2019.1080p.BluRay.x264.mkv => The Film Name | 2019
output: The.Film.Name.2019.1080p.BluRay.x264-GROUP.mkv => The Film Name | 2019
output: 2001.A.Space.Odyssey.1968.720p.BRRip.mkv => 2001 A Space Odyssey | 1968
output: 1917.2019.2160p.UHD.BluRay.x265.mkv => 1917 | 2019
output: Blade_Runner_2049_(2017)_[1080p].mp4 => Blade Runner 2049 | 2017
output: Movie (2010) [1080p].mp4 => Movie | 2010
output: Some Movie 2005 DVDRip XviD.avi => Some Movie | 2005
output: Weekend at the lake.mp4 => Weekend at the lake | 0
output: my_home_video.mov => my home video | 0
output: VID_20230701_101112.mp4 => VID 20230701 101112 | 0
output: Amélie.2001.WEB-DL.mkv => Amélie | 2001
output: Film.Without.Year.720p.WEBRip.mkv => Film Without Year | 0
output: Up.mp4 => Up | 0
output: 2012.mkv => 2012 | 0
output: Heat - 1995.mkv => Heat | 1995
output: noextension => noextension | 0
output: <img src=x onerror=alert(1)>.mp4 => <img src=x onerror=alert(1)> | 0
intermediateResult : (null)
*/
