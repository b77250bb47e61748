#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zentu {

// The two sizes of the desktop's shared thumbnail cache: "normal" fits in
// 128 by 128 pixels, "large" in 256 by 256.
enum class ThumbnailSize { Normal, Large };

// Thumbnails of video files in the desktop's shared thumbnail cache, so that
// file managers and other programs use the ones made here and the other way
// round.
//
// The cache is $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails): a PNG named
// after the MD5 of the file's URI, in "normal" or "large", holding the URI
// and the file's modification time (Thumb::URI, Thumb::MTime). A thumbnail
// whose time no longer matches the file is made again. A file that gives no
// frame gets a record under fail/<program>/ instead, and is not tried again
// until it changes.
//
// The frame is taken a tenth of the way in (later, when that one is black
// or nearly uniform, as fades and title cards are). At most `workers` files
// are decoded at once, each on a thread of its own.
class Thumbnailer {
public:
    struct Options {
        std::string cache_folder {};  // the "thumbnails" folder; empty for the user's
        std::string program_name { "zentu" };
        unsigned workers { 2 };
    };
    // Called on a worker thread with the PNG's path, or "" when the file
    // gives no thumbnail.
    using Done = std::function<void(std::string const& png)>;

    explicit Thumbnailer(Options options);
    ~Thumbnailer();
    Thumbnailer(Thumbnailer const&) = delete;
    Thumbnailer& operator=(Thumbnailer const&) = delete;

    // The thumbnailer of this process, with the user's cache.
    static std::shared_ptr<Thumbnailer> shared();

    // Finds or makes the thumbnail of `path` (an absolute path, as bytes)
    // off the calling thread. Requests for a file already on its way share
    // its answer.
    void request(std::string path, ThumbnailSize size, Done done);

    // The same on the calling thread, waiting for the answer.
    std::string thumbnail(std::string const& path, ThumbnailSize size) const;

    std::string const& cache_folder() const { return m_options.cache_folder; }

private:
    void work();

    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Files waiting or being made, by size and path; their answers go to
    // every request for them.
    std::map<std::pair<ThumbnailSize, std::string>, std::vector<Done>> m_waiting;
    std::deque<std::pair<ThumbnailSize, std::string>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stopping { false };
};

// The desktop's thumbnail folder: $XDG_CACHE_HOME/thumbnails, with ~/.cache
// when the variable is unset or not absolute.
std::string user_thumbnail_folder();

}
