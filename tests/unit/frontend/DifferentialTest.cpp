// The front end answers several regular expressions with hand-written
// matchers. Each must agree with the regex engine exactly, so these tests run
// both on random texts built to hit the patterns' edges and on real programs.
// Every random text comes from a fixed seed, and a failure prints the text as
// a literal that can be pasted into a focused test.

#include <gtest/gtest.h>

#include "frontend/FixedPattern.h"
#include "frontend/LanguageDefinitions.h"
#include "frontend/ModuleLoader.h"
#include "frontend/Normalizer.h"
#include "frontend/Parser.h"
#include "frontend/Preparser.h"
#include "frontend/QuickCheck.h"
#include "support/RegexEngine.h"
#include "support/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zentu {

namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

Text code_point_text(char32_t c)
{
    if (c < 0x10000)
        return Text(1, char16_t(c));
    c -= 0x10000;
    return Text { char16_t(0xd800 + (c >> 10)), char16_t(0xdc00 + (c & 0x3ff)) };
}

Text full_case_folding(Text const& text)
{
    UChar folded[32];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(folded, 32, reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()),
        U_FOLD_CASE_DEFAULT, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    return U_SUCCESS(status) ? Text(reinterpret_cast<char16_t const*>(folded), size_t(length)) : Text();
}

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

std::string hex(char32_t c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(c));
    return buffer;
}

// The text as a UTF-16 C++ literal.
std::string literal(TextView text)
{
    std::string out = "u\"";
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff)
            c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
        char buffer[16];
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            std::snprintf(buffer, sizeof buffer, c < 0x10000 ? "\\u%04X" : "\\U%08X", unsigned(c));
            out += buffer;
        }
    }
    return out + "\"";
}

// Texts that look like programs before or after normalisation: the
// punctuation and keywords the patterns are made of, in both cases.
struct TextShape {
    size_t max_length { 200 };
    bool line_breaks { false };
    // Non-ASCII characters that case folding relates to ASCII letters. The
    // terminal scanner hands texts holding some of them to the engine, so most
    // texts go without, to keep the direct path under test.
    bool exotic { false };
};

class ProgramTextGenerator {
public:
    explicit ProgramTextGenerator(uint32_t seed)
        : m_rng(seed)
    {
    }

    Text next(TextShape const& shape)
    {
        static constexpr std::u16string_view punctuation[] = { u"$", u"-", u">", u"'", u"\\", u"(", u")", u"[", u"]",
            u"{", u"}", u";", u",", u".", u"=", u"!", u"<", u"+", u"*", u"/", u"%", u"&", u"|", u"_", u"#", u"?",
            u" ", u" " };
        static constexpr std::u16string_view fragments[] = { u"function", u"function ", u"foreach", u"for",
            u"while", u"else if", u"else", u"if", u" as ", u"as", u"async ", u"class ", u"return ", u"new ",
            u"delete ", u"public ", u"private ", u"protected ", u"extends ", u"NULL", u"null", u"true", u"false",
            u"await ", u"[]=", u"[...", u"/*", u"*/", u"!/*", u"*/!s", u"<?", u"?>", u"->", u"=>", u"){",
            u"foreach(", u"while(", u"function(", u"async function ", u"===", u"!==", u"&&", u"||", u"++", u"--",
            u"+=", u".=", u"'it\\'s'", u"$x", u"$this->" };
        static constexpr std::u16string_view spaces[] = { u" ", u"\t", u"\u00a0", u"\u3000" };
        static constexpr std::u16string_view line_breaks[] = { u"\n", u"\r", u"\r\n", u"\u2028", u"\u0085", u"\v",
            u"\f" };
        // Folds to ASCII letters (the first five, the last two), or to ASCII
        // letters followed by a combining mark or preceded by a modifier, or
        // just outside ASCII (micro sign, dotless i, a supplementary letter).
        static constexpr std::u16string_view exotic[] = { u"\u017f", u"\u212a", u"\u00df", u"\ufb01", u"\u1e9e",
            u"\u0130", u"\u0131", u"\u1e96", u"\u01f0", u"\u0149", u"\u00b5", u"\U0001F600", u"\ufb00", u"\ufb06" };

        Text text;
        size_t length = std::uniform_int_distribution<size_t>(1, shape.max_length)(m_rng);
        while (text.size() < length) {
            unsigned roll = pick(100);
            if (roll < 22) {
                char16_t c = char16_t(u'a' + pick(26));
                text.push_back(pick(3) == 0 ? char16_t(c - 32) : c);
            } else if (roll < 27) {
                text.push_back(char16_t(u'0' + pick(10)));
            } else if (roll < 55) {
                text += pick_from(punctuation);
            } else if (roll < 83) {
                Text fragment(pick_from(fragments));
                // Terminals match without regard to case; quick checks do not.
                if (pick(5) == 0) {
                    for (auto& c : fragment) {
                        if (c >= u'a' && c <= u'z' && pick(2) == 0)
                            c = char16_t(c - 32);
                    }
                }
                text += fragment;
            } else if (roll < 93) {
                text += pick_from(spaces);
            } else if (roll < 97) {
                if (shape.line_breaks)
                    text += pick_from(line_breaks);
            } else if (shape.exotic) {
                text += pick_from(exotic);
            }
        }
        return text;
    }

private:
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_rng); }
    template<size_t N>
    std::u16string_view pick_from(std::u16string_view const (&list)[N])
    {
        return list[pick(unsigned(N))];
    }

    std::mt19937 m_rng;
};

