/*
 * Builds the script-visible core object from a set of data functions: reversing, chunking, merging
 * and deduplicating lists, per-object dictionary slots, regex matching, base64, JSON text and
 * splicing. Most of these functions turn their resolved arguments into host structures with
 * interpreter_to_json or to_json_structure, work on plain vectors of values, and turn the result
 * back into script objects with make_into_objects. make_core_object adds functions supplied by the
 * host to the data functions. It then keeps only those whose names appear in k_registration_order,
 * in that order, so the order list decides both what is installed and the installation sequence.
 */
#include "objects/CoreObject.h"

#include "objects/ScriptFunction.h"

#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "support/Base64.h"
#include "support/RegexEngine.h"

#include <algorithm>
#include <cmath>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

// Anything that is not a list counts as having no elements, so callers given a scalar or a map
// simply see an empty input.
std::vector<Value> items_of(Value const& host_list)
{
    return host_list.is_list() ? host_list.as_list().items() : std::vector<Value>();
}

// The hidden slot of "set_dict_value" and "get_dict_value" with their flag:
// keyed by the object's identity, which no script key can be.
Value identity_key(ScriptObject& object)
{
    // Created on first use and stored on the object, so every later flagged call on the same
    // object reaches the same slot.
    if (object.hidden_slot_key.is_missing())
        object.hidden_slot_key = Value::heap(new HostList());
    return object.hidden_slot_key;
}

Value reverse(Arguments const& arguments)
{
    Value value = resolved_argument(arguments, 0);
    // Non-objects come back unchanged. For objects only the copy is reordered: elements for
    // arrays, the listed key order otherwise.
    ScriptObject* object = script_object_of(value);
    if (!object)
        return value;
    auto copy = object->copy();
    if (copy->is_array())
        std::reverse(copy->elements().begin(), copy->elements().end());
    else
        copy->reverse_listed_keys();
    return copy.value();
}

Value partition(Arguments const& arguments)
{
    std::vector<Value> elements = items_of(to_json_structure(resolved_argument(arguments, 0)));
    log_line("inputValue count : %@", { Value::integer(int64_t(elements.size())) });
    // The second argument divides the element count, and the truncated quotient is the chunk size:
    // 10 elements with 3 give trunc(3.33) = 3, so chunks of 3, 3, 3 and 1. A divisor of 0 gives
    // infinity, and one larger than the count gives 0; both lead to chunk size 0.
    double size = std::trunc(double(elements.size()) / number_form(argument(arguments, 1)));
    // A chunk size that is not a positive number puts everything in one chunk.
    size_t chunk_size = std::isfinite(size) && size >= 1 ? size_t(size) : 0;
    std::vector<Value> chunks, chunk;
    for (auto& element : elements) {
        chunk.push_back(std::move(element));
        // A chunk size of 0 never matches here, because the chunk always holds at least one
        // element at this point. That is how the single-chunk case arises.
        if (chunk.size() == chunk_size) {
            chunks.push_back(HostList::make(std::move(chunk)));
            chunk.clear();
        }
    }
    // The remainder becomes a shorter last chunk. An empty input produces no chunks at all, so the
    // result is an empty list.
    if (!chunk.empty())
        chunks.push_back(HostList::make(std::move(chunk)));
    return make_into_objects(HostList::make(std::move(chunks)));
}

Value array_operation(Arguments const& arguments, Value (ScriptObject::*operation)())
{
    ScriptObject* object = script_object_of(resolved_argument(arguments, 0));
    // A missing value is the answer for a non-object. Otherwise the member operation (shift or
    // pop) decides the result.
    return object ? (object->*operation)() : Value();
}

// Distinct host structures, first occurrence first.
void add_distinct(std::vector<Value>& set, Value const& element)
{
    // A linear scan with structural equality, so the whole deduplication is quadratic in the
    // number of elements but keeps first-seen order.
    for (auto const& present : set) {
        if (structures_equal(present, element))
            return;
    }
    set.push_back(element);
}

Value merge_arrays(Arguments const& arguments)
{
    std::vector<Value> set;
    // Only the first two arguments are read, and duplicates inside either one are dropped as well:
    // [1,2,2] and [2,3] give [1,2,3].
    for (size_t i = 0; i < 2; ++i) {
        for (auto const& element : items_of(to_json_structure(resolved_argument(arguments, i))))
            add_distinct(set, element);
    }
    return make_into_objects(HostList::make(std::move(set)));
}

