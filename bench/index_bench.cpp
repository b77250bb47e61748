// The file index over a generated tree of 100,000 files, a few hundred of
// them real media files: the first full index, an unchanged rescan from the
// cache, the latency of a live update, one predicate over the whole index
// and the index's resident memory. Prints one "name value unit" line per
// figure.
//
// Usage: index_bench [FILES] [MEDIA_FILES]

#include "services/search/FileIndex.h"
#include "services/search/LiveQuery.h"
#include "services/search/Predicate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace zentu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double milliseconds_since(Clock::time_point start)
{
    // Wall time from the steady clock, in milliseconds.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double resident_megabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "VmRSS:   51200 kB"; atof skips the blanks and stops at " kB",
        // giving 51200 / 1024 = 50 MB. Without such a line the result is 0.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    }
    return 0;
}

bool make_media(fs::path const& folder)
{
    std::string clip = (folder / "clip.mkv").string();
    std::string song = (folder / "song.mp3").string();
    // 25 frames at 25/1 make one second of video; 44 buffers of 1000 samples at 44100 Hz make just
    // under one second of audio.
    std::string video = "gst-launch-1.0 -q videotestsrc num-buffers=25 ! video/x-raw,width=320,height=240,framerate=25/1 "
                        "! theoraenc ! queue ! matroskamux name=m ! filesink location=" + clip
        + " audiotestsrc num-buffers=44 samplesperbuffer=1000 ! audio/x-raw,rate=44100,channels=2 ! vorbisenc ! queue ! m."
          " >/dev/null 2>&1";
    std::string audio = "gst-launch-1.0 -q audiotestsrc num-buffers=44 samplesperbuffer=1000 ! "
                        "audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! id3v2mux ! filesink location=" + song
        + " >/dev/null 2>&1";
    // False when either command fails, and then the tree is built from text files only.
    return std::system(video.c_str()) == 0 && std::system(audio.c_str()) == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value; an empty list, as when every latency
    // wait timed out, gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(char const* name, double value, char const* unit) { std::printf("%s %.2f %s\n", name, value, unit); }

}

int main(int argc, char** argv)
{
    // strtoul is not checked, so an argument that is not a number gives 0.
    size_t const file_count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    size_t const media_count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
    char pattern[] = "/tmp/zentu-index-bench-XXXXXX";
    fs::path root = mkdtemp(pattern);
    fs::path tree = root / "tree";
    fs::path samples = root / "samples";
    fs::create_directories(samples);
    bool have_media = make_media(samples);

    // 1,000 folders of 100 files; every so often a media file instead.
    size_t const per_folder = 100;
    size_t media_made = 0;
    // Spreads the media evenly: 100000 / 300 = 333, so indices 0, 333, 666 and so on; the
    // media_made cap stops at 300. Zero turns media off.
    size_t const media_every = media_count ? std::max<size_t>(1, file_count / media_count) : 0;
    for (size_t i = 0; i < file_count; ++i) {
        // Ten folders per group: i = 12345 lands in group12/folder123.
        fs::path folder = tree / ("group" + std::to_string(i / (per_folder * 10))) / ("folder" + std::to_string(i / per_folder));
        // Files come in order, so a folder is created at its first file.
        if (i % per_folder == 0)
            fs::create_directories(folder);
        if (have_media && media_every && i % media_every == 0 && media_made < media_count) {
            // Alternates the two samples, starting with the video.
            fs::path sample = samples / (media_made % 2 ? "song.mp3" : "clip.mkv");
            fs::copy_file(sample, folder / ("media" + std::to_string(i) + sample.extension().string()));
            ++media_made;
        } else {
            std::ofstream(folder / ("file" + std::to_string(i) + ".txt")) << i;
        }
    }
    report("media_files", double(media_made), "files");

    FileIndexOptions options;
    options.cache_file = (root / "cache" / "file-index.sqlite").string();
    // Taken before either index exists, so index_memory covers the first index and whatever it
    // allocated.
    double rss_before = resident_megabytes();
    {
        auto start = Clock::now();
        // Destroyed at the end of this block, so the second index below starts from the cache file
        // alone.
        auto index = FileIndex::create(options);
        index->add_scope(tree.string());
        index->wait_until_settled(tree.string(), 3600s);
        double elapsed = milliseconds_since(start);
        report("first_index", elapsed, "ms");
        report("first_index_rate", double(index->item_count()) / (elapsed / 1000), "files/s");
        report("index_memory", resident_megabytes() - rss_before, "MB");
    }
    // Kept alive for the query and live-update measurements.
    auto index = FileIndex::create(options);
    {
        auto start = Clock::now();
        index->add_scope(tree.string());
        index->wait_until_settled(tree.string(), 3600s);
        report("unchanged_rescan", milliseconds_since(start), "ms");
        report("rescan_extracted", double(index->counters().extracted), "files");
    }

    // One predicate over every item of the index.
    {
        auto predicate = make_predicate(u"kMDItemContentTypeTree == 'public.movie' AND kMDItemDurationSeconds > 0.5", {});
        std::vector<double> times;
        size_t found = 0;
        // Seven runs, so the median is the fourth-fastest; the fetch of items_under is timed along
        // with the evaluation.
        for (int run = 0; run < 7; ++run) {
            auto start = Clock::now();
            auto items = index->items_under(tree.string());
            found = 0;
            for (auto const& item : items)
                found += evaluate(*predicate, *item);
            times.push_back(milliseconds_since(start));
        }
        report("query_whole_index", median(times), "ms");
        report("query_matches", double(found), "files");
    }

    // From creating a file to the update that has it.
    {
        std::mutex mutex;
        std::condition_variable changed;
        size_t latest = 0;
        auto on_results = [&](LiveQuery::Results const& results) {
            std::lock_guard lock(mutex);
            latest = results.size();
            changed.notify_all();
        };
        // The same callback serves both result slots, and the last argument runs the work at once
        // on the calling thread.
        auto query = LiveQuery::start(index, { tree.string() }, make_predicate(u"kMDItemFSName BEGINSWITH 'fresh'", {}),
            on_results, on_results, [](std::function<void()> work) { work(); });
        std::vector<double> latencies;
        for (int i = 0; i < 15; ++i) {
            auto start = Clock::now();
            // group3/folder30 holds files 3000 to 3099, so it exists whenever there are more than
            // 3000 files.
            std::ofstream(tree / "group3" / "folder30" / ("fresh" + std::to_string(i) + ".txt")) << i;
            std::unique_lock lock(mutex);
            // Each round adds one fresh file, so round i waits for i + 1 results; a round that
            // times out after 10 s is left out of the median.
            if (changed.wait_for(lock, 10s, [&] { return latest == size_t(i + 1); }))
                latencies.push_back(milliseconds_since(start));
        }
        query->stop();
        report("live_update_latency", median(latencies), "ms");
    }
    // The index is released before its tree and cache folder are removed.
    index.reset();
    fs::remove_all(root);
    return 0;
}
