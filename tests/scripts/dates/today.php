/* What depends on today is checked against the other functions that read
   the same clock: the expected lines hold only whether they agree. (A run
   across midnight may see two different days.) */
$s = $object->strings;
$today = $date->get_current_date();
$facts = $date->month_days(-1, -1);
$day = $date->get_date('default');
$object->log($object->regex->reg_match('^\d\d\d\d-\d\d-\d\d$', $day)->length);
$object->log([$date->get_date('yyyy') == $today['year'], $date->get_date('M') == $today['month'], $facts['start_date'] == $day, $facts['day'] == $date->get_date('EEEE'), $date->month_days($today['year'], $today['month'])['number_of_days'] == $facts['number_of_days']]);
/* Offsets move the year, the month and the day; the time is midnight. */
$year = $object->to_number($date->get_date('yyyy'));
$object->log([$object->to_number($date->get_date('yyyy', 1)) == ($year + 1), $object->to_number($date->get_date('yyyy', -10)) == ($year - 10)]);
$object->log([$date->get_date('default', 0, 12) == $date->get_date('default', 1), $date->get_date('default', 0, 0, 0) == $day, $date->get_date('yyyy/MM/dd') == $s->str_replace('-', '/', $day), $date->get_date('HH:mm:ss', 0, 0, 1)]);
/* Moved by whole days, midnight lies that many days away from now
   (counted toward zero: tomorrow's midnight is less than a day ahead). */
$stamp = 'yyyy-MM-dd HH:mm:ss Z';
$object->log([$date->diff_from_now($date->get_date($stamp, 0, 0, -1)), $date->diff_from_now($date->get_date($stamp, 0, 0, 1)), $date->diff_from_now($date->get_date($stamp, 0, 0, -400)), $date->diff_from_now($date->get_date($stamp, 0, 0, 400))]);
/* The current month's grid. */
$grid = $date->get_month(-1, -1);
$marked = 0;
$short_weeks = 0;
foreach ($grid['monthDays'] as $week) {
  if ($week->length != 7) { $short_weeks++; }
  foreach ($week as $cell) { if ($object->isset($cell['currentMonth'])) { $marked++; } }
}
$object->log([$grid['setYear'] == $today['year'], $grid['setMonth'] == $today['month'], $marked == $facts['number_of_days'], $short_weeks]);
/* expect:
log values: [["default"]]
input format : default
output: 1
log values: [["yyyy"]]
input format : yyyy
log values: [["M"]]
input format : M
log values: [["EEEE"]]
input format : EEEE
output: [1,1,1,1,true]
log values: [["yyyy"]]
input format : yyyy
log values: [["yyyy",1]]
input format : yyyy
log values: [["yyyy",-10]]
input format : yyyy
output: [true,true]
log values: [["default",0,12]]
input format : default
log values: [["default",1]]
input format : default
log values: [["default",0,0,0]]
input format : default
log values: [["yyyy\/MM\/dd"]]
input format : yyyy/MM/dd
log values: [["HH:mm:ss",0,0,1]]
input format : HH:mm:ss
output: [1,1,1,"00:00:00"]
log values: [["yyyy-MM-dd HH:mm:ss Z",0,0,-1]]
input format : yyyy-MM-dd HH:mm:ss Z
log values: [["yyyy-MM-dd HH:mm:ss Z",0,0,1]]
input format : yyyy-MM-dd HH:mm:ss Z
log values: [["yyyy-MM-dd HH:mm:ss Z",0,0,-400]]
input format : yyyy-MM-dd HH:mm:ss Z
log values: [["yyyy-MM-dd HH:mm:ss Z",0,0,400]]
input format : yyyy-MM-dd HH:mm:ss Z
output: [1,0,400,-399]
output: [true,true,true,0]
intermediateResult : (null)
*/
