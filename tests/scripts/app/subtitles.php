/* modules: trevane2/classes/item */
/* Subtitle files beside a video: which names belong to it, and what the
   player gets from each (WebVTT, or nothing and one log line). */
$subtitles = new Subtitles();

/* Real-world-like files, as their bytes (Base64): a byte order mark with
   CRLF, styling tags and override codes; old CR line ends and short
   fractions; cues without blank lines between them and an arrow in the
   text; bad timing lines; an empty file; no subtitles at all; Latin-1
   text; WebVTT with a byte order mark; SubRip under a .vtt name. */
$samples = [
  ['bom_crlf.srt', '77u/MQ0KMDA6MDA6MDEsMDAwIC0tPiAwMDowMDowMywyMDANCjxpPldoZXJlIGFyZSB5b3UgZ29pbmc/PC9pPg0KDQoyDQowMDowMDowNCwwMDAgLS0+IDAwOjAwOjA2LDAwMA0Ke1xhbjh9PGZvbnQgY29sb3I9IiNmZmZmMDAiPkhvbWUuPC9mb250Pg0KLSA8Yj5Ob3c/PC9iPiAtIDx1PlllczwvdT4gJiBmYXN0LCAzIDwgNA0KDQo='],
  ['mac_cr.srt', 'MQ0wMDowMTowMiw1IC0tPiAwMDowMTowNCw3NQ1PbGQgbGluZSBlbmRzDQ0='],
  ['no_blank_lines.srt', 'MQowMDowMDowMSwwMDAgLS0+IDAwOjAwOjAyLDAwMApPbmUKMgowMDowMDowMiwwMDAgLS0+IDAwOjAwOjAzLDAwMApUd28KICAKMwowMDowMDowMywwMDAgLS0+IDAwOjAwOjA0LDAwMApUaGUgLS0+IGFycm93Cg=='],
  ['bad_timing.srt', 'MQowMDowMDowNSwwMDAgLS0+IDAwOjAwOjA0LDAwMApCYWNrd2FyZHMKCjIKMDA6NjE6MDAsMDAwIC0tPiAwMDo2MjowMCwwMDAKTm8gc3VjaCBtaW51dGUKCjMKMDA6MDA6MDcuMDAwIC0tPiAwMDowMDowOC4wMDAKS2VwdAoKNAowMDowMDowOSwwMDAgLS0+IApObyBlbmQK'],
  ['all_bad.srt', 'MQowMDowMDowNSwwMDAgLS0+IDAwOjAwOjA0LDAwMApCYWNrd2FyZHMK'],
  ['empty.srt', ''],
  ['not_subtitles.srt', 'SnVzdCBzb21lIG5vdGVzCmFib3V0IHRoZSBmaWxtCg=='],
  ['latin1.srt', 'MQowMDowMDowMSwwMDAgLS0+IDAwOjAwOjAyLDAwMApDYWbpCg=='],
  ['good.vtt', '77u/V0VCVlRUIC0gbWFkZSBieSBoYW5kCgowMDowMS4wMDAgLS0+IDAwOjAyLjAwMApIaQo='],
  ['srt_named.vtt', 'MQowMDowMDowMSwwMDAgLS0+IDAwOjAwOjAyLDAwMApIaQo=']
];
foreach ($samples as $sample) {
  $files->write('', $sample[0]);
  $files->set_file_part($sample[0], 0, $sample[1]);
}
/* Listed, then gone before it is read. */
$samples[] = ['gone.srt', ''];
foreach ($samples as $sample) {
  $name = $sample[0];
  $track = $subtitles->track(['file' => $name, 'path' => $name, 'extension' => $files->get_extension($name), 'language' => '', 'label' => 'Subtitles', 'note' => '']);
  if ($object->typeof($track) == 'array') {
    $object->log($name . ' ' . $object->toJSON([$track['vtt']]));
  } else {
    $object->log($name . ' not offered');
  }
}

/* Which names belong to "Film.mkv": its name with or without the
   extension, a language and kind part, any case; not another video's
   ("Film.Part.2.mkv" is there), not another name ("Film 2", "Film2"),
   not other kinds of file. */
