/*
 * Finds an embedded document by a linear scan of the build's list, and ends the program after a
 * message on stderr when no name matches.
 */
#include "support/EmbeddedDefinitions.h"

#include <cstdio>
#include <cstdlib>

namespace zentu {

std::string_view embedded_definition(std::string_view name)
{
    for (auto const& document : embedded_definitions()) {
        if (document.name == name)
            return document.text;
    }
    std::fprintf(stderr, "internal error: no embedded definition named %.*s\n", int(name.size()), name.data());
    std::abort();
}

}
