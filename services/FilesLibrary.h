#pragma once

#include "objects/ScriptObject.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace zentu {

class FilePanels;
class Interpretation;

// The global "files": paths as text, file tests, folder listings, whole-file
// text reading and writing, file bytes in chunks of 128 KiB, the save and
// open panels, and grouping of file records by parent folder.
//
// "read_text" reads the application's resources from `resources_folder`
// (none without one). The panels are shown through `panels` on the main
// thread; their script callbacks are entered from there through
// `interpretation`, which must outlive every panel shown.
//
// "thumbnail" finds or makes video thumbnails in the user's cache (see
// Thumbnailer), through the media module.
Ref<ScriptObject> make_files_library(Interpretation& interpretation, std::shared_ptr<FilePanels> panels,
    std::optional<std::filesystem::path> resources_folder);

}