std::vector<Text> random_texts(uint32_t seed, size_t count, TextShape const& shape)
{
    ProgramTextGenerator generator(seed);
    std::vector<Text> texts;
    for (size_t i = 0; i < count; ++i)
        texts.push_back(generator.next(shape));
    return texts;
}

// Short texts drawn from a few tokens that one matcher turns on: within a few
// thousand texts nearly every short arrangement of them turns up, including
// the near misses that long random texts rarely produce.
std::vector<Text> dense_texts(uint32_t seed, size_t count, size_t max_tokens, std::vector<std::u16string_view> const& tokens)
{
    std::mt19937 rng(seed);
    std::vector<Text> texts;
    for (size_t i = 0; i < count; ++i) {
        Text text;
        size_t length = std::uniform_int_distribution<size_t>(1, max_tokens)(rng);
        for (size_t k = 0; k < length; ++k)
            text += tokens[std::uniform_int_distribution<size_t>(0, tokens.size() - 1)(rng)];
        texts.push_back(std::move(text));
    }
    return texts;
}

// Programs as authors write them, line breaks and comments included.
std::vector<Text> real_programs()
{
    static constexpr std::u16string_view snippets[] = {
        uR"(<?php
/* Accounts keep their own history;
   large deposits are marked. */
class Account extends Model {
	public $owner = 'nobody';
	private $balance = 0;
	protected $history = [];
	public function deposit($amount) {
		if($amount <= 0){
			return false;
		}else if($amount > 1000){
			$this->history[] = ['kind' => 'large', 'amount' => $amount];
		}else{
			$this->history[] = ['kind' => 'small', 'amount' => $amount];
		}
		$this->balance += $amount;
		return true;
	}
	public function describe() {
		return 'it\'s ' . $this->owner . '\'s account: ' . $this->balance;
	}
}
$a = new Account();
$a->deposit(50);
$a->deposit(2000);
foreach($a->history as $k => $v){
	$log->write($k . ': ' . $v['kind']);
}
?>)",
        uR"(<?php
$i = 0;
$total = 0;
while($i < 10){
  $i++;
  $total = $total + $i * 2 - 1 / 3 % 4;
  if($total >= 100 && $i !== 7 || $total === NULL){
    $total -= 1;
  }
}
for($j = 0; $j < 3; $j++){ $list[] = $j; }
$matrix = [[1, 2], [3, 4]];
$cell = $matrix[1][0];
$name = 'a  b; c' . 'd;e';
$copy = [...$list];
$done = true;
$failed = false;
delete $cache;
?>)",
        uR"(<?php
