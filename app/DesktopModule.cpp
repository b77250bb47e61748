/*
 * Loads the desktop module at most once per process, keeping either its table or the reason it
 * failed for every later caller.
 */
#include "app/DesktopModule.h"

#include "support/ProgramModule.h"

#include <mutex>

namespace zentu {

DesktopModule const* DesktopModule::load(std::string& error)
{
    static std::once_flag loaded;
    static DesktopModule const* module = nullptr;
    static std::string load_error;
    std::call_once(loaded, [] {
        auto entry = static_cast<DesktopModule const*>(
            load_program_module(k_desktop_module_file, k_desktop_module_entry, load_error));
        if (!entry)
            return;
        // A table without either entry point counts as a failed load, so callers may call both
        // without checking.
        if (!entry->open_display || !entry->run_application) {
            load_error = std::string(k_desktop_module_file) + " is not the desktop module";
            return;
        }
        module = entry;
    });
    if (!module)
        error = load_error;
    return module;
}

}
