#include "support/ProgramModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace zentu {

void const* load_program_module(std::string const& file_name, char const* entry, std::string& error)
{
    // A relative path would be taken from the working folder, which is no
    // place of ours: without the executable's own path there is no module.
    std::error_code link_error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", link_error);
    if (link_error) {
        error = "the program cannot find its own location";
        return nullptr;
    }
    auto path = (executable.parent_path() / ZENTU_MODULES_FROM_BINDIR / file_name).lexically_normal();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        char const* reason = dlerror();
        error = reason ? reason : "cannot load " + path.string();
        return nullptr;
    }
    void const* table = dlsym(handle, entry);
    if (!table) {
        error = path.string() + " has no " + entry;
        return nullptr;
    }
    return table;
}

}