async function fetch($url, $retries = 3) {
  $response = await $client->get($url);
  return $response->body;
}
function greet($name = 'world', $punct = '!') {
  return 'Hello, ' . $name . $punct;
}
$handler = function($event){ return $event->target; };
$value = greet('O\'Brien');
$obj = new Widget('w' . $id);
$obj->size /= 2;
$obj->label .= ' (copy)';
$ok = !$obj->hidden != false;
/* a comment with 'quotes' and a ; inside */
$last = $items[count($items) - 1];
?>)",
    };
    std::vector<Text> texts;
    for (auto snippet : snippets) {
        Text text(snippet);
        texts.push_back(text);
        Text crlf;
        for (char16_t c : text) {
            if (c == u'\n')
                crlf += u'\r';
            crlf += c;
        }
        texts.push_back(crlf);
    }
    std::ifstream file(ZENTU_SOURCE_DIR "/examples/hello.php", std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    Text hello;
    EXPECT_TRUE(file && utf8_to_utf16(contents.str(), hello) && !hello.empty()) << "examples/hello.php unreadable";
    texts.push_back(hello);
    return texts;
}

// ---------------------------------------------------------------------------
// Comparisons. Each reports the first disagreement with the text as a literal.

AssertionResult normalizer_agrees(TextView source)
{
    Text reference = preprocess_with_regex_engine(source);
    // Tracking origins takes other code paths; both must give the same text.
    for (bool track_origins : { false, true }) {
        NormalizedText direct = preprocess(source, track_origins);
        if (direct.text != reference)
            return AssertionFailure() << "source " << literal(source) << "\n  direct " << literal(direct.text)
                                      << (track_origins ? " (tracking origins)" : "") << "\n  engine "
                                      << literal(reference);
        if (!track_origins)
            continue;
        if (direct.origin.size() != direct.text.size())
            return AssertionFailure() << "origin has " << direct.origin.size() << " entries for "
                                      << direct.text.size() << " units; source " << literal(source);
        for (size_t i = 0; i < direct.origin.size(); ++i) {
            if (direct.origin[i] >= source.size())
                return AssertionFailure() << "origin[" << i << "] = " << direct.origin[i]
                                          << " lies outside the source " << literal(source);
        }
    }
    return AssertionSuccess();
}

AssertionResult preparser_agrees(TextView text)
{
    Preparser direct;
    direct.preparseText(text);
    // Later reference passes read the tables of earlier ones.
    Preparser reference;
    reference.preparse_strings_with_regex_engine(text);
    reference.preparse_identifiers_with_regex_engine(text);
    reference.preparse_terminals_with_regex_engine(text);
    reference.preparse_white_spaces_with_regex_engine(text);

    struct Table {
        char const* name;
        PositionTable const& direct;
        PositionTable const& reference;
    };
    Table const tables[] = {
        { "strings", direct.strings(), reference.strings() },
        { "identifiers", direct.identifiers(), reference.identifiers() },
        { "rangeResults", direct.rangeResults(), reference.rangeResults() },
        { "whiteSpaces", direct.whiteSpaces(), reference.whiteSpaces() },
    };
    for (auto const& table : tables) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (table.direct.has(i) == table.reference.has(i) && table.direct.length(i) == table.reference.length(i))
                continue;
            return AssertionFailure() << table.name << " at " << i << ": direct "
                                      << literal(table.direct.value(text, i)) << ", engine "
                                      << literal(table.reference.value(text, i)) << "\n  text " << literal(text);
        }
    }
    return AssertionSuccess();
}

Grammar const& builtin_grammar()
{
    static auto const definitions = LanguageDefinitions::builtin();
    return definitions->grammar;
}

AssertionResult quick_checks_agree(TextView text)
{
    Grammar const& grammar = builtin_grammar();
    QuickCheckText q(text);
    for (size_t k = 0; k < grammar.quick_check_count(); ++k) {
        QuickCheck const& check = grammar.quick_check(int(k));
        for (size_t position = 0; position <= text.size(); ++position) {
            bool direct = check.passes(q, position);
            if (direct == check.passes_with_regex_engine(q, position))
                continue;
            return AssertionFailure() << "quick check " << literal(check.pattern()) << " at " << position
                                      << ": direct " << direct << ", engine " << !direct << "\n  text "
                                      << literal(text);
        }
    }
    return AssertionSuccess();
}

struct CompiledPattern {
    Text source;
    FixedPattern fixed;
    std::unique_ptr<RegexEngine> engine;
};

