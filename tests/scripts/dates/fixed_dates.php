/* month_days: the first day, the number of days and the first day's
   weekday name. */
$object->log($date->month_days(2024, 2));
$object->log($date->month_days(2023, 2));
$object->log($date->month_days(1900, 2));
$object->log($date->month_days(2000, 2));
$object->log($date->month_days('2024', '4'));
$object->log($date->month_days(2024, 13));
$object->log($date->month_days(2024, 0));

/* diff_from_now between two fixed date-time texts: whole days, counted
   toward zero, or seconds when a third argument is given. Offsets of the
   time zone count. */
$a = '2024-01-01 00:00:00 +0000';
$b = '2024-01-02 12:00:00 +0000';
$object->log([$date->diff_from_now($a, $b), $date->diff_from_now($b, $a), $date->diff_from_now($a, $b, 1), $date->diff_from_now($b, $a, 0)]);
$object->log([$date->diff_from_now('2024-02-28 00:00:00 +0000', '2024-03-01 00:00:00 +0000'), $date->diff_from_now('2024-01-01 00:00:00 +0200', $a, 1), $date->diff_from_now('2024-01-02 00:30:00 +0100', '2024-01-03 00:00:00 +0000')]);

/* A text that is not a date in that form gives no difference: 0. */
$object->log([$date->diff_from_now('yesterday'), $date->diff_from_now('2024-01-01'), $date->diff_from_now('2024-13-01 00:00:00 +0000', $b), $date->diff_from_now($a, 'tomorrow'), $date->diff_from_now($a, 'tomorrow', 1)]);
/* expect:
output: {"start_date":"2024-02-01","number_of_days":29,"day":"Thursday"}
output: {"start_date":"2023-02-01","number_of_days":28,"day":"Wednesday"}
output: {"start_date":"1900-02-01","number_of_days":28,"day":"Thursday"}
output: {"start_date":"2000-02-01","number_of_days":29,"day":"Tuesday"}
output: {"start_date":"2024-04-01","number_of_days":30,"day":"Monday"}
output: {"start_date":"2025-01-01","number_of_days":31,"day":"Wednesday"}
output: {"start_date":"2023-12-01","number_of_days":31,"day":"Friday"}
output: [1,-1,129600,-129600]
output: [2,7200,1]
output: [0,0,0,0,0]
intermediateResult : (null)
*/