Value array_unique(Arguments const& arguments)
{
    std::vector<Value> elements = items_of(interpreter_to_json(resolved_argument(arguments, 0)));
    std::vector<Value> dropped_keys;
    if (arguments.size() >= 2)
        dropped_keys = items_of(interpreter_to_json(resolved_argument(arguments, 1)));
    std::vector<Value> set;
    for (auto const& element : elements) {
        Value cleaned = element;
        // Maps are rebuilt without the dropped keys, and null values become empty strings before
        // comparison. So {a:null} and {a:""} count as the same element.
        if (element.is_map()) {
            Ref<HostMap> copy = HostMap::make();
            cleaned = copy.value();
            element.as_map().entries().for_each([&](Value const& key, Value const& value) {
                bool dropped = std::any_of(dropped_keys.begin(), dropped_keys.end(), [&](Value const& k) { return structures_equal(k, key); });
                if (!dropped)
                    copy->entries().set(key, value.is_null() ? Value::string(Text()) : value);
            });
        }
        add_distinct(set, cleaned);
    }
    // Runs after deduplication, so a map emptied by dropping all its keys, or an empty string, is
    // removed rather than kept once.
    std::erase_if(set, [](Value const& element) {
        return (element.is_string() && element.as_string().empty())
            || (element.is_map() && element.as_map().entries().size() == 0);
    });
    return make_into_objects(HostList::make(std::move(set)));
}

Value set_dict_value(Arguments const& arguments)
{
    ScriptObject* object = script_object_of(resolved_argument(arguments, 0));
    if (!object)
        return Value();
    // With four or more arguments the second argument is ignored and the object's hidden identity
    // slot is used as the key.
    Value key = arguments.size() >= 4 ? identity_key(*object) : interpreter_to_json(resolved_argument(arguments, 1));
    // Fewer than three arguments, or a missing third one, erases the entry instead of storing a
    // value.
    if (arguments.size() < 3 || arguments[2].is_missing())
        object->dictionary().erase(key);
    else
        object->dictionary().set(key, resolved_argument(arguments, 2));
    return Value();
}

Value get_dict_value(Arguments const& arguments)
{
    ScriptObject* object = script_object_of(resolved_argument(arguments, 0));
    if (!object)
        return null_text();
    // The flag sits one position earlier than in set_dict_value because there is no value
    // argument. A missing object or key answers null_text.
    Value key = arguments.size() >= 3 ? identity_key(*object) : interpreter_to_json(resolved_argument(arguments, 1));
    Value const* stored = object->dictionary().find(key);
    return stored ? *stored : null_text();
}

Value delete_dict_value(Arguments const& arguments)
{
    if (ScriptObject* object = script_object_of(resolved_argument(arguments, 0)))
        object->dictionary().erase(interpreter_to_json(resolved_argument(arguments, 1)));
    return null_text();
}

Value values_or_keys(Arguments const& arguments, bool keys)
{
    Value value = resolved_argument(arguments, 0);
    ScriptObject* object = script_object_of(value);
    // Non-objects and arrays are returned as they are.
    if (!object || object->is_array())
        return value;
    std::vector<Value> items = keys ? object->keys() : object->values();
    // Keys go back through make_into_objects. Values are placed unconverted into a fresh script
    // array.
    if (keys)
        return make_into_objects(HostList::make(std::move(items)));
    auto array = ScriptObject::make_array();
    array->elements() = std::move(items);
    return array.value();
}

Value item_is_array(Arguments const& arguments)
{
    ScriptObject* object = script_object_of(resolved_argument(arguments, 0));
    // Any object passed with exactly two arguments answers integer 1 without checking its kind.
    // The one-argument form answers a boolean instead, and a non-object answers integer 0.
    if (object && arguments.size() == 2)
        return Value::integer(1);
    if (object)
        return Value::boolean(object->is_array());
    return Value::integer(0);
}

Value func_length(Arguments const& arguments)
{
    Value value = resolved_argument(arguments, 0);
    if (!value.is_function())
        return Value::integer(0);
    // The count of declared input parameter keys. Any non-function answers 0.
    return Value::integer(int64_t(value.as_function().input_parameter_keys().size()));
}

Value preg_match(Arguments const& arguments)
{
    Text pattern = string_form(argument(arguments, 0));
    // The bounded engine can give up on costly patterns. That case, like an invalid pattern,
    // answers false, and only giving up is logged.
    RegexEngine engine(pattern, RegexEngine::k_bounded);
    size_t start = 0, length = 0;
    bool gave_up = false;
    // Only whether a match exists is returned. The start and length it reports are not used.
    bool found = engine.is_valid() && engine.find_from(string_form(argument(arguments, 1)), 0, start, length, &gave_up);
    if (gave_up)
        log_line("preg_match gave up, the pattern ran past its time or memory limit : %@", { Value::string(std::move(pattern)) });
    return Value::boolean(found);
}

