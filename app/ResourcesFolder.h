#pragma once

#include <filesystem>
#include <optional>

namespace zentu {

// Where the application's resources are when the command line names none:
// the installed share folder relative to this executable
// (BINDIR/../share/zentu/resources, found through /proc/self/exe, so an
// installed tree works wherever it is put and from the desktop's launcher,
// whatever the working folder), else the resources/ of the source tree this
// executable was built from. Nothing when neither is a folder.
std::optional<std::filesystem::path> default_resources_folder();

}
