#include "services/MediaModule.h"

#include "support/ProgramModule.h"

#include <stdexcept>

// Defined by the module's code (MediaModuleEntry.cpp); here only when the
// program links that code in.
extern "C" __attribute__((weak)) zentu::MediaModule const zentu_media_module;

namespace zentu {

MediaModule const* MediaModule::load(std::string& error)
{
    return program_module(&zentu_media_module, k_media_module_file, k_media_module_entry, error);
}

MediaModule const& MediaModule::need()
{
    std::string error;
    if (auto const* module = load(error))
        return *module;
    throw std::runtime_error("cannot load the media module (" + error + ")");
}

}