Value to_base(Arguments const& arguments)
{
    Value encoded = Value::string([&] {
        Text text;
        // The text is converted to UTF-8 before encoding, so the base64 covers UTF-8 bytes, and
        // the encoded text is converted back to UTF-16.
        utf8_to_utf16(base64_encode(utf16_to_utf8(string_form(argument(arguments, 0)))), text);
        return text;
    }());
    log_line("encoded : %@", { encoded });
    return encoded;
}

Value from_base(Arguments const& arguments)
{
    Text input = string_form(argument(arguments, 0));
    log_line("converted stringInput : %@", { Value::string(input) });
    std::string bytes = base64_decode_lenient(utf16_to_utf8(input));
    Text text;
    // With a truthy second argument, each decoded byte becomes one character, and any byte of 0x80
    // or above makes the whole answer missing. Otherwise the bytes must be valid UTF-8, or the
    // answer is missing.
    if (arguments.size() >= 2 && truth(arguments[1])) {
        log_line("ascii", {});
        for (unsigned char byte : bytes) {
            if (byte >= 0x80)
                return Value();
            text.push_back(char16_t(byte));
        }
    } else if (!utf8_to_utf16(bytes, text)) {
        return Value();
    }
    Value result = Value::string(std::move(text));
    log_line("converted string : %@", { result });
    return result;
}

Value to_json(Arguments const& arguments)
{
    auto text = json_text_of_value(resolved_argument(arguments, 0));
    if (!text)
        return Value();
    // Empty lists and maps are written with a space inside the brackets.
    if (*text == "[]")
        return Value::string(Text(u"[ ]"));
    if (*text == "{}")
        return Value::string(Text(u"{ }"));
    Text out;
    utf8_to_utf16(*text, out);
    return Value::string(std::move(out));
}

Value from_json(Arguments const& arguments)
{
    Value value = resolved_argument(arguments, 0);
    // A non-string input answers a new empty array rather than a missing value.
    if (!value.is_string())
        return ScriptObject::make_array().value();
    auto parsed = parse_json_to_objects(utf16_to_utf8(value.as_string()));
    // Exactly two arguments always answers null_text, whatever the parse produced.
    if (arguments.size() == 2) {
        log_line("return NULL from fromJSON", {});
        return null_text();
    }
    // Only a list or a map at the top, as the platform's parser requires.
    if (!parsed || !script_object_of(*parsed))
        return Value();
    return *parsed;
}

Value splice(Arguments const& arguments)
{
    ScriptObject* object = script_object_of(resolved_argument(arguments, 0));
    auto removed = ScriptObject::make_array();
    if (!object)
        return removed.value();
    auto& elements = object->elements();
    // Worked example: 5 elements, start 3, length 10 gives from 3 and count clamped to 2, so
    // elements 3 and 4 are removed. A negative or non-finite start becomes 0, and a non-finite
    // length removes nothing.
    double start = std::trunc(number_form(argument(arguments, 1)));
    double length = std::trunc(number_form(argument(arguments, 2)));
    // NOTE: a range outside the array is clamped to it.
    double size = double(elements.size());
    double from = std::isfinite(start) ? std::clamp(start, 0.0, size) : 0;
    double count = std::isfinite(length) ? std::clamp(length, 0.0, size - from) : 0;
    auto first = elements.begin() + long(from);
    auto last = first + long(count);
    removed->elements().assign(first, last);
    // The array is changed in place, and the removed elements are returned as a new array.
    elements.erase(first, last);
    return removed.value();
}

Value concat(Arguments const& arguments)
{
    // Unlike merge_arrays, duplicates are kept and the input order is simply appended.
    std::vector<Value> joined = items_of(interpreter_to_json(resolved_argument(arguments, 0)));
    for (auto& element : items_of(interpreter_to_json(resolved_argument(arguments, 1))))
        joined.push_back(std::move(element));
    return make_into_objects(HostList::make(std::move(joined)));
}

// Every function of the core object, in the order they are registered.
constexpr std::u16string_view k_registration_order[] = {
    u"get_layout", u"reverse", u"partition", u"quit_application", u"create", u"array_shift", u"array_pop",
    u"array_unshift", u"merge_arrays", u"item_is_array", u"item_is_object", u"func_length", u"sort",
    u"array_unique", u"remove_item", u"set_dict_value", u"get_dict_value", u"get_function_parent",
    u"delete_dict_value", u"set_call_count", u"dispose_parent", u"once", u"dispatch", u"trycatch", u"log",
    u"preg_match", u"set_app_property", u"to_base", u"from_base", u"to_string", u"to_number", u"toJSON",
    u"equals", u"fromJSON", u"values", u"keys", u"isset", u"instance_of", u"typeof", u"splice", u"splice_depr",
    u"concat", u"device_id", u"send_result", u"assign_global_callback", u"send_depr", u"set_ws_server",
    u"request", u"local_addresses",
};

