#include "services/RegexLibrary.h"

#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/RegexEngine.h"

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

// Pattern and subject are texts; a number stands for its decimal text.
bool is_text(Value const& value) { return value.is_string() || value.is_number(); }

Value reg_match(Arguments const& arguments)
{
    // NOTE: a missing pattern or subject (or an array, a dictionary) has no
    // matches at all. Read as the empty text it would report an empty match
    // at every position, a success for a call that had nothing to match.
    Value pattern_value = parse_input_variable(argument(arguments, 0));
    Value subject_value = parse_input_variable(argument(arguments, 1));
    if (!is_text(pattern_value) || !is_text(subject_value))
        return ScriptObject::make_array().value();
    Text pattern = make_into_string(pattern_value);
    Text subject = make_into_string(subject_value);
    // The records are made as script dictionaries directly: the same as
    // host maps passed through makeIntoObjects, without the second copy.
    auto records = ScriptObject::make_array();
    Value const position = Value::string(Text(u"position"));
    Value const length_value = Value::string(Text(u"length_value"));
    Value const value = Value::string(Text(u"value"));
    RegexEngine engine(pattern, RegexEngine::k_case_insensitive | RegexEngine::k_bounded);
    bool finished = engine.for_each_match(subject, [&](size_t start, size_t length) {
        auto record = ScriptObject::make();
        record->set_dictionary_value(position, Value::number(double(start)));
        record->set_dictionary_value(length_value, Value::number(double(length)));
        record->set_dictionary_value(value, Value::string(subject.substr(start, length)));
        records->elements().push_back(record.value());
    });
    if (!finished) {
        // A search that ran into the engine's limits (a pattern that
        // backtracks without end) answers as a pattern without matches.
        log_line("reg_match gave up, the pattern ran past its time or memory limit : %@", { Value::string(pattern) });
        return ScriptObject::make_array().value();
    }
    return records.value();
}

}

Ref<ScriptObject> make_regex_library()
{
    auto library = ScriptObject::make();
    register_native_functions(*library, { { u"reg_match", arguments_body(reg_match) } });
    return library;
}

}
