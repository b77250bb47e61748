#include "app/ResourcesFolder.h"

#include <system_error>

namespace zentu {

std::optional<std::filesystem::path> default_resources_folder()
{
    std::error_code error;
    // The link names the executable itself with symbolic links resolved, so
    // a link to the installed program (in ~/bin, say) still finds its share
    // folder. The path from there is made from the install layout at
    // configure time; a --prefix given only at install time keeps it.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto installed = (executable.parent_path() / ZENTU_RESOURCES_FROM_BINDIR).lexically_normal();
        if (std::filesystem::is_directory(installed, error))
            return installed;
    }
    std::filesystem::path built(ZENTU_BUILD_RESOURCES_DIR);
    if (std::filesystem::is_directory(built, error))
        return built;
    return std::nullopt;
}

}
