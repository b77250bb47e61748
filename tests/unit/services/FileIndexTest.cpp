/*
 * Tests path-text conversion, content types, the media-attribute cache encoding, and a file index
 * whose live queries watch a temporary folder. Each FileIndexTest makes a fresh temporary root
 * with a "scope" folder and a cache file inside it. It starts FileIndex and LiveQuery objects,
 * then makes, renames and deletes files and waits for the query reports that Reports collects
 * under a mutex and condition variable. Media files come from gst-launch pipelines, and a test is
 * skipped when the tools are missing. The index's counters show how many files were read, taken
 * from the cache or moved.
 */
#include "TestValues.h"
#include "objects/Log.h"
#include "services/search/ContentTypes.h"
#include "services/search/FileIndex.h"
#include "services/search/IndexCache.h"
#include "services/search/LiveQuery.h"
#include "services/search/PathText.h"
#include "services/search/Predicate.h"
#include "services/search/SearchScopes.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/xattr.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace zentu;
using namespace zentu::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Turns an ASCII literal into Text so it compares with names and values taken from the index.
Text text_of(char const* ascii) { return u16(ascii); }

// Keeps the order the query reported, so tests can check how the query sorted its results.
std::vector<Text> names_of(LiveQuery::Results const& results)
{
    std::vector<Text> names;
    for (auto const& item : results)
        names.push_back(item->display_name());
    return names;
}

// Linear search by display name, so a wait condition can ignore any other results in the same
// report.
bool has_name(LiveQuery::Results const& results, char const* name)
{
    for (auto const& item : results) {
        if (item->display_name() == text_of(name))
            return true;
    }
    return false;
}

void write_file(fs::path const& path, std::string const& contents = "x")
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the test goes on.
    std::ofstream(path) << contents;
}

// The format is passed with an empty second argument; the result is an optional that goes straight
// to LiveQuery::start, and the broken-predicate test relies on an unparsable format still giving
// an initial report.
std::optional<Predicate> predicate(char const* format) { return make_predicate(u16(format), {}); }

// Every report of a live query, taken on the index's thread.
class Reports {
public:
    // The bool stored with each report records which callback fired; all() exposes it so a test
    // can check that the first report came through the initial callback.
    LiveQuery::Callback on_initial()
    {
        return [this](LiveQuery::Results const& results) { add(true, results); };
    }
    LiveQuery::Callback on_update()
    {
        return [this](LiveQuery::Results const& results) { add(false, results); };
    }
    // Used as the delivery function so callbacks run at once on the calling thread, which is why
    // every access to the reports takes the lock.
    static void deliver_at_once(std::function<void()> work) { work(); }

    // Waits for a report whose results meet `test`; false after `timeout`.
    bool wait_for(std::function<bool(LiveQuery::Results const&)> test, std::chrono::milliseconds timeout = 5s)
    {
        // Only the latest report is tested: the condition is checked once at the start and again
        // on each notify, so a matching report that came before the call counts if it is still the
        // last one.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return !m_reports.empty() && test(m_reports.back().second); });
    }
    bool wait_for_initial(std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock lock(m_mutex);
        // Returns on the first report of either kind, not only an initial one.
        return m_changed.wait_for(lock, timeout, [&] { return !m_reports.empty(); });
    }
    std::vector<std::pair<bool, LiveQuery::Results>> all()
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy taken under the lock, so the caller can iterate while the index goes on
        // adding reports.
        return m_reports;
    }
    LiveQuery::Results latest()
    {
        std::lock_guard lock(m_mutex);
        // An empty list when nothing has arrived yet, so callers need no separate check.
        return m_reports.empty() ? LiveQuery::Results {} : m_reports.back().second;
    }

private:
    // Notifies while still holding the lock: a test that sees the report
    // may end and destroy these reports as soon as the lock is free.
    void add(bool initial, LiveQuery::Results const& results)
    {
        std::lock_guard lock(m_mutex);
        m_reports.emplace_back(initial, results);
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Pairs of (came from the initial callback, results), in arrival order.
    std::vector<std::pair<bool, LiveQuery::Results>> m_reports;
};

class FileIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/zentu-index-XXXXXX";
        m_root = mkdtemp(pattern);
        m_scope = m_root / "scope";
        fs::create_directories(m_scope);
        // The sink can be called from the index's threads, hence the lock around the shared log.
        set_log_sink([this](std::string const& line) {
            std::lock_guard lock(m_log_mutex);
            m_log.push_back(line);
        });
    }
    void TearDown() override
    {
        // Order matters: the queries are dropped first, then the log sink is unset, and only then
        // is the tree they watch removed.
        m_queries.clear();
        set_log_sink({});
        fs::remove_all(m_root);
    }

    FileIndexOptions options()
    {
        FileIndexOptions options;
        // The cache lives under the temporary root, so each test starts with an empty cache, while
        // a second index in the same test opens the first one's file.
        options.cache_file = (m_root / "cache" / "file-index.sqlite").string();
        // A short interval lets folders that are only rescanned show their changes well within the
        // 3 s waits.
        options.rescan_interval = 300ms;
        return options;
    }

    std::shared_ptr<LiveQuery> start(std::shared_ptr<FileIndex> index, Reports& reports, char const* format,
        std::vector<std::string> scopes = {})
    {
        // With no scopes given, the query searches the fixture's scope folder.
        if (scopes.empty())
            scopes.push_back(m_scope.string());
        auto query = LiveQuery::start(std::move(index), std::move(scopes), predicate(format), reports.on_initial(),
            reports.on_update(), Reports::deliver_at_once);
        // Held until TearDown, so a test may ignore the returned pointer.
        m_queries.push_back(query);
        return query;
    }

    size_t log_lines_containing(std::string const& part)
    {
        std::lock_guard lock(m_log_mutex);
        // Counts matching lines, for example to check that a warning was logged exactly once.
        return std::count_if(m_log.begin(), m_log.end(), [&](auto const& line) { return line.find(part) != std::string::npos; });
    }

    // Reports outlive the queries that write to them.
    Reports& new_reports() { return m_reports.emplace_back(); }

    fs::path m_root;
    fs::path m_scope;
    // A deque, because emplace_back never moves existing elements: references handed out by
    // new_reports stay valid, and Reports holds a mutex, so it cannot be moved anyway.
    std::deque<Reports> m_reports;
    std::vector<std::shared_ptr<LiveQuery>> m_queries;
    std::mutex m_log_mutex;
    std::vector<std::string> m_log;
};

