/*
 * Makes video thumbnails for the desktop's shared cache. request queues a file under its size and
 * path, merges repeat requests, and starts worker threads up to the limit. Each worker pops a key,
 * runs thumbnail without holding the lock, then passes the PNG path to every callback waiting for
 * that key. thumbnail checks the cached PNG and the failure record against the file's URI and
 * modification time before decoding. Decoding prerolls a paused playbin with fake sinks, seeks to
 * a few positions, keeps the frame with the widest brightness spread, and writes it scaled through
 * a temporary file that is renamed into place.
 */
#include "services/Thumbnailer.h"

#include "objects/Log.h"
#include "support/GObjectRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gst/gst.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zentu {

namespace {

// How long opening a file, and each seek in it, may take.
constexpr GstClockTime k_state_timeout = 20 * GST_SECOND;
// playbin's flag for decoding video and nothing else.
constexpr guint k_play_video_only = 0x1;

using PixbufHolder = GObjectRef<GdkPixbuf>;

// Owns the playbin for the length of frame_of: on every return the pipeline is set to NULL,
// releasing its resources, before the last reference goes. A null element is allowed.
struct ElementHolder {
    GstElement* element;
    ~ElementHolder()
    {
        if (element) {
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        }
    }
};

std::string folder_for(ThumbnailSize size) { return size == ThumbnailSize::Large ? "large" : "normal"; }
int pixels_for(ThumbnailSize size) { return size == ThumbnailSize::Large ? 256 : 128; }

// Whether `png` is a thumbnail (or failure record) of the file at `uri` as
// it was at `mtime`.
bool is_current(std::string const& png, std::string const& uri, std::string const& mtime)
{
    // A missing or unreadable PNG counts as out of date, so it is made again.
    if (!g_file_test(png.c_str(), G_FILE_TEST_IS_REGULAR))
        return false;
    auto image = PixbufHolder::adopt(gdk_pixbuf_new_from_file(png.c_str(), nullptr));
    if (!image)
        return false;
    char const* stored_uri = gdk_pixbuf_get_option(image.get(), "tEXt::Thumb::URI");
    char const* stored_mtime = gdk_pixbuf_get_option(image.get(), "tEXt::Thumb::MTime");
    // Both keys must be present and match exactly; the time is compared as the decimal text of
    // whole seconds.
    return stored_uri && stored_mtime && uri == stored_uri && mtime == stored_mtime;
}

// Writes the image with its thumbnail keys, whole or not at all: another
// program may read the file at any moment.
bool save_png(GdkPixbuf* image, std::string const& png, std::string const& uri, std::string const& mtime,
    char const* size_text)
{
    auto slash = png.rfind('/');
    std::string folder = png.substr(0, slash);
    // The folders are owner-only (0700), and so is the file (0600).
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return false;
    // mkstemp fills in the Xs with a unique name in the same folder, so the rename below stays
    // within one file system. The descriptor is closed because gdk_pixbuf_save reopens the file by
    // name.
    std::string temporary = png + ".XXXXXX";
    int file = g_mkstemp_full(temporary.data(), O_WRONLY, 0600);
    if (file < 0)
        return false;
    close(file);
    GError* error = nullptr;
    // Failure records pass no size text and so carry no Thumb::Size key.
    bool saved = size_text
        ? gdk_pixbuf_save(image, temporary.c_str(), "png", &error, "tEXt::Thumb::URI", uri.c_str(), "tEXt::Thumb::MTime",
              mtime.c_str(), "tEXt::Thumb::Size", size_text, "tEXt::Software", "zentu", nullptr)
        : gdk_pixbuf_save(image, temporary.c_str(), "png", &error, "tEXt::Thumb::URI", uri.c_str(), "tEXt::Thumb::MTime",
              mtime.c_str(), "tEXt::Software", "zentu", nullptr);
    if (!saved) {
        if (error)
            g_error_free(error);
        g_unlink(temporary.c_str());
        return false;
    }
    // The rename replaces any older PNG in one step; if it fails, the temporary file is removed.
    if (g_rename(temporary.c_str(), png.c_str()) != 0) {
        g_unlink(temporary.c_str());
        return false;
    }
    return true;
}

// How much the picture has to show: the spread of its brightness, 0 for a
// uniform (black, grey, white) frame.
double contrast_of(GdkPixbuf* image)
{
    int width = gdk_pixbuf_get_width(image);
    int height = gdk_pixbuf_get_height(image);
    int stride = gdk_pixbuf_get_rowstride(image);
    int channels = gdk_pixbuf_get_n_channels(image);
    guchar const* pixels = gdk_pixbuf_read_pixels(image);
    double sum = 0;
    double squares = 0;
    size_t count = 0;
    // Samples a grid of about 64 by 64 points: 1920 by 1080 gives steps 30 and 16, so 64 columns
    // and 68 rows.
    int step_x = std::max(1, width / 64);
    int step_y = std::max(1, height / 64);
    for (int y = 0; y < height; y += step_y) {
        for (int x = 0; x < width; x += step_x) {
            guchar const* p = pixels + size_t(y) * size_t(stride) + size_t(x) * size_t(channels);
            // Rec. 601 luma weights, reading the first three bytes of each pixel as RGB, as
            // current_frame makes them.
            double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += luma;
            squares += luma * luma;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    double mean = sum / double(count);
    // The standard deviation, sqrt(E[x²] − mean²); the max with 0 absorbs a slightly negative
    // result from rounding.
    return std::sqrt(std::max(0.0, squares / double(count) - mean * mean));
}

// The frame the player shows now, as an image with square pixels.
PixbufHolder current_frame(GstElement* player)
{
    // playbin's convert-sample signal returns the current frame converted to these caps, RGB with
    // square pixels, or null.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "pixel-aspect-ratio",
        GST_TYPE_FRACTION, 1, 1, nullptr);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(player, "convert-sample", caps, &sample);
    gst_caps_unref(caps);
    if (!sample)
        return {};
    PixbufHolder image;
    GstCaps* sample_caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    int width = 0;
    int height = 0;
    if (sample_caps && buffer && gst_caps_get_size(sample_caps) > 0) {
        GstStructure const* structure = gst_caps_get_structure(sample_caps, 0);
        gst_structure_get_int(structure, "width", &width);
        gst_structure_get_int(structure, "height", &height);
    }
    GstMapInfo map;
    // Rows of RGB video are padded to four bytes.
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // A buffer smaller than the rows it should hold gives no image at all.
        if (map.size >= stride * size_t(height)) {
            image = PixbufHolder::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height));
            if (image) {
                guchar* pixels = gdk_pixbuf_get_pixels(image.get());
                int row_bytes = gdk_pixbuf_get_rowstride(image.get());
                for (int y = 0; y < height; ++y)
                    std::memcpy(pixels + size_t(y) * size_t(row_bytes), map.data + size_t(y) * stride, size_t(width) * 3);
            }
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return image;
}

bool wait_for_state(GstElement* player)
{
    // Blocks up to the timeout; a change still pending (ASYNC) or failed counts as failure.
    return gst_element_get_state(player, nullptr, nullptr, k_state_timeout) == GST_STATE_CHANGE_SUCCESS;
}

// A frame that shows something: a tenth of the way in, then a quarter, a
// half, three quarters; the most varied of them when none is.
PixbufHolder frame_of(std::string const& uri)
{
    ElementHolder player { gst_element_factory_make("playbin", nullptr) };
    GstElement* video_sink = gst_element_factory_make("fakesink", nullptr);
    GstElement* audio_sink = gst_element_factory_make("fakesink", nullptr);
    // The sinks were never handed to playbin, so each floating reference is sunk and dropped here.
    if (!player.element || !video_sink || !audio_sink) {
        if (video_sink)
            gst_object_unref(gst_object_ref_sink(video_sink));
        if (audio_sink)
            gst_object_unref(gst_object_ref_sink(audio_sink));
        return {};
    }
    g_object_set(player.element, "uri", uri.c_str(), "video-sink", video_sink, "audio-sink", audio_sink, "flags",
        k_play_video_only, nullptr);
    // Pausing prerolls the pipeline, so a frame is ready before any seek.
    if (gst_element_set_state(player.element, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        || !wait_for_state(player.element))
        return {};
    gint64 duration = 0;
    std::vector<gint64> positions;
    if (gst_element_query_duration(player.element, GST_FORMAT_TIME, &duration) && duration > 0) {
        // Example: a 60-second file gives 6, 15, 30 and 45 seconds.
        for (int percent : { 10, 25, 50, 75 })
            positions.push_back(duration / 100 * percent);
    } else {
        positions.push_back(-1);  // no length known: the first frame will do
    }
    constexpr double k_enough_contrast = 12;
    PixbufHolder best;
    double best_contrast = -1;
    for (gint64 position : positions) {
        if (position >= 0) {
            // A flushing, accurate seek lands on the exact time; a failed seek or wait skips that
            // position.
            if (!gst_element_seek_simple(player.element, GST_FORMAT_TIME,
                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position)
                || !wait_for_state(player.element))
                continue;
        }
        PixbufHolder frame = current_frame(player.element);
        if (!frame)
            continue;
        double contrast = contrast_of(frame.get());
        // Keeps the frame with the most contrast and stops at the first one with at least 12. When
        // none gets there the best seen wins; when none decodes the result is empty.
        if (contrast > best_contrast) {
            best_contrast = contrast;
            best = std::move(frame);
        }
        if (best_contrast >= k_enough_contrast)
            break;
    }
    return best;
}

PixbufHolder scaled_to_fit(GdkPixbuf* image, int pixels)
{
    int width = gdk_pixbuf_get_width(image);
    int height = gdk_pixbuf_get_height(image);
    // Small images are not enlarged and come back as a new reference. Example: 1920 by 1080 fitted
    // to 128 gives scale 1/15, so 128 by 72.
    if (width <= pixels && height <= pixels)
        return PixbufHolder::ref(image);
    double scale = double(pixels) / double(std::max(width, height));
    int new_width = std::max(1, int(std::lround(width * scale)));
    int new_height = std::max(1, int(std::lround(height * scale)));
    return PixbufHolder::adopt(gdk_pixbuf_scale_simple(image, new_width, new_height, GDK_INTERP_BILINEAR));
}

void initialise_once()
{
    static std::once_flag once;
    // GStreamer is set up once per process, by whichever call first decodes.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}

std::string user_thumbnail_folder()
{
    char const* cache_home = g_getenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME counts only when absolute; trailing slashes are trimmed ("/c/" gives
    // "/c/thumbnails"), but a lone "/" is kept.
    std::string folder = cache_home && cache_home[0] == '/' ? cache_home : std::string(g_get_home_dir()) + "/.cache";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/thumbnails";
}

Thumbnailer::Thumbnailer(Options options)
    : m_options(std::move(options))
{
    if (m_options.cache_folder.empty())
        m_options.cache_folder = user_thumbnail_folder();
    if (m_options.workers == 0)
        m_options.workers = 1;
}

// m_stopping is set under the lock so that every waiting worker sees it. A worker that is decoding
// finishes and answers first; keys still queued are dropped and their callbacks never run.
Thumbnailer::~Thumbnailer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

// The heap shared_ptr is never deleted, so the destructor never runs at exit and workers are never
// joined.
std::shared_ptr<Thumbnailer> Thumbnailer::shared()
{
    // Kept for the whole process: a worker may still be decoding at exit.
    static auto* thumbnailer = new std::shared_ptr<Thumbnailer>(std::make_shared<Thumbnailer>(Options {}));
    return *thumbnailer;
}

void Thumbnailer::request(std::string path, ThumbnailSize size, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        auto key = std::make_pair(size, std::move(path));
        // A key already waiting only gains another callback: while it is pending the file is
        // decoded once for all its requests. Once a worker erases the key, a new request queues it
        // again.
        auto [it, added] = m_waiting.try_emplace(key);
        it->second.push_back(std::move(done));
        if (!added)
            return;
        m_queue.push_back(std::move(key));
        // Workers start as work comes, up to the limit.
        if (m_threads.size() < m_options.workers)
            m_threads.emplace_back([this] { work(); });
    }
    // Notified after the lock is released, so the woken worker can take the lock at once.
    m_wake.notify_one();
}

void Thumbnailer::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        auto key = std::move(m_queue.front());
        m_queue.pop_front();
        // The lock is released while decoding. Requests for this key that arrive meanwhile still
        // join its callbacks, because the key stays in m_waiting until it is erased below.
        lock.unlock();
        std::string png = thumbnail(key.second, key.first);
        lock.lock();
        auto waiting = std::move(m_waiting[key]);
        m_waiting.erase(key);
        lock.unlock();
        // Callbacks run without the lock, so they may call request, even for the same file,
        // without deadlock.
        for (auto const& done : waiting) {
            if (done)
                done(png);
        }
        lock.lock();
    }
}

std::string Thumbnailer::thumbnail(std::string const& path, ThumbnailSize size) const
{
    GStatBuf info;
    // Only absolute paths to regular files get a thumbnail; anything else gives "".
    if (path.empty() || path.front() != '/' || g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    gchar* uri_text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri_text)
        return {};
    std::string uri = uri_text;
    g_free(uri_text);
    // The cache names the file after the MD5 hex digest of its URI.
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
    std::string name = std::string(digest) + ".png";
    g_free(digest);
    std::string mtime = std::to_string(int64_t(info.st_mtime));

    std::string png = m_options.cache_folder + "/" + folder_for(size) + "/" + name;
    if (is_current(png, uri, mtime))
        return png;
    // Failure records are kept per program, under fail/<program_name>.
    std::string failure = m_options.cache_folder + "/fail/" + m_options.program_name + "/" + name;
    if (is_current(failure, uri, mtime))
        return {};

    // thumbnail may be called directly on the caller's thread, so setup happens here rather than
    // in the constructor.
    initialise_once();
    PixbufHolder frame = frame_of(uri);
    if (frame) {
        PixbufHolder small = scaled_to_fit(frame.get(), pixels_for(size));
        std::string size_text = std::to_string(int64_t(info.st_size));
        // The file's size in bytes is stored as Thumb::Size.
        if (small && save_png(small.get(), png, uri, mtime, size_text.c_str()))
            return png;
        // A write failure is logged but not recorded as a failure, so the file is tried again next
        // time.
        log_line("thumbnail : %@ could not be written", { Value::string_from_utf8(png) });
        return {};
    }
    // A record of the failure, so that neither this program nor another
    // tries the same file again before it changes.
    auto blank = PixbufHolder::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, 1, 1));
    if (blank) {
        gdk_pixbuf_fill(blank.get(), 0);
        save_png(blank.get(), failure, uri, mtime, nullptr);
    }
    return {};
}

}