std::vector<NativeFunction> data_functions()
{
    // Only part of the registered names is defined here. The rest must come from the host
    // functions passed to make_core_object, and "splice_depr" shares its body with "splice".
    return {
        { u"reverse", arguments_body(reverse) },
        { u"partition", arguments_body(partition) },
        { u"create", arguments_body([](Arguments const&) { return ScriptObject::make().value(); }) },
        { u"array_shift", arguments_body([](Arguments const& a) { return array_operation(a, &ScriptObject::shift); }) },
        { u"array_pop", arguments_body([](Arguments const& a) { return array_operation(a, &ScriptObject::pop); }) },
        { u"array_unshift", arguments_body([](Arguments const& a) {
              if (ScriptObject* object = script_object_of(resolved_argument(a, 0)))
                  object->unshift(resolved_argument(a, 1));
              return Value();
          }) },
        { u"merge_arrays", arguments_body(merge_arrays) },
        { u"item_is_array", arguments_body(item_is_array) },
        { u"item_is_object", arguments_body([](Arguments const& a) { return Value::integer(script_object_of(resolved_argument(a, 0)) ? 1 : 0); }) },
        { u"func_length", arguments_body(func_length) },
        { u"array_unique", arguments_body(array_unique) },
        { u"remove_item", arguments_body([](Arguments const& a) {
              if (ScriptObject* object = script_object_of(resolved_argument(a, 0)))
                  object->remove_item(resolved_argument(a, 1));
              // Answers null_text whether or not the first argument was an object.
              return null_text();
          }) },
        { u"set_dict_value", arguments_body(set_dict_value) },
        { u"get_dict_value", arguments_body(get_dict_value) },
        { u"delete_dict_value", arguments_body(delete_dict_value) },
        { u"log", arguments_body([](Arguments const& a) {
              log_line("output: %@", { resolved_argument(a, 0) });
              return Value();
          }) },
        { u"preg_match", arguments_body(preg_match) },
        { u"to_base", arguments_body(to_base) },
        { u"from_base", arguments_body(from_base) },
        { u"to_string", arguments_body([](Arguments const& a) { return Value::string(make_into_string(resolved_argument(a, 0))); }) },
        { u"to_number", arguments_body([](Arguments const& a) { return make_into_number(resolved_argument(a, 0)); }) },
        { u"toJSON", arguments_body(to_json) },
        { u"equals", arguments_body([](Arguments const& a) { return Value::boolean(host_equal(resolved_argument(a, 0), resolved_argument(a, 1))); }) },
        { u"fromJSON", arguments_body(from_json) },
        { u"values", arguments_body([](Arguments const& a) { return values_or_keys(a, false); }) },
        { u"keys", arguments_body([](Arguments const& a) { return values_or_keys(a, true); }) },
        { u"isset", arguments_body([](Arguments const& a) { return Value::integer(resolved_argument(a, 0).is_undefined() ? 0 : 1); }) },
        { u"instance_of", arguments_body([](Arguments const& a) {
              ScriptObject* object = script_object_of(resolved_argument(a, 0));
              // The class name is taken as the string form of the second argument. Non-objects
              // answer 0.
              return Value::integer(object && instance_of(*object, make_into_string(resolved_argument(a, 1))) ? 1 : 0);
          }) },
        { u"typeof", arguments_body([](Arguments const& a) { return Value::string(Text(type_of(resolved_argument(a, 0)))); }) },
        { u"splice", arguments_body(splice) },
        { u"splice_depr", arguments_body(splice) },
        { u"concat", arguments_body(concat) },
    };
}

}

// A view of the static order list, so it remains valid for the whole program.
std::span<std::u16string_view const> core_function_names() { return k_registration_order; }

Ref<ScriptObject> make_core_object(std::vector<NativeFunction> host_functions)
{
    std::vector<NativeFunction> available = data_functions();
    for (auto& function : host_functions)
        available.push_back(std::move(function));
    std::vector<NativeFunction> ordered;
    ordered.reserve(available.size());
    // Names found in neither list are skipped. If a host function shares a name with a data
    // function, find_if meets the data function first, because data functions come first in the
    // list, and that one is installed.
    for (auto name : k_registration_order) {
        auto found = std::find_if(available.begin(), available.end(), [&](NativeFunction const& f) { return f.name == name; });
        if (found != available.end())
            ordered.push_back(std::move(*found));
    }
    auto core = ScriptObject::make();
    // Functions whose names are not in the order list were never moved into the ordered list and
    // are not registered.
    register_native_functions(*core, std::move(ordered));
    return core;
}

}