// Media made by the stream tools; nothing (and the test is skipped) when
// the tools or the elements they need are missing.
bool make_media(fs::path const& folder, std::string& why_not)
{
    // Output is thrown away; success means the command exited with status 0.
    auto run = [&](std::string const& pipeline) {
        std::string command = "gst-launch-1.0 -q " + pipeline + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    std::string clip = (folder / "Clip.mkv").string();
    std::string song = (folder / "Song.mp3").string();
    // The clip is 25 frames at 25 fps, so 1 s of video, plus 44 × 1000 samples at 44100 Hz (about
    // 0.998 s) of sound, both fed into the Matroska muxer named m. The path is not quoted, so it
    // must hold no spaces.
    if (!run("videotestsrc num-buffers=25 ! video/x-raw,width=320,height=240,framerate=25/1 ! theoraenc ! queue ! "
             "matroskamux name=m ! filesink location=" + clip + " audiotestsrc num-buffers=44 samplesperbuffer=1000 ! "
             "audio/x-raw,rate=44100,channels=2 ! vorbisenc ! queue ! m.")) {
        why_not = "gst-launch-1.0 with theoraenc, vorbisenc and matroskamux is needed";
        return false;
    }
    // A song of the same length, with the tags injected before MP3 encoding and written as ID3v2;
    // the tests later read these tags back.
    if (!run("audiotestsrc num-buffers=44 samplesperbuffer=1000 ! audio/x-raw,rate=44100,channels=2 ! "
             "taginject \"tags=title=Morning,artist=Anna,album=Walks,genre=Jazz,composer=Clara,track-number=(uint)3\" ! "
             "lamemp3enc ! id3v2mux ! filesink location=" + song)) {
        why_not = "gst-launch-1.0 with lamemp3enc and id3v2mux is needed";
        return false;
    }
    return true;
}

// An MPEG-4 movie, H.264 video and AAC sound, two seconds long with tags;
// false (and the test is skipped) without the encoders. NOTE: not MPEG-4
// Visual video: the libav plugins of Debian 12 give avenc_mpeg4's output no
// timestamps, and the muxer then writes a duration the demuxer refuses.
bool make_mp4(fs::path const& file, std::string& why_not)
{
    // 50 frames at 25 fps give 2 s of video, and 86 × 1024 = 88064 samples at 44100 Hz give about
    // 1.997 s of sound. Here the location is quoted.
    std::string command = "gst-launch-1.0 -q videotestsrc num-buffers=50 ! "
                          "video/x-raw,width=320,height=240,framerate=25/1 ! x264enc speed-preset=ultrafast ! queue ! "
                          "mp4mux name=m ! filesink location=\"" + file.string() + "\" "
                          "audiotestsrc num-buffers=86 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! "
                          "taginject \"tags=title=Harbour,artist=Ines\" ! avenc_aac ! queue ! m. >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        why_not = "gst-launch-1.0 with x264enc, avenc_aac and mp4mux is needed";
        return false;
    }
    return true;
}

double number(ItemRef const& item, char const* name)
{
    auto const* value = item->attribute(text_of(name));
    // -1 marks a missing attribute, so a real 0, such as an orientation, stays distinct.
    return value ? value->as_number() : -1;
}

Text text(ItemRef const& item, char const* name)
{
    auto const* value = item->attribute(text_of(name));
    // "(none)" marks a missing attribute, so a comparison shows that it was absent rather than
    // empty.
    return value ? value->as_text() : Text(u"(none)");
}

}

