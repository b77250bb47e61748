<?php
// The PHP side of bench/builtins_bench.cpp: the same data, the same work.
// Prints one line per benchmark: name, median milliseconds of 5 runs.

function sample_json() {
    $items = [];
    for ($i = 0; $i < 100000; $i++) {
        $items[] = ['id' => $i, 'name' => "item $i", 'size' => ($i * 7 % 1000) + 0.5, 'tags' => ['a', 'b'], 'seen' => true];
    }
    return json_encode($items);
}

function sample_subject() {
    $words = ['walking ', 'tree ', 'singing ', 'river ', 'stone ', 'reading ', 'cloud '];
    $text = '';
    for ($i = 0; strlen($text) < (1 << 20); $i++) {
        $text .= $words[($i * 5) % 7];
    }
    return $text;
}

function median_ms(callable $work) {
    $times = [];
    for ($run = 0; $run < 5; $run++) {
        $start = hrtime(true);
        $work();
        $times[] = (hrtime(true) - $start) / 1e6;
    }
    sort($times);
    return $times[2];
}

$json = sample_json();
$data = json_decode($json, true);
$subject = sample_subject();

printf("json_write %.3f\n", median_ms(function () use ($data) { json_encode($data); }));
printf("json_read %.3f\n", median_ms(function () use ($json) { json_decode($json, true); }));
printf("reg_match %.3f\n", median_ms(function () use ($subject) { preg_match_all('/[a-z]+ing/i', $subject, $m, PREG_OFFSET_CAPTURE); }));
