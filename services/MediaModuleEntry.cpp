// The media module's table of entry points, the one symbol the engine looks
// up in it.
#include "services/MediaModule.h"

#include "services/search/MediaExtractor.h"

namespace zentu {

namespace {

void request_thumbnail(std::string path, ThumbnailSize size, std::function<void(std::string const&)> done)
{
    Thumbnailer::shared()->request(std::move(path), size, std::move(done));
}

}

}

extern "C" {

// Exported from the module whatever its default visibility.
__attribute__((visibility("default"))) extern zentu::MediaModule const zentu_media_module;
zentu::MediaModule const zentu_media_module { zentu::request_thumbnail, zentu::extract_media };

}
