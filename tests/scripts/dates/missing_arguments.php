/* Missing arguments read as undefined, a number form of 0: month 0 is
   December of the year before. Whatever the input, a grid is made of
   whole weeks from Monday to Sunday. */
$weeks_ok = function($grid) {
  $bad = 0;
  foreach ($grid['monthDays'] as $week) {
    if ($week->length != 7) { $bad++; }
    if ($week[0]['day'] != 0) { $bad++; }
  }
  return $grid['monthDays']->length . ' weeks, ' . $bad . ' bad';
};
$object->log($weeks_ok($date->get_month()));
$object->log($weeks_ok($date->get_month(2024)));
$object->log($weeks_ok($date->get_month(['y' => 1], [2])));
$december = $date->get_month(2024);
$object->log([$december['setYear'], $december['setMonth'], $december['nextMonth'], $december['nextMonthYear']]);
$object->log($date->month_days(2024));
$object->log([$date->diff_from_now(), $date->diff_from_now([1]), $date->get_date()]);
$object->log($object->regex->reg_match('^\d+-\d+-\d+$', $date->get_date('default', 'x', [1]))->length);
/* expect:
output: 6 weeks, 0 bad
output: 6 weeks, 0 bad
output: 6 weeks, 0 bad
output: [2023,12,1,2024]
output: {"start_date":"2023-12-01","number_of_days":31,"day":"Friday"}
log values: []
input format : undefined
output: [0,0,""]
log values: [["default","x",[1]]]
input format : default
output: 1
intermediateResult : (null)
*/
