#pragma once

#include "services/search/IndexedItem.h"

#include <string>

namespace zentu {

// Reads the media attributes of one audio, video or image file: duration,
// pixel size, codecs, bit rates, channels and sample rate from the
// stream analysis, and the audio tags (title, album, artists, composer,
// genre, year, track number). Nothing for a file that is no media or cannot
// be read. Safe to call on several threads at once; each thread keeps its
// own analyser.
MediaAttributes extract_media(std::string const& path, ContentType const& type);

}
