#include "TestValues.h"
#include "objects/CoreObject.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "services/DatesLibrary.h"
#include "services/MathLibrary.h"
#include "services/StringsLibrary.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace zentu;
using namespace zentu::test;

namespace {

// Arguments of every kind a script can pass, odd ones included.
std::vector<Value> argument_kinds(Value const& other_library)
{
    auto function = ScriptFunction::make();
    function->declare_parameters({ s("a") });
    return {
        Value(),
        Value::undefined(),
        Value::null(),
        Value::number(0),
        Value::number(-1),
        Value::number(1e300),
        Value::number(-1e300),
        Value::number(std::nan("")),
        Value::boolean(true),
        s(""),
        Value::string(Text(20000, u'x')),
        Value::string(Text { u'a', char16_t(0xd800), u'b' }),  // a lone surrogate half
        s("2024-01-31 10:00:00 +0000"),
        s("[]"),
        make_into_objects(*parse_json_text("[]")),
        make_into_objects(*parse_json_text(R"([[1, [2]], {"k": null}])")),
        make_into_objects(*parse_json_text(R"({"a": 1, "b": [1, 2]})")),
        function.value(),
        other_library,
        HostList::make({ Value::operator_marker(u'+') }),
    };
}

}

// Every function of every library, called with arguments of every kind:
// each call gives a value or nothing, and never crashes.
TEST(BadInputSweep, EveryLibraryFunctionAnswersEveryArgumentKind)
{
    set_log_sink([](std::string const&) {});
    std::vector<Ref<ScriptObject>> libraries = { make_core_object(), make_strings_library(), make_math_library(),
        make_regex_library(), make_dates_library() };
    auto kinds = argument_kinds(libraries[2].value());
    std::mt19937 random(42);
    size_t functions = 0;
    for (auto const& library : libraries) {
        library->dictionary().for_each([&](Value const&, Value const& member) {
            if (!member.is_heap(HeapObject::Type::ScriptFunction))
                return;
            auto* function = static_cast<ScriptFunction*>(member.as_heap());
            if (!function->closure(u"main"))
                return;
            ++functions;
            // Each kind in each of the first four positions, with numbers
            // elsewhere, then random mixtures of up to five arguments.
            for (size_t position = 0; position < 4; ++position) {
                for (auto const& kind : kinds) {
                    std::vector<Value> arguments(position + 1, Value::number(1));
                    arguments[position] = kind;
                    call_native(*function, arguments);
                }
            }
            for (int round = 0; round < 60; ++round) {
                std::vector<Value> arguments(random() % 6);
                for (auto& argument_value : arguments)
                    argument_value = kinds[random() % kinds.size()];
                call_native(*function, arguments);
            }
        });
    }
    set_log_sink({});
    // The calls may have stored arguments inside each other (an array
    // unshifted into itself): the teardown breaks such cycles, as the
    // interpreter's does at the end of a run.
    for (auto const& kind : kinds) {
        if (kind.is_heap(HeapObject::Type::ScriptObject) || kind.is_heap(HeapObject::Type::ScriptFunction))
            static_cast<ScriptObject*>(kind.as_heap())->unset();
    }
    for (auto const& library : libraries)
        library->unset();
    EXPECT_GE(functions, 60u);
}
