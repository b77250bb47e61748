/*
 * Builds one LanguageDefinitions from four JSON texts: each text is parsed, then the grammar,
 * post-processing and interpretation decoders fill one object, all interning into its single
 * Labels table. builtin decodes the embedded documents once and gives every caller the same shared
 * instance.
 */
#include "frontend/LanguageDefinitions.h"

#include "support/EmbeddedDefinitions.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zentu {

std::shared_ptr<LanguageDefinitions const> LanguageDefinitions::decode(std::string_view grammar_text,
    std::string_view tables_text, std::string_view post_text, std::string_view interpretation_text, std::string& error)
{
    JsonValue grammar, tables, post, interpretation;
    // Puts the document's name in front of the parser's message, e.g. "grammar: ..."; the || chain
    // below stops at the first failure.
    auto parse = [&](std::string_view text, JsonValue& out, char const* what) {
        if (JsonValue::parse(text, out, error))
            return true;
        error = std::string(what) + ": " + error;
        return false;
    };
    if (!parse(grammar_text, grammar, "grammar") || !parse(tables_text, tables, "parser tables")
        || !parse(post_text, post, "post-processing definition") || !parse(interpretation_text, interpretation, "interpretation definition"))
        return nullptr;
    auto definitions = std::make_shared<LanguageDefinitions>();
    // This order fixes which label ids are handed out first, since all three decoders intern into
    // the same table.
    if (!Grammar::decode(grammar, tables, definitions->labels, definitions->grammar, error)
        || !PostProcessingDefinition::decode(post, definitions->labels, definitions->post_processing, error)
        || !InterpretationDefinition::decode(interpretation, definitions->labels, definitions->interpretation, error))
        return nullptr;
    return definitions;
}

std::shared_ptr<LanguageDefinitions const> LanguageDefinitions::builtin()
{
    // call_once runs the decode once even with concurrent callers; embedded documents that fail to
    // decode end the process, so builtin never returns nullptr.
    static std::once_flag once;
    static std::shared_ptr<LanguageDefinitions const> definitions;
    std::call_once(once, [] {
        std::string error;
        definitions = decode(embedded_definition("grammar.json"), embedded_definition("parser_tables.json"),
            embedded_definition("postprocessing.json"), embedded_definition("interpretation.json"), error);
        if (!definitions) {
            std::fprintf(stderr, "internal error: built-in definitions: %s\n", error.c_str());
            std::abort();
        }
    });
    return definitions;
}

}
