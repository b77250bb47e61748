/* modules: trevane2/classes/item */
/* Episodes from real-world names and folders: S01E02, 1x02 and
   "Episode 2", with the show named by the file or by the folders above it
   (a "Season 2" folder gives the season and defers to its parent). Films
   are not episodes. */
$cleaner = new TitleCleaner();
$cases = [['Breaking.Bad.S01E02.720p.HDTV.x264-CTU.mkv', 'TV'], ['The.Office.US.s03e14.Ben.Franklin.1080p.WEB-DL.mkv', 'TV'], ['Doctor.Who.2005.S10E01.The.Pilot.mkv', 'TV'], ['Friends 1x02 The One with the Sonogram.avi', 'TV'], ['Episode 2.mp4', 'Cosmos/Season 1'], ['Episode 1.mp4', 'Kids Show/Season 3'], ['Folge 12.mp4', 'Die Maus'], ['S02E05.mkv', 'Dark/Season 2'], ['Show.Name.S01E02E03.mkv', ''], ['Pilot.mkv', 'Lost/Season 1'], ['The.Film.Name.2019.1080p.BluRay.x264.mkv', 'Films'], ['Ep 7 - The Storm.mp4', 'Sea Stories'], ['Band.of.Brothers.E03.Carentan.mkv', '']];
foreach ($cases as $case) {
  $folders = [];
  if ($case[1] != '') {
    $folders = $object->strings->split($case[1], '/');
  }
  $found = $cleaner->episode($case[0], $folders);
  $object->log($case[0] . ' => ' . $found['show'] . ' | ' . $found['season'] . ' | ' . $found['episode'] . ' | ' . $found['episode_title']);
}
$object->log($cleaner->season_of_folder('Season 10') . ' ' . $cleaner->season_of_folder('S03') . ' ' . $cleaner->season_of_folder('Seasonal') . ' ' . $cleaner->season_of_folder('Staffel 2'));
/* expect:
output: Breaking.Bad.S01E02.720p.HDTV.x264-CTU.mkv => Breaking Bad | 1 | 2 | 
output: The.Office.US.s03e14.Ben.Franklin.1080p.WEB-DL.mkv => The Office US | 3 | 14 | Ben Franklin
output: Doctor.Who.2005.S10E01.The.Pilot.mkv => Doctor Who (2005) | 10 | 1 | The Pilot
output: Friends 1x02 The One with the Sonogram.avi => Friends | 1 | 2 | The One with the Sonogram
output: Episode 2.mp4 => Cosmos | 1 | 2 | 
output: Episode 1.mp4 => Kids Show | 3 | 1 | 
output: Folge 12.mp4 => Die Maus | 1 | 12 | 
output: S02E05.mkv => Dark | 2 | 5 | 
output: Show.Name.S01E02E03.mkv => Show Name | 1 | 2 | 
output: Pilot.mkv =>  | 0 | 0 | 
output: The.Film.Name.2019.1080p.BluRay.x264.mkv =>  | 0 | 0 | 
output: Ep 7 - The Storm.mp4 => Sea Stories | 1 | 7 | The Storm
output: Band.of.Brothers.E03.Carentan.mkv => Band of Brothers | 1 | 3 | Carentan
output: 10 3 0 2
intermediateResult : (null)
*/