TEST(PathTextTest, NamesThatAreNotUtf8SurviveTheRoundTrip)
{
    struct Case {
        std::string bytes;
        Text text;
    };
    // In these cases each byte outside a valid sequence becomes the code unit 0xEF00 plus that
    // byte, for example 0xE9 → U+EFE9. Valid sequences decode normally, and a valid sequence that
    // spells an escape unit is itself escaped byte by byte, so the way back stays unambiguous.
    Case const cases[] = {
        { "Z\xC3\xBCrich.mov", u"Z\u00fcrich.mov" },
        { "caf\xE9.txt", u"caf\uEFE9.txt" },                 // Latin-1 byte
        { "\xF0\x9F\x8E\xAC.mp4", u"\U0001F3AC.mp4" },        // four-byte sequence
        { "a\xC0\xAF", u"a\uEFC0\uEFAF" },                     // overlong slash
        { "\xED\xA0\x80", u"\uEFED\uEFA0\uEF80" },             // an encoded surrogate
        { "cut\xE2\x82", u"cut\uEFE2\uEF82" },                 // sequence cut short
        { "\xEE\xBE\x80", u"\uEFEE\uEFBE\uEF80" },             // an escape itself, spelt out
    };
    // Checks both directions: bytes to the expected text, and that text back to the same bytes.
    for (auto const& c : cases) {
        EXPECT_EQ(path_text(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(path_bytes(path_text(c.bytes)), c.bytes) << c.bytes;
    }
    // Every byte pair comes back, whatever it is.
    for (int first = 0; first < 256; ++first) {
        for (int second = 1; second < 256; second += 7) {
            // No NUL byte is tried: a zero first byte is replaced by 'x', and the second byte
            // starts at 1. Steps of 7 give 37 second bytes, so 256 × 37 = 9472 pairs.
            std::string bytes { char(first ? first : 'x'), char(second) };
            // ASSERT, so that a failure stops the loop instead of reporting thousands of pairs.
            ASSERT_EQ(path_bytes(path_text(bytes)), bytes);
        }
    }
    // The escapes survive a trip through UTF-8, as in a log line, a
    // database or a page message, and then still name the file.
    Text escaped = path_text("caf\xE9.txt");
    Text again;
    // The escaped text must turn into UTF-8 and back without loss before it still maps to the
    // original bytes.
    ASSERT_TRUE(utf8_to_utf16(utf16_to_utf8(escaped), again));
    EXPECT_EQ(path_bytes(again), "caf\xE9.txt");
}

TEST(ContentTypesTest, NamesMapToIdentifiersAndTheirTree)
{
    struct Case {
        char const* name;
        char const* identifier;
        char const* ancestor;
    };
    // "b.MP3" is expected to give public.mp3, so extensions match whatever their case, and an
    // unknown extension falls back to public.data.
    Case const cases[] = {
        { "a.mp4", "public.mpeg-4", "public.movie" },
        { "a.mkv", "org.matroska.mkv", "public.audiovisual-content" },
        { "b.MP3", "public.mp3", "public.audio" },
        { "c.jpg", "public.jpeg", "public.image" },
        { "d.txt", "public.plain-text", "public.text" },
        { "e.unknown-kind", "public.data", "public.item" },
    };
    for (auto const& c : cases) {
        auto const& type = content_type_for_name(c.name);
        EXPECT_EQ(type.identifier.as_text(), text_of(c.identifier)) << c.name;
        EXPECT_TRUE(type.conforms_to(text_of(c.ancestor))) << c.name;
        // Asserted before front() and back(), which would be undefined on an empty list.
        ASSERT_FALSE(type.tree.as_texts().empty());
        EXPECT_EQ(type.tree.as_texts().front(), text_of(c.identifier));
        EXPECT_EQ(type.tree.as_texts().back(), u"public.item");
    }
    auto const& folder = folder_content_type();
    // A folder's tree is exactly these three identifiers, most specific first.
    EXPECT_EQ(folder.tree.as_texts(), (std::vector<Text> { u"public.folder", u"public.directory", u"public.item" }));
    EXPECT_FALSE(folder.kind.as_text().empty());
}

TEST(IndexCacheTest, AttributesRoundTripAndDamagedBytesAreRefused)
{
    // One value of each kind: number, text, list of texts and date.
    MediaAttributes media = {
        { Attribute::DurationSeconds, AttributeValue::number(1.5) },
        { Attribute::Title, AttributeValue::text(u"Morning") },
        { Attribute::Codecs, AttributeValue::texts({ u"Theora", u"Vorbis" }) },
        { Attribute::ContentCreationDate, AttributeValue::date(1709251200) },
    };
    auto bytes = encode_media(media);
    auto back = decode_media(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), media.size());
    // Every accessor is compared whatever the value's kind, so a mix-up between kinds shows as a
    // mismatch.
    for (size_t i = 0; i < media.size(); ++i) {
        EXPECT_EQ((*back)[i].first, media[i].first);
        EXPECT_EQ((*back)[i].second.kind(), media[i].second.kind());
        EXPECT_EQ((*back)[i].second.as_number(), media[i].second.as_number());
        EXPECT_EQ((*back)[i].second.as_text(), media[i].second.as_text());
        EXPECT_EQ((*back)[i].second.as_texts(), media[i].second.as_texts());
    }
    // Both a cut of 3 bytes and 4 trailing extra bytes are refused, so the decoder must consume
    // exactly the encoded length.
    EXPECT_FALSE(decode_media(std::string_view(bytes).substr(0, bytes.size() - 3)));
    EXPECT_FALSE(decode_media(bytes + "junk"));
}

TEST_F(FileIndexTest, ReadsFileSystemAndMediaAttributesAndAnswersPredicates)
{
    std::string why_not;
    // The media is made before the index is created, so the first scan finds it.
    if (!make_media(m_scope, why_not))
        GTEST_SKIP() << why_not;
    write_file(m_scope / "notes.txt", "hello");
    fs::create_directories(m_scope / "Sub");

    auto index = FileIndex::create(options());
    Reports& movies = new_reports();
    // Only Clip.mkv is in public.movie here: the song is audio, notes.txt is text and Sub is a
    // folder.
    start(index, movies, "kMDItemContentTypeTree == 'public.movie'");
    ASSERT_TRUE(movies.wait_for_initial());
    EXPECT_EQ(names_of(movies.latest()), std::vector<Text> { u"Clip.mkv" });

    auto clip = index->item((m_scope / "Clip.mkv").string());
    ASSERT_TRUE(clip);
    EXPECT_NEAR(number(clip, "kMDItemDurationSeconds"), 1.0, 0.1);
    EXPECT_EQ(number(clip, "kMDItemPixelWidth"), 320);
    EXPECT_EQ(number(clip, "kMDItemPixelHeight"), 240);
    // 320 × 240 = 76800.
    EXPECT_EQ(number(clip, "kMDItemPixelCount"), 320 * 240);
    EXPECT_EQ(number(clip, "kMDItemAudioChannelCount"), 2);
    EXPECT_EQ(number(clip, "kMDItemAudioSampleRate"), 44100);
    EXPECT_GT(number(clip, "kMDItemTotalBitRate"), 0);
    EXPECT_EQ(clip->attribute(u"kMDItemCodecs")->as_texts().size(), 2u);
    EXPECT_EQ(clip->attribute(u"kMDItemMediaTypes")->as_texts(), (std::vector<Text> { u"Video", u"Sound" }));
    EXPECT_EQ(text(clip, "kMDItemContentType"), u"org.matroska.mkv");
    // The size is compared with the byte count on disk.
    EXPECT_EQ(number(clip, "kMDItemFSSize"), double(fs::file_size(m_scope / "Clip.mkv")));
    // The path attribute is the path_text form of the file's bytes.
    EXPECT_EQ(text(clip, "kMDItemPath"), path_text((m_scope / "Clip.mkv").string()));

    auto song = index->item((m_scope / "Song.mp3").string());
    ASSERT_TRUE(song);
    EXPECT_EQ(text(song, "kMDItemTitle"), u"Morning");
    EXPECT_EQ(text(song, "kMDItemAlbum"), u"Walks");
    EXPECT_EQ(text(song, "kMDItemComposer"), u"Clara");
    EXPECT_EQ(text(song, "kMDItemMusicalGenre"), u"Jazz");
    // The artist tag comes back as a one-element list of authors.
    EXPECT_EQ(song->attribute(u"kMDItemAuthors")->as_texts(), std::vector<Text> { u"Anna" });
    EXPECT_EQ(number(song, "kMDItemAudioTrackNumber"), 3);
    EXPECT_NEAR(number(song, "kMDItemDurationSeconds"), 1.0, 0.1);
    // Compared with nullptr directly, since number() would turn absence into -1.
    EXPECT_EQ(song->attribute(u"kMDItemPixelWidth"), nullptr);

    auto notes = index->item((m_scope / "notes.txt").string());
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->attribute(u"kMDItemDurationSeconds"), nullptr);
    EXPECT_EQ(notes->attribute(u"kMDItemContentModificationDate")->kind(), AttributeValue::Kind::Date);
    auto folder = index->item((m_scope / "Sub").string());
    ASSERT_TRUE(folder);
    EXPECT_EQ(text(folder, "kMDItemContentType"), u"public.folder");
    // A folder gets a content type but no size attribute.
    EXPECT_EQ(folder->attribute(u"kMDItemFSSize"), nullptr);

    Reports& everything = new_reports();
    // LIKE '*' matches every item, the folder included.
    start(index, everything, "kMDItemFSName LIKE '*'");
    ASSERT_TRUE(everything.wait_for_initial());
    // Sorted by display name as people read names, not by code unit.
    EXPECT_EQ(names_of(everything.latest()), (std::vector<Text> { u"Clip.mkv", u"notes.txt", u"Song.mp3", u"Sub" }));
}

