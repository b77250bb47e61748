/*
 * Tests a thumbnailer that turns video files into PNG thumbnails under a cache folder, through
 * asynchronous requests, direct calls and a script run by the program's binary. Movies come from a
 * gst-launch pipeline and are skipped when it cannot run. The PNGs are read back with gdk-pixbuf
 * to check their size, their Thumb::URI and Thumb::MTime text tags and the brightness of the
 * middle pixel. Each test gets a fresh temporary folder that holds the cache and is removed
 * afterwards.
 */
#include "services/Thumbnailer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A two-second H.264 movie of 320 by 240 whose first frames are black, as
// a film's are; false (and the test is skipped) without the encoder.
bool make_movie(fs::path const& file, std::string& why_not, int black_frames = 3)
{
    // One caps string for both sources so that concat can join them; at 25 frames a second the 50
    // buffers make two seconds.
    std::string size = "video/x-raw,width=320,height=240,framerate=25/1";
    // concat plays the black source first, then the test card: with the default 3 black frames, 47
    // card frames follow.
    std::string command = "gst-launch-1.0 -q concat name=c ! videoconvert ! x264enc speed-preset=ultrafast ! mp4mux ! "
                          "filesink location=\"" + file.string() + "\" "
                          "videotestsrc pattern=black num-buffers=" + std::to_string(black_frames) + " ! " + size + " ! c. "
                          "videotestsrc pattern=smpte num-buffers=" + std::to_string(50 - black_frames) + " ! " + size
        + " ! c. >/dev/null 2>&1";
    // Output is discarded, so only the exit status tells whether gst-launch and its elements were
    // there.
    if (std::system(command.c_str()) != 0) {
        why_not = "gst-launch-1.0 with x264enc and mp4mux is needed";
        return false;
    }
    return true;
}

std::string uri_of(fs::path const& path)
{
    // The path must be absolute; the URI escapes spaces and bytes that are not UTF-8.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

std::string md5_of(std::string const& text)
{
    // The lowercase hex MD5 of the URI, which the tests use as the thumbnail's file name.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), -1);
    std::string hex = digest;
    g_free(digest);
    return hex;
}

struct Png {
    int width { 0 };
    int height { 0 };
    std::string uri;
    std::string mtime;
    // The brightness of the middle pixel, 0 to 255.
    int middle { -1 };
};

// Nothing when gdk-pixbuf cannot load the file; absent tags stay empty strings.
std::optional<Png> read_png(std::string const& path)
{
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!image)
        return std::nullopt;
    Png png;
    png.width = gdk_pixbuf_get_width(image);
    png.height = gdk_pixbuf_get_height(image);
    if (char const* uri = gdk_pixbuf_get_option(image, "tEXt::Thumb::URI"))
        png.uri = uri;
    if (char const* mtime = gdk_pixbuf_get_option(image, "tEXt::Thumb::MTime"))
        png.mtime = mtime;
    // Row height/2 times the row stride plus column width/2 times the channels: for 128 by 96 with
    // 3 channels, row 48 and byte 192 within it.
    guchar const* pixel = gdk_pixbuf_read_pixels(image) + (png.height / 2) * gdk_pixbuf_get_rowstride(image)
        + (png.width / 2) * gdk_pixbuf_get_n_channels(image);
    // The mean of the first three channels, so black gives 0.
    png.middle = (pixel[0] + pixel[1] + pixel[2]) / 3;
    g_object_unref(image);
    return png;
}

// Seconds as a decimal string, the form the Thumb::MTime tag is compared in.
std::string mtime_of(fs::path const& path)
{
    struct stat info;
    ::stat(path.c_str(), &info);
    return std::to_string(info.st_mtime);
}

class ThumbnailerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in this string's own buffer, so the string then names the
        // new folder.
        std::string pattern = (fs::temp_directory_path() / "zentu-thumbs-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder = pattern;
        cache = folder / "cache" / "thumbnails";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Two workers, so both sizes of the first test can be made at once.
    Thumbnailer::Options options() { return { .cache_folder = cache.string(), .program_name = "zentu", .workers = 2 }; }

    fs::path folder;
    fs::path cache;
};

}

