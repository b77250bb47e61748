/*
 * Builds the strings library: most operations are free functions over the argument list, wrapped
 * by arguments_body and registered by name on one ScriptObject. Arguments are coerced with
 * string_form, number_form or integer_form, so strings are the usual input but other values still
 * give a result. Text is UTF-16; helpers clamp ranges to the text, read numbers as wrapped 32-bit
 * integers and step by code point with U16_NEXT. Lists and maps are built as host containers and
 * turned into script objects by make_into_objects.
 */
#include "services/StringsLibrary.h"

#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"

#include "support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <glib.h>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unordered_set>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

Value string_value(Text text) { return Value::string(std::move(text)); }

// A range of `length` units at `start`, clamped to a text of `size` units:
// the library leaves ranges outside the text undefined, and here they
// shrink to what exists.
std::pair<size_t, size_t> clamp_range(int64_t start, int64_t length, size_t size)
{
    // Example: size 5, start 3, length 10 gives from 3 and count clamp(10, 0, 2) = 2; start -2
    // gives from 0; a negative length gives count 0.
    int64_t from = std::clamp<int64_t>(start, 0, int64_t(size));
    int64_t count = std::clamp<int64_t>(length, 0, int64_t(size) - from);
    return { size_t(from), size_t(count) };
}

// A number read as an unsigned 32-bit integer, wrapping as the host does;
// what is not a number reads as 0.
uint32_t unsigned_32(double number)
{
    // NaN, infinities and magnitudes past the int64_t range read 0, since converting them would be
    // undefined; otherwise the int64_t-to-uint32_t cast wraps modulo 2^32, so -1 becomes
    // 4294967295.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return uint32_t(int64_t(number));
}

// U16_NEXT advances i by one unit, or by two for a surrogate pair, so each entry is one whole code
// point.
std::vector<char32_t> code_points(TextView text)
{
    std::vector<char32_t> points;
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        points.push_back(char32_t(c));
    }
    return points;
}

Value replace_range(Arguments const& arguments)
{
    // Subject and replacement are meant to be strings; other values are
    // read in their string form rather than left undefined.
    Text subject = string_form(argument(arguments, 0));
    Text replacement = string_form(argument(arguments, 1));
    // Read through unsigned_32, so a negative start wraps to a huge value and clamps to the end:
    // nothing is replaced and the replacement is appended.
    uint32_t start = unsigned_32(number_form(argument(arguments, 2)));
    uint32_t length = unsigned_32(number_form(argument(arguments, 3)));
    auto [from, count] = clamp_range(start, length, subject.size());
    // A truthy fifth argument repeats the replacement: for "abcdef", "x", start 1, length 3, the
    // result is "axxxef". A count of zero after clamping gives no copies and just deletes nothing.
    if (arguments.size() >= 5 && truth(arguments[4])) {
        // NOTE: at most as many copies as units are replaced: a length past
        // the end must not build an enormous string.
        Text repeated;
        int64_t times = std::min<int64_t>(integer_form(argument(arguments, 3)), int64_t(count));
        for (int64_t i = 0; i < times; ++i)
            repeated += replacement;
        replacement = std::move(repeated);
    }
    subject.replace(from, count, replacement);
    return string_value(std::move(subject));
}

Value substr(Arguments const& arguments)
{
    Text s = string_form(argument(arguments, 0));
    int32_t start = integer_form(argument(arguments, 1));
    // Without a third argument the range runs to the end: "hello" with start 2 gives length 3 and
    // "llo"; start -2 gives length 7, clamped to the whole string.
    int64_t length = arguments.size() <= 2 ? int64_t(int32_t(s.size())) - start : int64_t(integer_form(arguments[2]));
    // NOTE: a negative length gives the empty string (the range would run
    // past the end of the string).
    auto [from, count] = clamp_range(start, length, s.size());
    return string_value(s.substr(from, count));
}

Value lower(Arguments const& arguments)
{
    Text s = string_form(argument(arguments, 0));
    // Copied into an ICU string and lowercased with the root locale, so no language-specific rules
    // apply; the result may differ in length from the input.
    icu::UnicodeString text(reinterpret_cast<UChar const*>(s.data()), int32_t(s.size()));
    text.toLower(icu::Locale::getRoot());
    return string_value(Text(reinterpret_cast<char16_t const*>(text.getBuffer()), size_t(text.length())));
}

