#include "services/search/PredicateText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace zentu {

namespace {

TextView text_of(icu::UnicodeString const& text, Text& scratch)
{
    scratch.assign(reinterpret_cast<char16_t const*>(text.getBuffer()), size_t(text.length()));
    return scratch;
}

// The index after the code point at `i`.
size_t next_code_point(TextView text, size_t i)
{
    if (U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]))
        return i + 2;
    return i + 1;
}

TextView general_form(TextView text, uint8_t options, Text& scratch)
{
    bool fold = options & text_options::k_fold_case;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString form(reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()));
    if (fold)
        form.foldCase(U_FOLD_CASE_DEFAULT);
    icu::Normalizer2 const* nfc = icu::Normalizer2::getNFCInstance(status);
    if (options & text_options::k_strip_diacritics) {
        icu::Normalizer2 const* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status))
            return text_of(form, scratch);
        icu::UnicodeString decomposed = nfd->normalize(form, status);
        icu::UnicodeString stripped;
        for (int32_t i = 0; i < decomposed.length();) {
            UChar32 c = decomposed.char32At(i);
            if (u_charType(c) != U_NON_SPACING_MARK)
                stripped.append(c);
            i += U16_LENGTH(c);
        }
        // Marks that remain (spacing ones) recompose with their bases.
        form = nfc->normalize(stripped, status);
    } else if (U_SUCCESS(status) && !nfc->isNormalized(form, status)) {
        form = nfc->normalize(form, status);
    }
    return text_of(form, scratch);
}

// Latin letters (below U+0250) are precomposed and never combine with one
// another, so a text made only of them has the form of its characters' forms
// side by side: a table of those spares the names of most files the work of
// the general form.
constexpr char16_t k_latin_end = 0x250;

class LatinForms {
public:
    LatinForms()
    {
        for (char16_t c = 0x80; c < k_latin_end; ++c) {
            for (uint8_t options = 0; options < 4; ++options) {
                Text scratch;
                m_forms[index(c, options)] = Text(general_form(TextView(&c, 1), options, scratch));
            }
        }
    }
    Text const& form(char16_t c, uint8_t options) const { return m_forms[index(c, options)]; }

private:
    static size_t index(char16_t c, uint8_t options) { return size_t(c - 0x80) * 4 + options; }
    Text m_forms[(k_latin_end - 0x80) * 4];
};

}

TextView comparison_form(TextView text, uint8_t options, Text& scratch)
{
    options &= text_options::k_fold_case | text_options::k_strip_diacritics;
    bool fold = options & text_options::k_fold_case;
    char16_t widest = 0;
    for (char16_t c : text)
        widest = std::max(widest, c);
    if (widest < 0x80) {
        // Nothing to compose or strip, and folding ASCII is lowering it.
        if (!fold)
            return text;
        scratch.assign(text);
        for (char16_t& c : scratch) {
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        }
        return scratch;
    }
    if (widest >= k_latin_end)
        return general_form(text, options, scratch);
    // Already composed; only folding and stripping can change it.
    if (!options)
        return text;
    static LatinForms const latin;
    scratch.clear();
    for (char16_t c : text) {
        if (c < 0x80)
            scratch.push_back(fold && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        else
            scratch += latin.form(c, options);
    }
    return scratch;
}

bool like_match(TextView text, TextView pattern)
{
    constexpr size_t none = size_t(-1);
    size_t t = 0, p = 0;
    size_t star_p = none, star_t = 0;  // where to resume after the last "*"
    while (t < text.size()) {
        if (p < pattern.size()) {
            char16_t c = pattern[p];
            if (c == u'*') {
                star_p = ++p;
                star_t = t;
                continue;
            }
            if (c == u'?') {
                t = next_code_point(text, t);
                ++p;
                continue;
            }
            size_t width = 1;
            if (c == u'\\' && p + 1 < pattern.size()) {
                c = pattern[p + 1];
                width = 2;
            }
            if (text[t] == c) {
                ++t;
                p += width;
                continue;
            }
        }
        if (star_p == none)
            return false;
        // The last "*" takes one more code point, and matching resumes.
        star_t = next_code_point(text, star_t);
        t = star_t;
        p = star_p;
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

int compare_code_points(TextView a, TextView b)
{
    return u_strCompare(reinterpret_cast<UChar const*>(a.data()), int32_t(a.size()),
        reinterpret_cast<UChar const*>(b.data()), int32_t(b.size()), true);
}

std::optional<double> number_of_text(TextView text)
{
    if (text.empty() || text.size() > 400)
        return std::nullopt;
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Only the characters of a decimal number; this also keeps out the
        // words "inf" and "nan" that the conversion would accept.
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return std::nullopt;
        ascii.push_back(char(c));
    }
    char const* begin = ascii.data();
    if (*begin == '+' && ascii.size() > 1 && ascii[1] != '-')
        ++begin;
    double number = 0;
    auto [end, error] = std::from_chars(begin, ascii.data() + ascii.size(), number);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

}
