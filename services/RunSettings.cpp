/*
 * Builds a run from its settings and, in start_run, sets its top level going. Each optional
 * setting is applied only when present. The global context is made before any library is bound,
 * and the caller's prepare hook comes last, so it sees every binding.
 */
#include "services/RunSettings.h"

#include "interpreter/Interpretation.h"
#include "interpreter/ProgramHost.h"
#include "services/DataLibrary.h"

namespace zentu {

std::unique_ptr<Interpretation> make_run(ParseTree& tree, Executor& executor, RunSettings settings)
{
    auto interpretation = std::make_unique<Interpretation>(tree, executor);
    if (settings.hop_limit)
        interpretation->set_hop_limit(*settings.hop_limit);
    if (settings.host_services)
        interpretation->host().set_services(std::move(settings.host_services));
    interpretation->set_program_text(settings.program_text);
    interpretation->init_global_context();
    if (settings.service_libraries)
        bind_service_libraries(*interpretation, std::move(*settings.service_libraries));
    if (settings.data_folder)
        bind_data_library(*interpretation, *settings.data_folder);
    if (settings.prepare)
        settings.prepare(*interpretation);
    return interpretation;
}

std::unique_ptr<Interpretation> start_run(ParseTree& tree, Executor& executor, RunSettings settings)
{
    // Taken out first because make_run consumes the settings by value; start_program is what
    // receives it.
    auto finished = std::move(settings.finished);
    auto interpretation = make_run(tree, executor, std::move(settings));
    interpretation->start_program(std::move(finished));
    return interpretation;
}

}