TEST_F(FileIndexTest, AnMp4MovieHasItsTypesStreamsAndTags)
{
    std::string why_not;
    auto movie = m_scope / "Harbour.mp4";
    if (!make_mp4(movie, why_not))
        GTEST_SKIP() << why_not;
    auto index = FileIndex::create(options());
    Reports& movies = new_reports();
    // The second clause narrows on a stream property, so the match needs the extracted video
    // height as well as the type.
    start(index, movies, "kMDItemContentTypeTree == 'public.movie' AND kMDItemPixelHeight == 240");
    ASSERT_TRUE(movies.wait_for_initial());
    ASSERT_EQ(names_of(movies.latest()), std::vector<Text> { u"Harbour.mp4" });

    // Taking front() is safe after the size was asserted to be 1.
    auto item = movies.latest().front();
    EXPECT_EQ(text(item, "kMDItemContentType"), u"public.mpeg-4");
    auto const& tree = item->attribute(u"kMDItemContentTypeTree")->as_texts();
    // Each ancestor only has to be present somewhere in the tree; their order is not checked.
    for (char const* ancestor : { "public.mpeg-4", "public.movie", "public.audiovisual-content", "public.item" })
        EXPECT_NE(std::find(tree.begin(), tree.end(), text_of(ancestor)), tree.end()) << ancestor;
    EXPECT_NEAR(number(item, "kMDItemDurationSeconds"), 2.0, 0.1);
    EXPECT_EQ(number(item, "kMDItemPixelWidth"), 320);
    EXPECT_EQ(number(item, "kMDItemPixelHeight"), 240);
    EXPECT_EQ(number(item, "kMDItemPixelCount"), 320 * 240);
    EXPECT_EQ(number(item, "kMDItemAudioChannelCount"), 2);
    EXPECT_EQ(number(item, "kMDItemAudioSampleRate"), 44100);
    EXPECT_GT(number(item, "kMDItemTotalBitRate"), 0);
    EXPECT_EQ(item->attribute(u"kMDItemMediaTypes")->as_texts(), (std::vector<Text> { u"Video", u"Sound" }));
    auto const& codecs = item->attribute(u"kMDItemCodecs")->as_texts();
    ASSERT_EQ(codecs.size(), 2u);
    // Codec names are matched by substring, video first and then audio; on failure they are
    // printed as bytes.
    EXPECT_NE(codecs[0].find(u"H.264"), Text::npos) << path_bytes(codecs[0]);
    EXPECT_NE(codecs[1].find(u"AAC"), Text::npos) << path_bytes(codecs[1]);
    EXPECT_EQ(text(item, "kMDItemTitle"), u"Harbour");
    EXPECT_EQ(item->attribute(u"kMDItemAuthors")->as_texts(), std::vector<Text> { u"Ines" });
    auto const* encoders = item->attribute(u"kMDItemEncodingApplications");
    ASSERT_TRUE(encoders);
    EXPECT_NE(std::find(encoders->as_texts().begin(), encoders->as_texts().end(), u"x264"), encoders->as_texts().end());
    EXPECT_EQ(number(item, "kMDItemOrientation"), 0);  // wider than high
    EXPECT_GT(number(item, "kMDItemRecordingDate"), 1e9);  // the muxer's creation time
    EXPECT_EQ(text(item, "kMDItemURL"), path_text("file://" + movie.string()));
    EXPECT_GT(number(item, "kMDItemDateAdded"), 1e9);
}

TEST_F(FileIndexTest, UnchangedFilesTakeTheirMediaAttributesFromTheCache)
{
    std::string why_not;
    if (!make_media(m_scope, why_not))
        GTEST_SKIP() << why_not;
    double song_added = 0;
    double clip_added = 0;
    {
        // The first index lives in an inner block, so it is destroyed before the second one opens
        // the same cache file.
        auto first = FileIndex::create(options());
        first->add_scope(m_scope.string());
        ASSERT_TRUE(first->wait_until_settled(m_scope.string(), 20s));
        // Both media files are read by the extractor on this first run.
        EXPECT_EQ(first->counters().extracted, 2u);
        song_added = number(first->item((m_scope / "Song.mp3").string()), "kMDItemDateAdded");
        clip_added = number(first->item((m_scope / "Clip.mkv").string()), "kMDItemDateAdded");
        EXPECT_GT(song_added, 1e9);
    }
    std::this_thread::sleep_for(1100ms);  // a later second for anything made anew
    // The song changes between the runs; the clip does not.
    auto song = m_scope / "Song.mp3";
    // Moving the modification time 5 s later makes the song count as changed for the second run.
    fs::last_write_time(song, fs::last_write_time(song) + 5s);
    auto second = FileIndex::create(options());
    second->add_scope(m_scope.string());
    ASSERT_TRUE(second->wait_until_settled(m_scope.string(), 20s));
    // The unchanged clip comes from the cache, and the changed song is read again.
    EXPECT_EQ(second->counters().from_cache, 1u);
    EXPECT_EQ(second->counters().extracted, 1u);
    auto clip = second->item((m_scope / "Clip.mkv").string());
    ASSERT_TRUE(clip);
    EXPECT_EQ(text(clip, "kMDItemContentType"), u"org.matroska.mkv");
    EXPECT_NEAR(number(clip, "kMDItemDurationSeconds"), 1.0, 0.1);
    // Read again or taken from the cache, a file keeps the date it came.
    EXPECT_EQ(number(clip, "kMDItemDateAdded"), clip_added);
    EXPECT_EQ(number(second->item((m_scope / "Song.mp3").string()), "kMDItemDateAdded"), song_added);
}

