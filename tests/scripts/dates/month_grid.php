/* A month grid runs from the Monday of the week that holds the previous
   month's last day to a Sunday, each day with its place in the week (0 is
   Monday) and the requested month's days marked currentMonth. Each grid
   is shown as its facts and then one line per week. */
$show = function($grid) {
  $object->log([$grid['setYear'], $grid['setMonth'], $grid['lastMonth'], $grid['lastMonthYear'], $grid['nextMonth'], $grid['nextMonthYear'], $grid['interval']['from'], $grid['interval']['to'], $grid['monthDays']->length]);
  foreach ($grid['monthDays'] as $week) { $object->log($week); }
};

/* April 2024 starts on a Monday, so a whole week of March comes first;
   it ends on a Tuesday. */
$show($date->get_month(2024, 4));
/* January: the previous month is December of the year before. */
$show($date->get_month(2025, 1));
/* December: the next month is January of the year after; December 2024
   starts on a Sunday. */
$show($date->get_month(2024, 12));
/* February 2021 runs from a Monday to a Sunday: a whole week of each
   neighbour. */
$show($date->get_month('2021', '2'));
/* expect:
output: [2024,4,3,2024,5,2024,25,6,6]
output: [{"date":25,"day":0},{"date":26,"day":1},{"date":27,"day":2},{"date":28,"day":3},{"date":29,"day":4},{"date":30,"day":5},{"date":31,"day":6}]
output: [{"date":1,"day":0,"currentMonth":1},{"date":2,"day":1,"currentMonth":1},{"date":3,"day":2,"currentMonth":1},{"date":4,"day":3,"currentMonth":1},{"date":5,"day":4,"currentMonth":1},{"date":6,"day":5,"currentMonth":1},{"date":7,"day":6,"currentMonth":1}]
output: [{"date":8,"day":0,"currentMonth":1},{"date":9,"day":1,"currentMonth":1},{"date":10,"day":2,"currentMonth":1},{"date":11,"day":3,"currentMonth":1},{"date":12,"day":4,"currentMonth":1},{"date":13,"day":5,"currentMonth":1},{"date":14,"day":6,"currentMonth":1}]
output: [{"date":15,"day":0,"currentMonth":1},{"date":16,"day":1,"currentMonth":1},{"date":17,"day":2,"currentMonth":1},{"date":18,"day":3,"currentMonth":1},{"date":19,"day":4,"currentMonth":1},{"date":20,"day":5,"currentMonth":1},{"date":21,"day":6,"currentMonth":1}]
output: [{"date":22,"day":0,"currentMonth":1},{"date":23,"day":1,"currentMonth":1},{"date":24,"day":2,"currentMonth":1},{"date":25,"day":3,"currentMonth":1},{"date":26,"day":4,"currentMonth":1},{"date":27,"day":5,"currentMonth":1},{"date":28,"day":6,"currentMonth":1}]
output: [{"date":29,"day":0,"currentMonth":1},{"date":30,"day":1,"currentMonth":1},{"date":1,"day":2},{"date":2,"day":3},{"date":3,"day":4},{"date":4,"day":5},{"date":5,"day":6}]
output: [2025,1,12,2024,2,2025,30,3,5]
output: [{"date":30,"day":0},{"date":31,"day":1},{"date":1,"day":2,"currentMonth":1},{"date":2,"day":3,"currentMonth":1},{"date":3,"day":4,"currentMonth":1},{"date":4,"day":5,"currentMonth":1},{"date":5,"day":6,"currentMonth":1}]
output: [{"date":6,"day":0,"currentMonth":1},{"date":7,"day":1,"currentMonth":1},{"date":8,"day":2,"currentMonth":1},{"date":9,"day":3,"currentMonth":1},{"date":10,"day":4,"currentMonth":1},{"date":11,"day":5,"currentMonth":1},{"date":12,"day":6,"currentMonth":1}]
output: [{"date":13,"day":0,"currentMonth":1},{"date":14,"day":1,"currentMonth":1},{"date":15,"day":2,"currentMonth":1},{"date":16,"day":3,"currentMonth":1},{"date":17,"day":4,"currentMonth":1},{"date":18,"day":5,"currentMonth":1},{"date":19,"day":6,"currentMonth":1}]
output: [{"date":20,"day":0,"currentMonth":1},{"date":21,"day":1,"currentMonth":1},{"date":22,"day":2,"currentMonth":1},{"date":23,"day":3,"currentMonth":1},{"date":24,"day":4,"currentMonth":1},{"date":25,"day":5,"currentMonth":1},{"date":26,"day":6,"currentMonth":1}]
output: [{"date":27,"day":0,"currentMonth":1},{"date":28,"day":1,"currentMonth":1},{"date":29,"day":2,"currentMonth":1},{"date":30,"day":3,"currentMonth":1},{"date":31,"day":4,"currentMonth":1},{"date":1,"day":5},{"date":2,"day":6}]
output: [2024,12,11,2024,1,2025,25,6,6]
output: [{"date":25,"day":0},{"date":26,"day":1},{"date":27,"day":2},{"date":28,"day":3},{"date":29,"day":4},{"date":30,"day":5},{"date":1,"day":6,"currentMonth":1}]
output: [{"date":2,"day":0,"currentMonth":1},{"date":3,"day":1,"currentMonth":1},{"date":4,"day":2,"currentMonth":1},{"date":5,"day":3,"currentMonth":1},{"date":6,"day":4,"currentMonth":1},{"date":7,"day":5,"currentMonth":1},{"date":8,"day":6,"currentMonth":1}]
output: [{"date":9,"day":0,"currentMonth":1},{"date":10,"day":1,"currentMonth":1},{"date":11,"day":2,"currentMonth":1},{"date":12,"day":3,"currentMonth":1},{"date":13,"day":4,"currentMonth":1},{"date":14,"day":5,"currentMonth":1},{"date":15,"day":6,"currentMonth":1}]
output: [{"date":16,"day":0,"currentMonth":1},{"date":17,"day":1,"currentMonth":1},{"date":18,"day":2,"currentMonth":1},{"date":19,"day":3,"currentMonth":1},{"date":20,"day":4,"currentMonth":1},{"date":21,"day":5,"currentMonth":1},{"date":22,"day":6,"currentMonth":1}]
output: [{"date":23,"day":0,"currentMonth":1},{"date":24,"day":1,"currentMonth":1},{"date":25,"day":2,"currentMonth":1},{"date":26,"day":3,"currentMonth":1},{"date":27,"day":4,"currentMonth":1},{"date":28,"day":5,"currentMonth":1},{"date":29,"day":6,"currentMonth":1}]
output: [{"date":30,"day":0,"currentMonth":1},{"date":31,"day":1,"currentMonth":1},{"date":1,"day":2},{"date":2,"day":3},{"date":3,"day":4},{"date":4,"day":5},{"date":5,"day":6}]
output: [2021,2,1,2021,3,2021,25,8,6]
output: [{"date":25,"day":0},{"date":26,"day":1},{"date":27,"day":2},{"date":28,"day":3},{"date":29,"day":4},{"date":30,"day":5},{"date":31,"day":6}]
output: [{"date":1,"day":0,"currentMonth":1},{"date":2,"day":1,"currentMonth":1},{"date":3,"day":2,"currentMonth":1},{"date":4,"day":3,"currentMonth":1},{"date":5,"day":4,"currentMonth":1},{"date":6,"day":5,"currentMonth":1},{"date":7,"day":6,"currentMonth":1}]
output: [{"date":8,"day":0,"currentMonth":1},{"date":9,"day":1,"currentMonth":1},{"date":10,"day":2,"currentMonth":1},{"date":11,"day":3,"currentMonth":1},{"date":12,"day":4,"currentMonth":1},{"date":13,"day":5,"currentMonth":1},{"date":14,"day":6,"currentMonth":1}]
output: [{"date":15,"day":0,"currentMonth":1},{"date":16,"day":1,"currentMonth":1},{"date":17,"day":2,"currentMonth":1},{"date":18,"day":3,"currentMonth":1},{"date":19,"day":4,"currentMonth":1},{"date":20,"day":5,"currentMonth":1},{"date":21,"day":6,"currentMonth":1}]
output: [{"date":22,"day":0,"currentMonth":1},{"date":23,"day":1,"currentMonth":1},{"date":24,"day":2,"currentMonth":1},{"date":25,"day":3,"currentMonth":1},{"date":26,"day":4,"currentMonth":1},{"date":27,"day":5,"currentMonth":1},{"date":28,"day":6,"currentMonth":1}]
output: [{"date":1,"day":0},{"date":2,"day":1},{"date":3,"day":2},{"date":4,"day":3},{"date":5,"day":4},{"date":6,"day":5},{"date":7,"day":6}]
intermediateResult : (null)
*/
