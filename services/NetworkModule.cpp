#include "services/NetworkModule.h"

#include "support/ProgramModule.h"

#include <stdexcept>

// Defined by the module's code (NetworkModuleEntry.cpp); here only when the
// program links that code in.
extern "C" __attribute__((weak)) zentu::NetworkModule const zentu_network_module;

namespace zentu {

NetworkModule const* NetworkModule::load(std::string& error)
{
    return program_module(&zentu_network_module, k_network_module_file, k_network_module_entry, error);
}

NetworkModule const& NetworkModule::need()
{
    std::string error;
    if (auto const* module = load(error))
        return *module;
    throw std::runtime_error("cannot load the network module (" + error + ")");
}

}