// Renamed and moved media files keep what was read of them: no second pass
// of the media extractor, and their cache rows go with them.
TEST_F(FileIndexTest, RenamedMediaFilesAreNotReadAgainSeenLiveOrByARescan)
{
    std::string why_not;
    if (!make_media(m_scope, why_not))
        GTEST_SKIP() << why_not;
    auto song_title_at = [](ItemRef const& item) { return item ? text(item, "kMDItemTitle") : Text(u"(gone)"); };
    // Cache paths are made relative by dropping the scope and its separator (size() + 1), then
    // sorted so the comparison does not depend on row order.
    auto cache_paths = [&] {
        std::vector<std::string> paths;
        for (auto const& [path, row] : IndexCache::open(options().cache_file)->rows_under(m_scope.string()))
            paths.push_back(path.substr(m_scope.string().size() + 1));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    // The album folder exists before the index starts, so it is indexed and watched from the first
    // scan.
    fs::create_directories(m_scope / "Album");
    {
        auto index = FileIndex::create(options());
        Reports& reports = new_reports();
        start(index, reports, "kMDItemDurationSeconds > 0");
        ASSERT_TRUE(reports.wait_for_initial());
        ASSERT_EQ(index->counters().extracted, 2u);

        // A file renamed in place, a file moved into a folder, then that folder renamed.
        fs::rename(m_scope / "Clip.mkv", m_scope / "Clip renamed.mkv");
        fs::rename(m_scope / "Song.mp3", m_scope / "Album" / "Song.mp3");
        // Waits for a single report that holds both new names.
        ASSERT_TRUE(reports.wait_for([](auto const& results) {
            return has_name(results, "Clip renamed.mkv") && has_name(results, "Song.mp3");
        }));
        fs::rename(m_scope / "Album", m_scope / "Album 2");
        // The name Song.mp3 does not change when the folder is renamed, so the wait asks the index
        // for the new path instead of looking at the results.
        ASSERT_TRUE(reports.wait_for([&](auto const&) { return bool(index->item((m_scope / "Album 2" / "Song.mp3").string())); }));
        EXPECT_EQ(song_title_at(index->item((m_scope / "Album 2" / "Song.mp3").string())), u"Morning");
        EXPECT_NEAR(number(index->item((m_scope / "Clip renamed.mkv").string()), "kMDItemDurationSeconds"), 1.0, 0.1);
        EXPECT_EQ(index->counters().extracted, 2u);
        // The three moves are counted and nothing is read a second time.
        EXPECT_EQ(index->counters().moved, 3u);
        // The cache rows were renamed along with the files.
        EXPECT_EQ(cache_paths(), (std::vector<std::string> { "Album 2/Song.mp3", "Clip renamed.mkv" }));

        // A new name of another kind is read again: the tag reader goes by
        // the name.
        fs::rename(m_scope / "Clip renamed.mkv", m_scope / "Clip.webm");
        ASSERT_TRUE(reports.wait_for([](auto const& results) { return has_name(results, "Clip.webm"); }));
        // The extension change costs one new extraction: 2 becomes 3.
        EXPECT_EQ(index->counters().extracted, 3u);
    }

    // Renamed while no index ran: the next run's scan finds the cache row
    // by the file's identity and moves it.
    fs::rename(m_scope / "Album 2" / "Song.mp3", m_scope / "Song again.mp3");
    {
        auto index = FileIndex::create(options());
        index->add_scope(m_scope.string());
        ASSERT_TRUE(index->wait_until_settled(m_scope.string(), 20s));
        // Nothing is read again in this run; the offline rename is counted as one move.
        EXPECT_EQ(index->counters().extracted, 0u);
        EXPECT_EQ(index->counters().from_cache, 1u);
        EXPECT_EQ(index->counters().moved, 1u);
        EXPECT_EQ(song_title_at(index->item((m_scope / "Song again.mp3").string())), u"Morning");
    }
    // Checked after the second index is gone, from the cache file alone.
    EXPECT_EQ(cache_paths(), (std::vector<std::string> { "Clip.webm", "Song again.mp3" }));

    // Renamed inside a folder that is only rescanned (past the watch limit).
    auto settings = options();
    // With a limit of 1, only the scope itself is watched, so the folder renamed to Unwatched is
    // covered only by rescans.
    settings.watch_limit = 1;
    // Changes are handled at once and rescans come late, so that of the
    // moves below, the end in the watched folder is seen first.
    settings.coalescing = 10ms;
    settings.rescan_interval = 1s;
    fs::rename(m_scope / "Album 2", m_scope / "Unwatched");
    // Both renames happen before this index starts.
    fs::rename(m_scope / "Song again.mp3", m_scope / "Unwatched" / "Song.mp3");
    auto index = FileIndex::create(settings);
    Reports& reports = new_reports();
    start(index, reports, "kMDItemTitle == 'Morning'");
    ASSERT_TRUE(reports.wait_for_initial());
    ASSERT_EQ(index->counters().unwatched_folders, 1u);
    // The baseline is taken after the first scan, so only the three live moves below are compared.
    auto moved_before = index->counters().moved;
    // Inside the unwatched folder, this rename is found by a rescan: 1 s apart, well within the 3
    // s wait.
    fs::rename(m_scope / "Unwatched" / "Song.mp3", m_scope / "Unwatched" / "Song 3.mp3");
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return has_name(results, "Song 3.mp3"); }, 3s));
    // Between a folder that is watched and one that is only rescanned, both
    // ways: the two ends of each move are seen in different batches.
    fs::rename(m_scope / "Unwatched" / "Song 3.mp3", m_scope / "Song 4.mp3");
    EXPECT_TRUE(reports.wait_for([](auto const& results) {
        return has_name(results, "Song 4.mp3") && !has_name(results, "Song 3.mp3");
    }, 3s));
    fs::rename(m_scope / "Song 4.mp3", m_scope / "Unwatched" / "Song 5.mp3");
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return has_name(results, "Song 5.mp3"); }, 3s));
    // Each of the three moves is matched to its other end, and the song is never read again.
    EXPECT_EQ(index->counters().moved, moved_before + 3);
    EXPECT_EQ(index->counters().extracted, 0u);
}

