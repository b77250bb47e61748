#include "app/DesktopModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace zentu {

namespace {

// Nothing when the executable's own path cannot be read (a relative path
// would be taken from the working folder, which is no place of ours).
std::filesystem::path module_path()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (executable.parent_path() / ZENTU_DESKTOP_MODULE_FROM_BINDIR).lexically_normal();
}

}

DesktopModule const* DesktopModule::load(std::string& error)
{
    static std::once_flag loaded;
    static DesktopModule const* module = nullptr;
    static std::string load_error;
    std::call_once(loaded, [] {
        auto path = module_path();
        if (path.empty()) {
            load_error = "the program cannot find its own location";
            return;
        }
        // Bound at once, so that a module built from another tree fails
        // here, with the missing symbol named, rather than later in a call.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            char const* reason = dlerror();
            load_error = reason ? reason : "cannot load " + path.string();
            return;
        }
        auto entry = reinterpret_cast<DesktopModule const*>(dlsym(handle, k_desktop_module_entry));
        if (!entry || !entry->open_display || !entry->run_application) {
            load_error = path.string() + " is not the desktop module";
            return;
        }
        module = entry;
    });
    if (!module)
        error = load_error;
    return module;
}

}