$names = ['Film.mkv', 'Film.srt', 'Film.en.srt', 'film.EN.SRT', 'Film 2.srt', 'Film2.srt', 'Film.mkv.srt', 'Film.pt-BR.vtt', 'Film.forced.en.srt', 'Film.English.srt', 'Film.Part.2.mkv', 'Film.Part.2.srt', 'Film.Part.2.de.srt', 'Film.nfo', 'Film.ass', 'Film.srt.txt', 'Other.srt'];
foreach ($names as $name) {
  $files->write('x', $name);
}
foreach (['./Film.mkv', './Film.Part.2.mkv'] as $video) {
  foreach ($subtitles->sidecars($video) as $sidecar) {
    $object->log($video . ' <- ' . $sidecar['file'] . ' ' . $sidecar['path'] . ' [' . $sidecar['language'] . '|' . $sidecar['label'] . '|' . $sidecar['note'] . ']');
  }
}
/* The label of a name part: a language code, words of a kind, or words. */
foreach (['pt_BR', 'en.sdh', 'hi', 'en.hi', 'eng', 'Director.Commentary', 'de.Director.Commentary', 'x.en'] as $part) {
  $object->log($part . ' ' . $object->toJSON($subtitles->describe($part)));
}

/* expect:
output: bom_crlf.srt ["WEBVTT\n\n00:00:01.000 --> 00:00:03.200\n<i>Where are you going?<\/i>\n\n00:00:04.000 --> 00:00:06.000\nHome.\n- <b>Now?<\/b> - <u>Yes<\/u> &amp; fast, 3 &lt; 4\n"]
output: mac_cr.srt ["WEBVTT\n\n00:01:02.500 --> 00:01:04.750\nOld line ends\n"]
output: no_blank_lines.srt ["WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nOne\n\n00:00:02.000 --> 00:00:03.000\nTwo\n\n00:00:03.000 --> 00:00:04.000\nThe --&gt; arrow\n"]
output: subtitles of bad_timing.srt: 3 cues with a bad timing line left out
output: bad_timing.srt ["WEBVTT\n\n00:00:07.000 --> 00:00:08.000\nKept\n"]
output: subtitles not offered: all_bad.srt: none of its 1 cues has a good timing line
output: all_bad.srt not offered
output: subtitles not offered: empty.srt: it has no cues
output: empty.srt not offered
output: subtitles not offered: not_subtitles.srt: it has no cues
output: not_subtitles.srt not offered
output: subtitles not offered: latin1.srt: it is not UTF-8 text
output: latin1.srt not offered
output: good.vtt ["WEBVTT - made by hand\n\n00:01.000 --> 00:02.000\nHi\n"]
output: subtitles not offered: srt_named.vtt: it does not start with WEBVTT
output: srt_named.vtt not offered
output: subtitles not offered: gone.srt: it is gone
output: gone.srt not offered
output: ./Film.mkv <- Film.en.srt ./Film.en.srt [en||]
output: ./Film.mkv <- film.EN.SRT ./film.EN.SRT [EN||]
output: ./Film.mkv <- Film.English.srt ./Film.English.srt [|English|]
output: ./Film.mkv <- Film.mkv.srt ./Film.mkv.srt [|Subtitles|]
output: ./Film.mkv <- Film.pt-BR.vtt ./Film.pt-BR.vtt [pt-BR||]
output: ./Film.mkv <- Film.srt ./Film.srt [|Subtitles|]
output: ./Film.mkv <- Film.forced.en.srt ./Film.forced.en.srt [en||forced]
output: ./Film.Part.2.mkv <- Film.Part.2.de.srt ./Film.Part.2.de.srt [de||]
output: ./Film.Part.2.mkv <- Film.Part.2.srt ./Film.Part.2.srt [|Subtitles|]
output: pt_BR {"language":"pt-BR","label":"","note":""}
output: en.sdh {"language":"en","label":"","note":"sdh"}
output: hi {"language":"hi","label":"","note":""}
output: en.hi {"language":"en","label":"","note":"hi"}
output: eng {"language":"eng","label":"","note":""}
output: Director.Commentary {"language":"","label":"Director Commentary","note":""}
output: de.Director.Commentary {"language":"de","label":"Director Commentary","note":""}
output: x.en {"language":"en","label":"x","note":""}
intermediateResult : (null)
*/