std::vector<CompiledPattern> compile_terminal_patterns()
{
    std::vector<CompiledPattern> compiled;
    for (auto const& pattern : terminal_patterns()) {
        auto fixed = FixedPattern::compile(pattern, true);
        // Every terminal has the fixed shape; one that stopped compiling would
        // silently drop out of this comparison.
        EXPECT_TRUE(fixed.has_value()) << literal(pattern);
        if (fixed)
            compiled.push_back({ pattern, *fixed, std::make_unique<RegexEngine>(pattern, RegexEngine::k_case_insensitive) });
    }
    return compiled;
}

// FixedPattern is exact on texts that `text_needs_full_case_folding` lets
// through; on the others its callers use the engine, so it may differ there.
AssertionResult fixed_patterns_agree(std::vector<CompiledPattern> const& patterns, TextView text)
{
    if (text_needs_full_case_folding(text))
        return AssertionSuccess();
    for (auto const& pattern : patterns) {
        for (size_t position = 0; position <= text.size(); ++position) {
            bool direct = pattern.fixed.matches_at(text, position);
            if (direct == pattern.engine->looking_at(text.substr(position)))
                continue;
            return AssertionFailure() << "pattern " << literal(pattern.source) << " at " << position << ": direct "
                                      << direct << ", engine " << !direct << "\n  text " << literal(text);
        }
    }
    return AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Character classes, over the whole code space.

// Every code point outside the Basic Multilingual Plane, as one text; the
// engine reads surrogate pairs as code points, the direct predicates see units.
Text supplementary_planes()
{
    Text text;
    for (char32_t c = 0x10000; c <= 0x10ffff; ++c)
        text += code_point_text(c);
    return text;
}

TEST(DifferentialCharacterClasses, SpaceAndIdentifierCharactersMatchTheEngineClasses)
{
    RegexEngine space(u"\\s", 0);
    RegexEngine identifier(u"[_a-z0-9]", RegexEngine::k_case_insensitive);
    ASSERT_TRUE(space.is_valid() && identifier.is_valid());
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        Text one = code_point_text(c);
        ASSERT_EQ(is_regex_space(c), space.looking_at(one)) << hex(c);
        ASSERT_EQ(is_case_insensitive_identifier_char(char16_t(c)), identifier.looking_at(one)) << hex(c);
    }
    Text planes = supplementary_planes();
    space.for_each_match(planes, [](size_t start, size_t) { ADD_FAILURE() << "\\s matches at unit " << start; });
    identifier.for_each_match(planes, [](size_t start, size_t) { ADD_FAILURE() << "identifier class at unit " << start; });
    for (char32_t c = 0x10000; c <= 0x10ffff; ++c)
        ASSERT_FALSE(is_regex_space(c)) << hex(c);
}

TEST(DifferentialCharacterClasses, FullCaseFoldingListHoldsEveryCharacterFoldingToAsciiLetters)
{
    size_t found = 0;
    for (char32_t c = 0; c <= 0x10ffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        Text one = code_point_text(c);
        Text folded = full_case_folding(one);
        bool expected = c >= 0x80 && !folded.empty() && std::all_of(folded.begin(), folded.end(), is_ascii_letter);
        found += expected;
        ASSERT_EQ(text_needs_full_case_folding(one), expected) << hex(c);
        if (expected) {
            EXPECT_TRUE(text_needs_full_case_folding(u"$x=" + one + u";")) << hex(c) << " inside a text";
        }
    }
    EXPECT_GT(found, 0u);
}

// ---------------------------------------------------------------------------
// Fixed patterns.

TEST(DifferentialFixedPattern, TerminalPatternsMatchWhereTheEngineDoes)
{
    auto patterns = compile_terminal_patterns();
    for (auto const& text : random_texts(11, 250, { .max_length = 120 }))
        ASSERT_TRUE(fixed_patterns_agree(patterns, text));
    for (auto const& text : random_texts(12, 60, { .max_length = 120, .line_breaks = true, .exotic = true }))
        ASSERT_TRUE(fixed_patterns_agree(patterns, text));
}