TEST_F(ThumbnailerTest, MakesSharedThumbnailsFromAFrameATenthOfTheWayIn)
{
    // A name with a space and a byte that is not UTF-8: its URI escapes both.
    fs::path movie = folder / "My film \xE9.mp4";
    std::string why_not;
    // Made under a plain name and renamed, so the odd name never goes through the shell command.
    if (!make_movie(folder / "made.mp4", why_not))
        GTEST_SKIP() << why_not;
    fs::rename(folder / "made.mp4", movie);
    Thumbnailer thumbnailer(options());
    std::string uri = uri_of(movie);
    // The space becomes %20 and the byte 0xE9 becomes %E9.
    EXPECT_NE(uri.find("My%20film%20%E9.mp4"), std::string::npos) << uri;

    // Both sizes at once, each on a worker of its own.
    std::mutex mutex;
    std::condition_variable answered;
    std::map<ThumbnailSize, std::string> answers;
    for (auto size : { ThumbnailSize::Normal, ThumbnailSize::Large }) {
        // size is captured by value because the loop variable changes; answers may come from
        // worker threads, hence the mutex.
        thumbnailer.request(movie.string(), size, [&, size](std::string const& png) {
            std::lock_guard lock(mutex);
            answers[size] = png;
            answered.notify_all();
        });
    }
    {
        std::unique_lock lock(mutex);
        // The predicate also covers answers that came before the wait began; 60 seconds at most.
        ASSERT_TRUE(answered.wait_for(lock, 60s, [&] { return answers.size() == 2; }));
    }
    // Both sizes share the same file name, in the normal and large folders.
    std::string name = md5_of(uri) + ".png";
    EXPECT_EQ(answers[ThumbnailSize::Normal], (cache / "normal" / name).string());
    EXPECT_EQ(answers[ThumbnailSize::Large], (cache / "large" / name).string());
    auto normal = read_png(answers[ThumbnailSize::Normal]);
    auto large = read_png(answers[ThumbnailSize::Large]);
    ASSERT_TRUE(normal && large);
    // 320 by 240 scaled to 128 wide keeps 4:3, giving 96 high; 256 wide gives 192.
    EXPECT_EQ(std::make_pair(normal->width, normal->height), std::make_pair(128, 96));
    EXPECT_EQ(std::make_pair(large->width, large->height), std::make_pair(256, 192));
    EXPECT_EQ(normal->uri, uri);
    EXPECT_EQ(normal->mtime, mtime_of(movie));
    // The test card, not the black opening frames.
    EXPECT_GT(normal->middle, 40);
    // Only owner read and write are set once other bits are masked off.
    EXPECT_EQ(fs::status(answers[ThumbnailSize::Normal]).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);

    // Found again, not made again; made again once the file changes.
    auto made_at = fs::last_write_time(answers[ThumbnailSize::Normal]);
    // The pause lets a rewrite show as a later write time.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(thumbnailer.thumbnail(movie.string(), ThumbnailSize::Normal), answers[ThumbnailSize::Normal]);
    EXPECT_EQ(fs::last_write_time(answers[ThumbnailSize::Normal]), made_at);
    // Ten seconds later makes the stored MTime stale, so the same path is written again with the
    // new time.
    fs::last_write_time(movie, fs::last_write_time(movie) + 10s);
    EXPECT_EQ(thumbnailer.thumbnail(movie.string(), ThumbnailSize::Normal), answers[ThumbnailSize::Normal]);
    EXPECT_EQ(read_png(answers[ThumbnailSize::Normal])->mtime, mtime_of(movie));
}

TEST_F(ThumbnailerTest, ALongBlackOpeningIsPassedOver)
{
    // Black for the first 40%: the frames a tenth and a quarter of the way
    // in show nothing, the one halfway does.
    fs::path movie = folder / "fade-in.mp4";
    std::string why_not;
    // 20 of 50 frames are black: 40%, frames 0 to 19; halfway is frame 25.
    if (!make_movie(movie, why_not, 20))
        GTEST_SKIP() << why_not;
    Thumbnailer thumbnailer(options());
    auto png = read_png(thumbnailer.thumbnail(movie.string(), ThumbnailSize::Normal));
    ASSERT_TRUE(png);
    EXPECT_GT(png->middle, 40);
}

TEST_F(ThumbnailerTest, FilesWithoutAFrameAreAnsweredEmptyAndRecordedAsFailures)
{
    fs::path text = folder / "notes.mp4";  // a video by its name only
    std::ofstream(text) << "not a video at all";
    fs::path empty = folder / "empty.mkv";
    std::ofstream(empty) << "";
    Thumbnailer thumbnailer(options());
    for (auto const& path : { text, empty }) {
        // A failed direct call answers an empty string.
        EXPECT_EQ(thumbnailer.thumbnail(path.string(), ThumbnailSize::Normal), "") << path;
        // Failures are recorded as a PNG under fail/zentu, zentu being the program_name in
        // options().
        auto failure = read_png((cache / "fail" / "zentu" / (md5_of(uri_of(path)) + ".png")).string());
        ASSERT_TRUE(failure) << path;
        EXPECT_EQ(failure->uri, uri_of(path));
        EXPECT_EQ(failure->mtime, mtime_of(path));
        EXPECT_FALSE(fs::exists(cache / "normal" / (md5_of(uri_of(path)) + ".png")));
    }
    // Missing files, folders and relative paths have nothing to record.
    for (auto const& path : { (folder / "missing.mp4").string(), folder.string(), std::string("relative.mp4"), std::string() })
        EXPECT_EQ(thumbnailer.thumbnail(path, ThumbnailSize::Large), "") << path;
    // Only the text file and the empty file were recorded; the four paths before them left
    // nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache / "fail" / "zentu"), fs::directory_iterator()), 2);
}

TEST_F(ThumbnailerTest, ScriptsGetThePathThroughTheirFunction)
{
    fs::path movie = folder / "clip.mp4";
    std::string why_not;
    if (!make_movie(movie, why_not))
        GTEST_SKIP() << why_not;
    // The script asks for the movie in the large size and for itself with no size, which must
    // answer empty.
    fs::path program = folder / "program.php";
    std::ofstream(program) << "$files->thumbnail('" << movie.string() << "', function($png) {\n"
                           << "  $object->log('large: ' . $png);\n"
                           << "}, 'large');\n"
                           << "$files->thumbnail('" << (folder / "program.php").string() << "', function($png) {\n"
                           << "  $object->log('none: [' . $png . ']');\n"
                           << "});\n";
    // XDG_CACHE_HOME points at folder/cache, so the binary writes under the same cache/thumbnails
    // the test checks.
    std::string command = "env XDG_CACHE_HOME='" + (folder / "cache").string() + "' XDG_DATA_HOME='"
        + (folder / "data").string() + "' " + ZENTU_BINARY + " run --timeout 60 '" + program.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    std::array<char, 4096> buffer;
    // Reads until end of file, that is until the program exits.
    for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::string png = (cache / "large" / (md5_of(uri_of(movie)) + ".png")).string();
    EXPECT_NE(output.find("large: " + png), std::string::npos) << output;
    EXPECT_NE(output.find("none: []"), std::string::npos) << output;
    EXPECT_TRUE(read_png(png));
}
