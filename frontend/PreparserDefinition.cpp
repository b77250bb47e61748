/*
 * Decodes the embedded pre-parser document once per process into substitution pairs and terminal
 * patterns, converting each JSON string from UTF-8 to UTF-16.
 */
#include "frontend/PreparserDefinition.h"

#include "support/EmbeddedDefinitions.h"
#include "support/Json.h"

#include <cstdio>
#include <cstdlib>

namespace zentu {

namespace {

Text text_of(JsonValue const& value)
{
    Text text;
    utf8_to_utf16(value.as_string(), text);
    return text;
}

PreparserDefinition decode_embedded()
{
    JsonValue document;
    std::string error;
    // The document is built into the program, so one that does not parse ends the process with a
    // message.
    if (!JsonValue::parse(embedded_definition("preparser.json"), document, error)) {
        std::fprintf(stderr, "internal error: preparser definition: %s\n", error.c_str());
        std::abort();
    }
    PreparserDefinition definition;
    for (JsonValue const& pair : document.find("substitutions")->as_array())
        definition.substitutions.emplace_back(text_of(pair.as_array().at(0)), text_of(pair.as_array().at(1)));
    for (JsonValue const& pattern : document.find("terminals")->as_array())
        definition.terminals.push_back(text_of(pattern));
    return definition;
}

}

PreparserDefinition const& PreparserDefinition::embedded()
{
    // As a function-local static, this is decoded once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static PreparserDefinition const definition = decode_embedded();
    return definition;
}

}