TEST_F(FileIndexTest, LiveQuerySeesFilesMadeRenamedAndDeletedWithinASecond)
{
    // A tree of a few thousand small files, so that changes are found in a
    // realistic index and not only in an empty one.
    for (int folder = 0; folder < 20; ++folder) {
        auto path = m_scope / ("folder" + std::to_string(folder));
        fs::create_directories(path);
        for (int file = 0; file < 150; ++file)
            write_file(path / ("file" + std::to_string(file) + ".txt"));
    }
    auto index = FileIndex::create(options());
    Reports& reports = new_reports();
    start(index, reports, "kMDItemFSName ENDSWITH '.txt' AND kMDItemFSName BEGINSWITH 'report'");
    ASSERT_TRUE(reports.wait_for_initial());
    // 20 × 151 = 3020: each folder plus its 150 files, without the scope itself.
    EXPECT_EQ(index->item_count(), 20u * 151);
    // No file name starts with "report" yet.
    EXPECT_TRUE(reports.latest().empty());

    // Returns the time until the report appears, or the largest duration on a timeout, so the
    // EXPECT_LT below fails.
    auto timed = [&](std::function<void()> change, std::function<bool(LiveQuery::Results const&)> test) {
        auto begin = std::chrono::steady_clock::now();
        change();
        bool seen = reports.wait_for(test, 5s);
        return seen ? std::chrono::steady_clock::now() - begin : std::chrono::steady_clock::duration::max();
    };
    auto made = timed([&] { write_file(m_scope / "folder3" / "report b.txt"); },
        [](auto const& results) { return has_name(results, "report b.txt"); });
    EXPECT_LT(made, 1s);
    auto made_second = timed([&] { write_file(m_scope / "report a.txt"); },
        [](auto const& results) { return results.size() == 2; });
    EXPECT_LT(made_second, 1s);
    // "report a.txt" sorts before "report b.txt", though it was made second.
    EXPECT_EQ(names_of(reports.latest()), (std::vector<Text> { u"report a.txt", u"report b.txt" }));

    // A move across folders that also changes the name: the old name must leave the results and
    // the new one must appear.
    auto renamed = timed([&] { fs::rename(m_scope / "folder3" / "report b.txt", m_scope / "folder4" / "report c.txt"); },
        [](auto const& results) { return has_name(results, "report c.txt") && !has_name(results, "report b.txt"); });
    EXPECT_LT(renamed, 1s);
    auto deleted = timed([&] { fs::remove(m_scope / "report a.txt"); },
        [](auto const& results) { return results.size() == 1; });
    EXPECT_LT(deleted, 1s);

    // A folder moved in with files in it, then a whole folder deleted.
    fs::create_directories(m_root / "outside" / "deep");
    write_file(m_root / "outside" / "deep" / "report d.txt");
    // One rename brings in three items: the folder, its "deep" subfolder and report d.txt.
    auto moved_in = timed([&] { fs::rename(m_root / "outside", m_scope / "inside"); },
        [](auto const& results) { return has_name(results, "report d.txt"); });
    EXPECT_LT(moved_in, 1s);
    // folder4 holds its 150 files and the moved report c.txt.
    auto folder_gone = timed([&] { fs::remove_all(m_scope / "folder4"); },
        [](auto const& results) { return names_of(results) == std::vector<Text> { u"report d.txt" }; });
    EXPECT_LT(folder_gone, 1s);
    // 3020 + 2 made − 1 deleted + 3 moved in − 152 (folder4, its 150 files and report c.txt) =
    // 2872 = 19 × 151 + 3.
    EXPECT_EQ(index->item_count(), 19u * 151 + 3);

    // Every report, initial or update, must be sorted. Plain < on display names works here because
    // all the names are lower case.
    for (auto const& [initial, results] : reports.all())
        EXPECT_TRUE(std::is_sorted(results.begin(), results.end(),
            [](auto const& a, auto const& b) { return a->display_name() < b->display_name(); }));
}

TEST_F(FileIndexTest, FoldersBeyondTheWatchLimitAreRescannedAndTheLimitIsLoggedOnce)
{
    // The scope plus four folders makes five folders to watch.
    for (char const* name : { "a", "b", "c", "d" })
        fs::create_directories(m_scope / name);
    auto settings = options();
    settings.watch_limit = 2;  // the scope and one folder
    auto index = FileIndex::create(settings);
    Reports& reports = new_reports();
    start(index, reports, "kMDItemFSName == 'late.txt'");
    ASSERT_TRUE(reports.wait_for_initial());
    // Two folders are watched and the other three are left to rescans.
    EXPECT_EQ(index->counters().watched_folders, 2u);
    EXPECT_EQ(index->counters().unwatched_folders, 3u);
    EXPECT_EQ(log_lines_containing("no more folders can be watched"), 1u);

    // d may or may not be the watched folder; with 300 ms rescans the file is found within 3 s
    // either way.
    write_file(m_scope / "d" / "late.txt");
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return results.size() == 1; }, 3s));
    fs::create_directories(m_scope / "d" / "e");
    write_file(m_scope / "d" / "e" / "late.txt");
    // A new folder beyond the limit still finds its file, and the warning is not logged again.
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return results.size() == 2; }, 3s));
    EXPECT_EQ(log_lines_containing("no more folders can be watched"), 1u);
}

