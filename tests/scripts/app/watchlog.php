/* modules: trevane2/classes/item trevane2/classes/location trevane2/classes/library trevane2/classes/playlist trevane2/classes/watchlog trevane2/classes/template_item */
/* Resume points and the watched mark: a table of stops (position,
   duration, whether the video ended) and what each leaves; then the
   sessions as they are reported, and marking by hand. */
$db = $data->fetch('main');
$log = new WatchLog($db);
$library = new Library($db, 0);
$schema = new Schema($db);
$schema->add_steps($object->concat($library->schema_steps(), $log->schema_steps()));
$schema->migrate();
$db->execute('INSERT INTO items (id, location_id, path, title, show, season, episode) VALUES (7, 1, ?, ?, ?, 1, 2)', ['/v/Show.S01E02.mkv', 'Show', 'Show']);
$db->execute('INSERT INTO items (id, location_id, path, title) VALUES (9, 1, ?, ?)', ['/v/a.mkv', 'A "film"']);

/* [position, duration, ended]: before 2 minutes nothing is kept; from 90%
   (or the end) the video is finished; an unknown duration keeps the
   point; junk from the page counts as 0. */
$stops = [[30, 3600, 0], [119, 3600, 0], [120, 3600, 0], [5025, 6000, 0], [5399, 6000, 0], [5400, 6000, 0], [7000, 6000, 0], [50, 6000, 1], [600, 0, 0], [-40, 3600, 0], ['abc', 'x', 0], [150, 160, 0]];
foreach ($stops as $stop) {
  $rule = $log->rule($stop[0], $stop[1], $stop[2]);
  $object->log($object->toJSON($stop) . ' -> ' . $rule['position'] . ' ' . $rule['finished']);
}

/* A session reported as it goes: the resume point follows the reports,
   the session keeps its largest count, and reaching 90% marks the video
   watched and clears the point. */
$session = $log->start(7, '2026-03-01 20:00:00');
$object->log($object->toJSON($log->report($session, 7, 1800, 3600, 1790, 0, '2026-03-01 20:30:00')));
$object->log($object->toJSON($log->report($session, 7, 1700, 3600, 1500, 0, '2026-03-01 20:31:00')));
$object->log($object->toJSON($log->report($session, 7, 3300, 3600, 3290, 0, '2026-03-01 21:00:00')));
/* A second viewing that stops early keeps the mark and sets a point. */
$again = $log->start(7, '2026-03-02 19:00:00');
$object->log($object->toJSON($log->report($again, 7, 600, 3600, 600, 0, '2026-03-02 19:10:00')));
/* A report naming another video's session changes no session. */
$object->log($object->toJSON($log->report($session, 8, 100, 3600, 9999, 0, '2026-03-02 19:11:00')));
$object->log($object->toJSON($db->get_rows('SELECT id, item_id, started, seconds, finished, stopped_at FROM watch_sessions ORDER BY id')));

/* By hand: unwatched clears the point too. */
$object->log($object->toJSON($log->mark(7, 0, '2026-03-03 10:00:00')));
$object->log($object->toJSON($log->mark(9, 1, '2026-03-03 10:00:00')));
/* Many at once: only ids of videos in the library count (a number as
   text does; words, lists and unknown ids match none). */
$object->log($log->mark_many([7, '9', 'x', 999, [7], 0], 1, '2026-03-04 09:00:00'));
$object->log($log->mark_many(['x'], 1, '2026-03-04 09:00:00'));

/* The calendar's month and a video's history, written by the database,
   in the order written even when the clock went back. */
$late = $log->start(9, '2026-02-28 23:00:00');
$object->log($log->month_json('2026-03'));
$object->log($log->history_json(9));
/* A month without viewings is an empty list, not a broken text. */
$object->log($log->month_json('2025-01'));

/* expect:
output: [30,3600,0] -> 0 0
output: [119,3600,0] -> 0 0
output: [120,3600,0] -> 120 0
output: [5025,6000,0] -> 5025 0
output: [5399,6000,0] -> 5399 0
output: [5400,6000,0] -> 0 1
output: [7000,6000,0] -> 0 1
output: [50,6000,1] -> 0 1
output: [600,0,0] -> 600 0
output: [-40,3600,0] -> 0 0
output: ["abc","x",0] -> 0 0
output: [150,160,0] -> 0 1
output: {"id":7,"position":1800,"watched":0}
output: {"id":7,"position":1700,"watched":0}
output: {"id":7,"position":0,"watched":1}
output: {"id":7,"position":600,"watched":1}
output: {"id":8,"position":0,"watched":0}
output: [{"id":1,"item_id":7,"started":"2026-03-01 20:00:00","seconds":3290,"finished":1,"stopped_at":3300},{"id":2,"item_id":7,"started":"2026-03-02 19:00:00","seconds":600,"finished":0,"stopped_at":600}]
output: {"id":7,"position":0,"watched":0}
output: {"id":9,"position":0,"watched":1}
output: [{"id":7,"position":0,"watched":1},{"id":9,"position":0,"watched":1}]
output: []
output: {"fields":["id","item_id","started","seconds","finished","title","show","season","episode"],"rows":[[1,7,"2026-03-01 20:00:00",3290,1,"Show","Show",1,2],[2,7,"2026-03-02 19:00:00",600,0,"Show","Show",1,2]]}
output: {"fields":["id","item_id","started","seconds","finished","title","show","season","episode"],"rows":[[3,9,"2026-02-28 23:00:00",0,0,"A \"film\"","",0,0]]}
output: {"fields":["id","item_id","started","seconds","finished","title","show","season","episode"],"rows":[]}
intermediateResult : (null)
*/
