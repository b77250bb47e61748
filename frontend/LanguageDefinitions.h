#pragma once

#include "frontend/Grammar.h"
#include "frontend/InterpretationDefinition.h"
#include "frontend/Labels.h"
#include "frontend/PostProcessingDefinition.h"

#include <memory>
#include <string>
#include <string_view>

namespace zentu {

// The decoded definition documents, sharing one label table: the grammar with
// its parser tables, the post-processing definition and the interpretation
// definition. Immutable once decoded; one instance serves every parse.
struct LanguageDefinitions {
    Labels labels;
    Grammar grammar;
    PostProcessingDefinition post_processing;
    InterpretationDefinition interpretation;

    // The definitions built into the program, decoded on first use.
    static std::shared_ptr<LanguageDefinitions const> builtin();

    // Decodes the four documents (JSON text). Returns nullptr and sets `error`
    // when one is malformed.
    static std::shared_ptr<LanguageDefinitions const> decode(std::string_view grammar, std::string_view parser_tables,
        std::string_view post_processing, std::string_view interpretation, std::string& error);
};

}