TEST_F(FileIndexTest, AnUnreachableScopeReportsItsItemsGoneAndKeepsTheirCacheRows)
{
    std::string why_not;
    if (!make_media(m_scope, why_not))
        GTEST_SKIP() << why_not;
    auto index = FileIndex::create(options());
    Reports& reports = new_reports();
    start(index, reports, "kMDItemContentTypeTree == 'public.audiovisual-content'");
    ASSERT_TRUE(reports.wait_for_initial());
    ASSERT_EQ(reports.latest().size(), 2u);
    EXPECT_EQ(index->counters().extracted, 2u);

    // Moving the whole scope away must empty the results within 2 s.
    fs::rename(m_scope, m_root / "away");
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return results.empty(); }, 2s));
    // The cache still holds rows for the scope's old path.
    EXPECT_FALSE(IndexCache::open(options().cache_file)->rows_under(m_scope.string()).empty());

    fs::rename(m_root / "away", m_scope);
    // A search that names the scope as it comes back (a drive plugged in
    // again) waits for a look at it: its first answer holds the items.
    Reports& again = new_reports();
    start(index, again, "kMDItemContentTypeTree == 'public.audiovisual-content'");
    ASSERT_TRUE(again.wait_for_initial());
    // The new query's first answer already holds both items.
    EXPECT_EQ(again.latest().size(), 2u);
    // The first query also gets its two items back.
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return results.size() == 2; }, 3s));
    // Nothing is read again: both items come from the cache.
    EXPECT_EQ(index->counters().extracted, 2u);
    EXPECT_EQ(index->counters().from_cache, 2u);

    // Changes inside the returned scope are watched again.
    fs::remove(m_scope / "Song.mp3");
    // The removal is seen within 2 s, so the returned scope is watched live again.
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return results.size() == 1; }, 2s));
}

TEST_F(FileIndexTest, AScopeThatDoesNotExistOrAPredicateThatDoesNotParseGivesAnEmptyInitialList)
{
    write_file(m_scope / "a.txt");
    auto index = FileIndex::create(options());
    Reports& missing = new_reports();
    // A scope that does not exist still gives an initial report, with no items.
    start(index, missing, "kMDItemFSName LIKE '*'", { (m_root / "nowhere").string() });
    ASSERT_TRUE(missing.wait_for_initial());
    EXPECT_TRUE(missing.latest().empty());
    Reports& broken = new_reports();
    // An unparsable predicate behaves the same way.
    start(index, broken, "kMDItemFSName ==");
    ASSERT_TRUE(broken.wait_for_initial());
    EXPECT_TRUE(broken.latest().empty());
    // The empty list arrived through the initial callback and not as an update.
    EXPECT_TRUE(broken.all().front().first);
}

TEST_F(FileIndexTest, NamesThatAreNotUtf8AreFoundAndLeadBackToTheFile)
{
    // The name holds a byte that is not valid UTF-8.
    std::string name = "caf\xE9.txt";
    write_file(m_scope / name, "bytes");
    auto index = FileIndex::create(options());
    Reports& reports = new_reports();
    start(index, reports, "kMDItemFSName BEGINSWITH 'caf'");
    ASSERT_TRUE(reports.wait_for_initial());
    ASSERT_EQ(reports.latest().size(), 1u);
    auto item = reports.latest().front();
    // The display name carries the escape unit in place of that byte.
    EXPECT_EQ(item->display_name(), u"caf\uEFE9.txt");
    // path_bytes turns the escaped text back into the exact bytes, so the file can be opened.
    auto path = path_bytes(item->attribute(u"kMDItemPath")->as_text());
    EXPECT_EQ(path, (m_scope / name).string());
    std::ifstream file(path);
    std::string contents;
    // >> reads the first word, which is the whole content "bytes".
    file >> contents;
    EXPECT_EQ(contents, "bytes");
}

TEST_F(FileIndexTest, HiddenFoldersAndTheTrashAreLeftOutUnlessNamedAsAScope)
{
    // The trash sits in a folder that is not hidden, so that it is left out
    // for being the trash.
    fs::path trash = m_scope / "data" / "Trash";
    for (auto const& folder : { m_scope / ".cache" / "deep", m_scope / "sub", trash / "files" })
        fs::create_directories(folder);
    write_file(m_scope / "a.txt");
    write_file(m_scope / ".cache" / "deep" / "cached.txt");
    write_file(m_scope / "sub" / ".dotted.txt");
    write_file(m_scope / "sub" / "b.txt");
    write_file(trash / "files" / "thrown.txt");
    auto settings = options();
    // The trash is left out because this setting names it, not because of its name.
    settings.trash_folder = trash.string();
    auto index = FileIndex::create(settings);
    auto sorted_names = [](LiveQuery::Results const& results) {
        auto names = names_of(results);
        std::sort(names.begin(), names.end());
        return names;
    };
    using Names = std::vector<Text>;

    Reports& whole = new_reports();
    start(index, whole, "kMDItemFSName ENDSWITH '.txt'");
    ASSERT_TRUE(whole.wait_for_initial());
    // The hidden folder, the dotted file and the trash are all left out.
    EXPECT_EQ(sorted_names(whole.latest()), (Names { u"a.txt", u"b.txt" }));

    // Named as scopes of their own, a hidden folder and the trash are searched,
    // though the first scope already holds them.
    Reports& named = new_reports();
    // .cache is named as a scope of its own, beside the scope that already contains it.
    start(index, named, "kMDItemFSName ENDSWITH '.txt'", { m_scope.string(), (m_scope / ".cache").string() });
    ASSERT_TRUE(named.wait_for_initial());
    EXPECT_EQ(sorted_names(named.latest()), (Names { u"a.txt", u"b.txt", u"cached.txt" }));
    Reports& in_trash = new_reports();
    // The trash as the only scope.
    start(index, in_trash, "kMDItemFSName ENDSWITH '.txt'", { trash.string() });
    ASSERT_TRUE(in_trash.wait_for_initial());
    EXPECT_EQ(sorted_names(in_trash.latest()), (Names { u"thrown.txt" }));

    // Files made later follow the same rule.
    fs::create_directories(m_scope / ".new");
    write_file(m_scope / ".new" / "late.txt");
    write_file(m_scope / "sub" / ".late.txt");
    write_file(trash / "files" / "late.txt");
    write_file(m_scope / "sub" / "c.txt");
    // Only c.txt is new here: .new is hidden, .late.txt is dotted, and late.txt sits in the trash.
    ASSERT_TRUE(whole.wait_for([](auto const& results) { return results.size() == 3; }));
    std::this_thread::sleep_for(500ms);  // time for any late report
    EXPECT_EQ(sorted_names(whole.latest()), (Names { u"a.txt", u"b.txt", u"c.txt" }));
    // The trash query gains late.txt.
    EXPECT_TRUE(in_trash.wait_for([](auto const& results) { return results.size() == 2; }));
    // The named query gains only c.txt, since .new is hidden and not named as a scope.
    EXPECT_EQ(sorted_names(named.latest()), (Names { u"a.txt", u"b.txt", u"c.txt", u"cached.txt" }));

    // The scope list keeps a hidden folder inside another scope, and only it.
    std::vector<Text> scopes { path_text(m_scope.string()), path_text((m_scope / ".cache").string()),
        path_text((m_scope / "sub").string()), path_text((m_scope / "sub" / ".x").string()) };
    // The input order is kept; sub is dropped because it lies inside the first scope and is not
    // hidden, while .cache and sub/.x stay because they are hidden. The volume list is empty.
    EXPECT_EQ(search_scope_folders(scopes, "/home/u", [] { return std::vector<MountedVolume> {}; }, trash.string()),
        (std::vector<std::string> { m_scope.string(), (m_scope / ".cache").string(), (m_scope / "sub" / ".x").string() }));
}