Value index_of_character_set(Arguments const& arguments)
{
    auto set_points = code_points(string_form(argument(arguments, 0)));
    std::unordered_set<char32_t> set(set_points.begin(), set_points.end());
    bool invert = arguments.size() >= 3;  // any third argument inverts, false included
    Text s = string_form(argument(arguments, 1));
    double position = 9223372036854775807.0;  // the platform's not-found index
    double length = 0;
    for (size_t i = 0; i < s.size();) {
        size_t at = i;
        UChar32 c;
        U16_NEXT(s.data(), i, s.size(), c);
        // Without inversion this finds the first code point in the set, with it the first one
        // outside. Position and length count code units, so a match on a surrogate pair has length
        // 2; no match leaves length 0.
        if (set.count(char32_t(c)) != invert) {
            position = double(at);
            length = double(i - at);
            break;
        }
    }
    // The answer is a map with the keys "position" and "length_value", made into a script object.
    Ref<HostMap> result = HostMap::make();
    result->entries().set(string_value(u"position"), Value::number(position));
    result->entries().set(string_value(u"length_value"), Value::number(length));
    return make_into_objects(result.value());
}

Value encaps_quotes(Arguments const& arguments)
{
    // The quotes go around the text as it stands; nothing inside is escaped.
    Text quoted(1, u'\'');
    quoted += string_form(argument(arguments, 0));
    quoted.push_back(u'\'');
    return string_value(std::move(quoted));
}

Value str_split(Arguments const& arguments)
{
    Text s = string_form(argument(arguments, 0));
    std::vector<Value> units;
    // Splits by UTF-16 unit, not by code point: a surrogate pair becomes two one-unit strings.
    for (char16_t unit : s)
        units.push_back(string_value(Text(1, unit)));
    return make_into_objects(HostList::make(std::move(units)));
}

Value is_numeric(Arguments const& arguments)
{
    // u_isdigit accepts any Unicode decimal digit, not only ASCII; "1.5" and "-3" give false, and
    // the empty string gives true.
    for (char32_t c : code_points(string_form(argument(arguments, 0)))) {
        if (!u_isdigit(UChar32(c)))
            return Value::boolean(false);
    }
    return Value::boolean(true);
}

Value strrev(Arguments const& arguments)
{
    // Unlike most operations this one does not coerce: any non-string gives the number 0.
    Value value = resolved_argument(arguments, 0);
    if (!value.is_string())
        return Value::number(0);
    Text const& s = value.as_string();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the string comes back unreversed.
    if (U_FAILURE(status))
        return value;
    // This constructor aliases the bytes of s read-only, without copying; s lives in value for the
    // whole walk.
    icu::UnicodeString text(false, reinterpret_cast<UChar const*>(s.data()), int32_t(s.size()));
    characters->setText(text);
    Text reversed;
    reversed.reserve(s.size());
    int32_t end = characters->last();
    for (int32_t start = characters->previous(); start != icu::BreakIterator::DONE; start = characters->previous()) {
        reversed.append(s, size_t(start), size_t(end - start));
        end = start;
    }
    return string_value(std::move(reversed));
}

Value split(Arguments const& arguments)
{
    Text s = string_form(argument(arguments, 0));
    Text separator = string_form(argument(arguments, 1));
    std::vector<Value> pieces;
    // An empty separator gives a one-piece list. Otherwise separators at the edges or side by side
    // give empty pieces: "a,,b" split on "," is "a", "", "b".
    if (separator.empty()) {
        pieces.push_back(string_value(s));
    } else {
        size_t from = 0;
        while (true) {
            size_t at = s.find(separator, from);
            if (at == Text::npos) {
                pieces.push_back(string_value(s.substr(from)));
                break;
            }
            pieces.push_back(string_value(s.substr(from, at - from)));
            from = at + separator.size();
        }
    }
    return make_into_objects(HostList::make(std::move(pieces)));
}

Value trim(Arguments const& arguments)
{
    Text s = string_form(argument(arguments, 0));
    // Tested one UTF-16 unit at a time against the Unicode White_Space property, so a no-break
    // space is trimmed as well.
    auto is_blank = [](char16_t c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; };
    size_t begin = 0, end = s.size();
    while (begin < end && is_blank(s[begin]))
        ++begin;
    while (end > begin && is_blank(s[end - 1]))
        --end;
    return string_value(s.substr(begin, end - begin));
}

Value strpos(Arguments const& arguments)
{
    Text haystack = string_form(argument(arguments, 0));
    Text needle = string_form(argument(arguments, 1));
    // An empty needle gives -1, not 0; positions count code units.
    size_t at = needle.empty() ? Text::npos : haystack.find(needle);
    return Value::number(at == Text::npos ? -1.0 : double(at));
}