// The engine folds the text: a character can stand for a whole run of ASCII
// letters, or for a letter followed by a mark. Put each character that folds
// to something holding an ASCII letter in place of every run of one to three
// letters of every terminal, and check that each text on which FixedPattern
// disagrees with the engine is one that its callers hand to the engine.
TEST(DifferentialFixedPattern, FoldingFallbackCoversEveryDisagreement)
{
    std::vector<Text> folding_to_letters;
    for (char32_t c = 0x80; c <= 0x10ffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        Text one = code_point_text(c);
        Text folded = full_case_folding(one);
        if (std::any_of(folded.begin(), folded.end(), is_ascii_letter))
            folding_to_letters.push_back(one);
    }
    ASSERT_FALSE(folding_to_letters.empty());

    auto patterns = compile_terminal_patterns();
    for (auto const& pattern : patterns) {
        // The pattern's own text, with \s as a space and escapes dropped.
        Text plain;
        for (size_t i = 0; i < pattern.source.size(); ++i) {
            if (pattern.source[i] == u'\\')
                plain += pattern.source[++i] == u's' ? u' ' : pattern.source[i];
            else
                plain += pattern.source[i];
        }
        for (size_t start = 0; start < plain.size(); ++start) {
            for (size_t run = 1; run <= 3 && start + run <= plain.size(); ++run) {
                for (auto const& c : folding_to_letters) {
                    Text text = u"x";
                    text.append(plain, 0, start).append(c).append(plain, start + run).push_back(u' ');
                    if (text_needs_full_case_folding(text))
                        continue;
                    for (size_t position = 0; position <= text.size(); ++position) {
                        ASSERT_EQ(pattern.fixed.matches_at(text, position),
                            pattern.engine->looking_at(TextView(text).substr(position)))
                            << literal(pattern.source) << " at " << position << " in " << literal(text);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Normaliser, pre-parser and quick checks on random texts.

TEST(DifferentialNormalizer, RandomProgramTexts)
{
    for (auto const& text : random_texts(21, 300, { .max_length = 400, .line_breaks = true }))
        ASSERT_TRUE(normalizer_agrees(text));
    for (auto const& text : random_texts(22, 100, { .max_length = 2000, .line_breaks = true, .exotic = true }))
        ASSERT_TRUE(normalizer_agrees(text));
    // Keywords around every kind of white space, comment markers and quotes.
    std::vector<std::u16string_view> const token_sets[] = {
        { u"/*", u"*/", u"*", u"/", u"!/*", u"*/!s", u"!", u"s", u"'", u" ", u"\t", u"\n", u"\r\n", u"\u00a0",
            u"\u2028", u"#", u"<?", u"?>", u"?", u"<", u">", u"async", u"function", u"class", u"as", u"else", u"if",
            u"new", u"extends", u"return", u"Public", u"x" },
        { u"!", u"/", u"*", u"/*", u"*/", u"!s", u"\n", u"\u2028", u" ", u"x", u"'" },
    };
    uint32_t seed = 23;
    for (auto const& tokens : token_sets) {
        for (auto const& text : dense_texts(seed++, 3000, 14, tokens))
            ASSERT_TRUE(normalizer_agrees(text));
    }
    // Comment markers that only meet once the block comment between them is
    // gone, too rare for random texts to assemble.
    for (TextView text : { u"!//*c*/*x*/!s", u"!//*c*/*x\ny*/!s", u"!//*c*/*x\u2028y*/!s", u"!//**/**/!s!//**/*\r*/!s",
             u"'a/*b'c*/d' e'" })
        EXPECT_TRUE(normalizer_agrees(text));
}

TEST(DifferentialPreparser, RandomProgramTexts)
{
    // The reference terminal pass scans to the end of the text per match, so
    // the texts stay short.
    for (auto const& text : random_texts(31, 300, { .max_length = 300 })) {
        ASSERT_TRUE(preparser_agrees(text));
        ASSERT_TRUE(preparser_agrees(preprocess(text).text));
    }
    for (auto const& text : random_texts(32, 120, { .max_length = 300, .line_breaks = true, .exotic = true })) {
        ASSERT_TRUE(preparser_agrees(text));
        ASSERT_TRUE(preparser_agrees(preprocess(text).text));
    }
    // Literals with escaped quotes that close late or never, names after each
    // prefix in either case, terminals that touch literals.
    std::vector<std::u16string_view> tokens = { u"'", u"'", u"\\", u"\\'", u"a", u"Z", u"_", u"1", u" ", u"\t",
        u"\n", u"\u2028", u"\u00a0", u"$", u"-", u">", u"->", u"function ", u"FUNCTION ", u"Function\t", u"function",
        u"if", u"as", u" as ", u"else if", u"[]=", u"=", u"!==", u";", u"(" };
    for (auto const& text : dense_texts(33, 3000, 16, tokens))
        ASSERT_TRUE(preparser_agrees(text));
    // The long s and the Kelvin sign are name characters; texts holding them
    // take the terminal scanner's engine path.
    tokens.insert(tokens.end(), { u"\u017f", u"\u212a" });
    for (auto const& text : dense_texts(34, 1000, 16, tokens))
        ASSERT_TRUE(preparser_agrees(text));
}

TEST(DifferentialQuickCheck, EveryQuickCheckHasADirectMatcher)
{
    Grammar const& grammar = builtin_grammar();
    ASSERT_GT(grammar.quick_check_count(), 0u);
    for (size_t k = 0; k < grammar.quick_check_count(); ++k)
        EXPECT_TRUE(grammar.quick_check(int(k)).has_direct_matcher()) << literal(grammar.quick_check(int(k)).pattern());
}

TEST(DifferentialQuickCheck, RandomProgramTexts)
{
    for (auto const& text : random_texts(41, 400, { .max_length = 300 })) {
        ASSERT_TRUE(quick_checks_agree(text));
        ASSERT_TRUE(quick_checks_agree(preprocess(text).text));
    }
    for (auto const& text : random_texts(42, 100, { .max_length = 300, .line_breaks = true, .exotic = true }))
        ASSERT_TRUE(quick_checks_agree(text));
    // The pieces of the checked constructs, so that whole constructs and their
    // near misses turn up within one stretch.
    std::vector<std::u16string_view> const token_sets[] = {
        { u"foreach(", u"while(", u"function", u"function(", u"async", u"async ", u" ", u"\t", u"\u00a0", u"(", u")",
            u"{", u"){", u"[", u"]", u"[]=", u"=", u"$", u"a", u"_", u"9", u"X", u"as", u"new", u"return", u"->", u",",
            u"'", u";", u"+", u".", u"/", u"-", u"%" },
        // Function definitions, named or not, with parameter lists that hold
        // white space, defaults and anything else.
        { u"async", u"async ", u"async\t", u"function", u"function ", u"function(", u" ", u"\t", u"\u00a0", u"f",
            u"_", u"9", u"X", u"(", u")", u"{", u"){", u"$", u",", u"=", u"'", u"?", u";" },
        // Loops, brackets and dereferences.
        { u"foreach(", u"while(", u"as", u"a", u"s", u" ", u"(", u")", u"{", u"){", u"[", u"]", u"[]=", u"$", u"x",
            u"->", u";" },
    };
    uint32_t seed = 43;
    for (auto const& tokens : token_sets) {
        for (auto const& text : dense_texts(seed++, 3000, 12, tokens))
            ASSERT_TRUE(quick_checks_agree(text));
    }
    // Near misses that take more tokens than random texts line up.
    for (TextView text : { u"asyncXfunction(){", u"async\tfunction($a,$b){", u"async function f($a = 'x'){",
             u"function f($a='x',$b=[1]){", u"function f(a b){", u"function f(a){b){", u"foreach(as){",
             u"foreach(xas){", u"foreach(x as y)z){", u"foreach(a;as){", u"while(){", u"while(x)y{", u"while(x){;",
             u"new\u3000foo", u"new Foo", u"a[]", u"a[1];b]", u"x[]]", u"$a=$b->c['k']", u"$X", u"return\u00a0x" })
        EXPECT_TRUE(quick_checks_agree(text));
}

// ---------------------------------------------------------------------------
// Real programs, as written and normalised.

TEST(DifferentialRealPrograms, EveryMatcherAgreesWithTheEngine)
{
    auto patterns = compile_terminal_patterns();
    for (auto const& source : real_programs()) {
        ASSERT_TRUE(normalizer_agrees(source));
        Text normalized = preprocess(source).text;
        for (Text const& text : { source, normalized }) {
            ASSERT_TRUE(preparser_agrees(text));
            ASSERT_TRUE(quick_checks_agree(text));
            ASSERT_TRUE(fixed_patterns_agree(patterns, text));
        }
    }
}

// ---------------------------------------------------------------------------
// The parser with and without ending attempts by their start characters.

namespace {

// Everything a parse leaves behind: each node made (label, span, children),
// the top-level nodes, whether it parsed, how far it got and what it tried
// there.
std::string parse_outcome(TextView text, bool predict)
{
    auto const definitions = LanguageDefinitions::builtin();
    Preparser tables;
    tables.preparseText(text);
    std::string out;
    run_with_parser_stack([&] {
        Parser parser(definitions->grammar, definitions->labels, text, tables);
        parser.set_start_prediction(predict);
        std::vector<uint32_t> top_level;
        bool parsed = parser.parse(top_level);
        // Appended piece by piece: g++ 12 warns (-Wrestrict) on a literal
        // joined to a temporary string.
        auto add = [&](std::string_view piece) { out.append(piece); };
        auto add_number = [&](size_t number) { out.append(std::to_string(number)); };
        add(parsed ? "parsed" : "failed");
        add(parser.failure().nesting_too_deep ? " too deep" : "");
        add(" at ");
        add_number(parser.failure().furthest_position);
        add(" tried");
        for (auto const& tried : parser.failure().tried) {
            add(" ");
            add(tried);
        }
        add("\ntop");
        for (uint32_t node : top_level) {
            add(" ");
            add_number(node);
        }
        for (uint32_t id = 0; id < parser.node_count(); ++id) {
            RawNode const& node = parser.node(id);
            add("\n");
            add_number(id);
            add(" ");
            add(definitions->labels.name(node.label));
            add(" ");
            add_number(node.start);
            add("-");
            add_number(node.stop);
            add(":");
            for (uint32_t c = 0; c < node.child_count; ++c) {
                add(" ");
                add_number(parser.child(node, c));
            }
        }
    });
    return out;
}

AssertionResult prediction_agrees(TextView text)
{
    std::string predicted = parse_outcome(text, true);
    std::string tried = parse_outcome(text, false);
    if (predicted == tried)
        return AssertionSuccess();
    size_t line = std::count(tried.begin(), tried.begin() + long(std::mismatch(tried.begin(), tried.end(),
        predicted.begin(), predicted.end()).first - tried.begin()), '\n');
    return AssertionFailure() << "the parses part at line " << line << " of their outcomes ("
                              << tried.substr(0, tried.find('\n')) << " / " << predicted.substr(0, predicted.find('\n'))
                              << ")\n  text " << literal(text);
}

}

TEST(DifferentialStartPrediction, ParsesAsIfEveryAttemptWereTried)
{
    // Programs that parse, as loaded (normalised) and as written.
    std::vector<Text> texts;
    for (auto const& source : real_programs())
        texts.push_back(preprocess(source).text);
    texts.push_back(load_application_modules(std::filesystem::path(ZENTU_SOURCE_DIR) / "resources").text);
    for (auto const& text : texts)
        ASSERT_TRUE(prediction_agrees(text));
    // Near programs: statement pieces that make partial matches, failures
    // after long matches and the cut closing and opening at every depth.
    std::vector<std::u16string_view> const tokens = { u"$a", u"$b", u"->c", u"=", u"1", u";", u"+", u"-", u".",
        u"*", u"(", u")", u"'s'", u"if(", u"){", u"}", u"else{", u"else if(", u"[", u"]", u",", u"!", u"&&",
        u"||", u"===", u"<", u"=>", u"[]=", u"++", u".=", u"function(", u"return ", u"new ", u"await ", u"async ",
        u" as ", u"foreach(", u"while(", u"class ", u"public ", u"x", u"true", u"NULL", u" ", u"{...", u"[..." };
    for (auto const& text : dense_texts(51, 3000, 24, tokens))
        ASSERT_TRUE(prediction_agrees(preprocess(text).text));
    for (auto const& text : random_texts(52, 300, { .max_length = 300, .exotic = true }))
        ASSERT_TRUE(prediction_agrees(preprocess(text).text));
}

}

}