TEST_F(FileIndexTest, ExtendedAttributesAndTheRecentlyUsedListFillTheirAttributes)
{
    auto note = m_scope / "note.txt";
    write_file(note);
    // An ASSERT inside this lambda returns only from the lambda, not from the test.
    auto set = [&](char const* name, std::string const& value) {
        ASSERT_EQ(setxattr(note.c_str(), name, value.data(), value.size(), 0), 0) << name;
    };
    set("user.xdg.comment", "From the summer");
    set("user.xdg.origin.url", "https://example.org/note.txt");
    set("user.xdg.referrer.url", "https://example.org/");
    set("user.baloo.rating", "8");
    set("user.dublincore.subject", "holidays");
    set("user.xdg.language", "\xFF");  // not UTF-8: no text to show
    // The desktop's list says the note was used on 1 March 2024, 10:00 UTC.
    auto data_home = m_root / "data";
    fs::create_directories(data_home);
    // Writes recently-used.xbel with one entry for the note's file URI, with the modified and
    // visited times both set to the time above. The GLib objects are freed once the file is
    // written.
    GBookmarkFile* list = g_bookmark_file_new();
    gchar* uri = g_filename_to_uri(note.c_str(), nullptr, nullptr);
    GDateTime* used = g_date_time_new_utc(2024, 3, 1, 10, 0, 0);
    g_bookmark_file_add_application(list, uri, "editor", "editor %u");
    g_bookmark_file_set_modified_date_time(list, uri, used);
    g_bookmark_file_set_visited_date_time(list, uri, used);
    ASSERT_TRUE(g_bookmark_file_to_file(list, (data_home / "recently-used.xbel").c_str(), nullptr));
    g_date_time_unref(used);
    g_free(uri);
    g_bookmark_file_free(list);
    // XDG_DATA_HOME is saved and pointed at the temporary folder before the index is created, then
    // restored after the first report.
    char const* old_data_home = g_getenv("XDG_DATA_HOME");
    std::string saved = old_data_home ? old_data_home : "";
    g_setenv("XDG_DATA_HOME", data_home.c_str(), true);

    auto index = FileIndex::create(options());
    Reports& reports = new_reports();
    // Both clauses must match: the comment from the extended attribute, and a star rating of 4
    // from the stored value "8".
    start(index, reports, "kMDItemFinderComment == 'From the summer' AND kMDItemStarRating == 4");
    ASSERT_TRUE(reports.wait_for_initial());
    // The environment is restored before the later assertions, which could otherwise end the test
    // early.
    if (old_data_home)
        g_setenv("XDG_DATA_HOME", saved.c_str(), true);
    else
        g_unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(reports.latest().size(), 1u);
    auto item = reports.latest().front();
    EXPECT_EQ(item->attribute(u"kMDItemWhereFroms")->as_texts(),
        (std::vector<Text> { u"https://example.org/note.txt", u"https://example.org/" }));
    EXPECT_EQ(text(item, "kMDItemSubject"), u"holidays");
    EXPECT_EQ(item->attribute(u"kMDItemLanguages"), nullptr);
    // The epoch seconds of the time written to the list.
    EXPECT_EQ(number(item, "kMDItemLastUsedDate"), 1709287200);
    // Not a media file: the index keeps no date added for it.
    EXPECT_EQ(item->attribute(u"kMDItemDateAdded"), nullptr);

    // A changed comment is seen like any other change.
    set("user.xdg.comment", "From the winter");
    // The new comment no longer matches, so the results become empty.
    EXPECT_TRUE(reports.wait_for([](auto const& results) { return results.empty(); }, 3s));
}

TEST_F(FileIndexTest, ReportsReachTheMainThreadInOrderAndStopEndsThem)
{
    GMainContext* main_context = g_main_context_default();
    // Acquiring the default context makes this thread its owner, which the callbacks check on each
    // report.
    ASSERT_TRUE(g_main_context_acquire(main_context));
    auto index = FileIndex::create(options());
    std::vector<std::pair<bool, size_t>> seen;
    bool on_main_thread = true;
    // Unlike start(), no delivery function is passed, so reports come through the main context;
    // seen and on_main_thread take no lock because the callbacks run on this thread while it
    // pumps.
    auto query = LiveQuery::start(index, { m_scope.string() }, predicate("kMDItemFSName ENDSWITH '.txt'"),
        [&](auto const& results) {
            on_main_thread = on_main_thread && g_main_context_is_owner(main_context);
            seen.emplace_back(true, results.size());
        },
        [&](auto const& results) {
            on_main_thread = on_main_thread && g_main_context_is_owner(main_context);
            seen.emplace_back(false, results.size());
        });
    // Runs non-blocking iterations with 5 ms sleeps until done or the deadline, then returns
    // done() once more.
    auto pump_until = [&](std::function<bool()> done, std::chrono::milliseconds limit = 5s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(main_context, FALSE), std::this_thread::sleep_for(5ms);
        return done();
    };
    ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
    write_file(m_scope / "one.txt");
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    // One empty initial report, then one update holding one.txt.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, size_t>> { { true, 0 }, { false, 1 } }));
    EXPECT_TRUE(on_main_thread);

    // After stop, the file written next must cause no report.
    query->stop();
    write_file(m_scope / "two.txt");
    pump_until([] { return false; }, 1s);  // a second of chances to report
    // Still only the two reports from before stop.
    EXPECT_EQ(seen.size(), 2u);
    g_main_context_release(main_context);
}