// The default string ordering is not literal: a composed character equals
// its decomposed spelling ("\u00e9" and "e\u0301"), so both sides are
// compared in their canonical decomposition, code unit by code unit.
Text canonical_decomposition(Text const& text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Normalizer2 const* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString source(false, reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()));
    // Text that is already NFD is returned without a copy; on any ICU failure the text is compared
    // as it is.
    if (U_FAILURE(status) || nfd->isNormalized(source, status))
        return text;
    icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status))
        return text;
    return Text(reinterpret_cast<char16_t const*>(decomposed.getBuffer()), size_t(decomposed.length()));
}

Value compare(Arguments const& arguments)
{
    Text a = canonical_decomposition(string_form(argument(arguments, 0)));
    Text b = canonical_decomposition(string_form(argument(arguments, 1)));
    // Compares by code unit value, not by locale collation: "B" orders before "a". Any sign is
    // squashed to -1, 0 or 1.
    int order = a.compare(b);
    return Value::number(order == 0 ? 0 : order < 0 ? -1 : 1);
}

Value str_replace(Arguments const& arguments)
{
    Text search = string_form(argument(arguments, 0));
    Text replacement = string_form(argument(arguments, 1));
    Text subject = string_form(argument(arguments, 2));
    // An empty search string leaves the subject as it is; searching for it would match at the same
    // place for ever.
    if (search.empty())
        return string_value(std::move(subject));
    Text result;
    size_t from = 0;
    // Matches are found left to right and do not overlap: replacing "aa" by "b" in "aaa" gives
    // "ba".
    for (size_t at = subject.find(search); at != Text::npos; at = subject.find(search, from)) {
        result.append(subject, from, at - from);
        result += replacement;
        from = at + search.size();
    }
    result.append(subject, from, Text::npos);
    return string_value(std::move(result));
}

Value join(Arguments const& arguments)
{
    // Converted to JSON form first; anything that is not a list joins to the empty string. The
    // separator goes only between elements.
    Value list = interpreter_to_json(resolved_argument(arguments, 0));
    Text separator = string_form(argument(arguments, 1));
    Text joined;
    if (list.is_list()) {
        bool first = true;
        for (auto const& element : list.as_list().items()) {
            if (!first)
                joined += separator;
            first = false;
            joined += make_into_string(element);
        }
    }
    return string_value(std::move(joined));
}

// The SHA-256 digest of the text's UTF-8 bytes, as 64 lowercase hex digits:
// secrets such as access tokens are kept and compared by their digest.
Value sha256(Arguments const& arguments)
{
    // The digest is hashed from the UTF-8 bytes; glib returns it as ASCII hex digits, widened here
    // one unit at a time, then freed.
    std::string bytes = utf16_to_utf8(string_form(argument(arguments, 0)));
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<guchar const*>(bytes.data()), bytes.size());
    Text text;
    for (gchar const* c = digest; *c; ++c)
        text += char16_t(*c);
    g_free(digest);
    return Value::string(std::move(text));
}

NativeBody constant(char16_t const* text)
{
    // The function keeps only the pointer, so text must outlive it; every caller here passes a
    // string literal.
    return [text](Value const&, ScriptFunction&) { return Value::string(Text(text)); };
}

}

Ref<ScriptObject> make_strings_library()
{
    auto library = ScriptObject::make();
    // Scripts reach each function by the name it is registered under here.
    register_native_functions(*library, {
        { u"replace_range", arguments_body(replace_range) },
        { u"substr", arguments_body(substr) },
        { u"strlen", arguments_body([](Arguments const& arguments) { return Value::number(double(string_form(argument(arguments, 0)).size())); }) },
        { u"lower", arguments_body(lower) },
        { u"hashtag", constant(u"#") },
        { u"apos", constant(u"'") },
        { u"get_newline", constant(u"\n") },
        { u"index_of_character_set", arguments_body(index_of_character_set) },
        { u"encaps_quotes", arguments_body(encaps_quotes) },
        { u"str_split", arguments_body(str_split) },
        { u"is_numeric", arguments_body(is_numeric) },
        { u"strrev", arguments_body(strrev) },
        { u"split", arguments_body(split) },
        { u"trim", arguments_body(trim) },
        { u"strpos", arguments_body(strpos) },
        { u"compare", arguments_body(compare) },
        { u"str_replace", arguments_body(str_replace) },
        { u"join", arguments_body(join) },
        { u"sha256", arguments_body(sha256) },
    });
    return library;
}

}
