#pragma once

#include "services/Thumbnailer.h"
#include "services/search/IndexedItem.h"

#include <functional>
#include <string>

namespace zentu {

// The media half of the engine: video thumbnails and the media attributes
// of the file index, with GStreamer, TagLib and gdk-pixbuf behind them. It
// is a module of its own, `zentu-media.so`, loaded when a run first asks for
// a thumbnail or indexes a media file, so that the runs that do neither
// never map those libraries.
struct MediaModule {
    // Thumbnailer::request on the process's thumbnailer (Thumbnailer::shared).
    void (*request_thumbnail)(std::string path, ThumbnailSize size, std::function<void(std::string const& png)> done);
    // See extract_media (MediaExtractor.h).
    MediaAttributes (*extract_media)(std::string const& path, ContentType const& type);

    // The module (see program_module); nothing, with `error` set, when it
    // cannot be loaded.
    static MediaModule const* load(std::string& error);
    // The same for a script's call that needs it: a module that cannot be
    // loaded fails that call (std::runtime_error, saying why).
    static MediaModule const& need();
};

inline constexpr char k_media_module_file[] = "zentu-media.so";
inline constexpr char k_media_module_entry[] = "zentu_media_module";

}
