/*
 * Tests the search predicate parser and evaluator. Format strings with %@ and %K placeholders are
 * parsed together with JSON arguments into a predicate, which is evaluated against an attribute
 * map describing one movie file. The fixture pins the ICU time zone to UTC and the locale to
 * en_US, so date arguments resolve to fixed instants, and it captures log lines in m_log. Further
 * tests cover where a bad format stops, the nesting limit and very long chains, and a backtracking
 * regex that must fail rather than stall. They also cover date placeholders in another zone, the
 * lines make_predicate logs, and the text comparison forms behind the [c] and [d] options.
 */
#include "TestValues.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "services/search/Predicate.h"
#include "services/search/PredicateText.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

using namespace zentu;
using namespace zentu::test;

namespace {

constexpr double k_2024_03_01 = 1709251200;  // 2024-03-01 00:00:00 UTC

// Script arguments in JSON form, written as JSON text.
std::vector<Value> arguments(char const* json)
{
    auto structure = parse_json_text(json);
    EXPECT_TRUE(structure && structure->is_list()) << json;
    return structure && structure->is_list() ? structure->as_list().items() : std::vector<Value> {};
}

// A movie file, as the index describes it.
AttributeMap movie()
{
    // One attribute of each kind the cases need: text, number, list of texts, date (36000 seconds,
    // ten hours, past the constant), boolean, and a second list whose entry carries a diacritic
    // for the [cd] cases.
    AttributeMap item;
    item.set(u"kMDItemDisplayName", AttributeValue::text(u16("Holiday in Zürich.mov")));
    item.set(u"kMDItemFSSize", AttributeValue::number(1500));
    item.set(u"kMDItemContentTypeTree",
        AttributeValue::texts({ u"public.movie", u"public.audiovisual-content", u"public.data", u"public.item" }));
    item.set(u"kMDItemContentCreationDate", AttributeValue::date(k_2024_03_01 + 10 * 3600));
    item.set(u"kMDItemIsLikelyJunk", AttributeValue::boolean(false));
    item.set(u"kMDItemAuthors", AttributeValue::texts({ u"Anna", u16("Björn") }));
    return item;
}

class PredicateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // adoptDefault takes ownership of the created zone; fixing zone and locale makes date
        // placeholders and case folding give the same results on every machine.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        // TearDown clears the sink again, so the lambda holding this is not called after the
        // fixture is gone.
        set_log_sink([this](std::string const& line) { m_log.push_back(line); });
    }
    void TearDown() override { set_log_sink({}); }

    std::vector<std::string> m_log;
};

// One format, its arguments as JSON text, and whether the movie should satisfy it.
struct Case {
    char const* format;
    char const* arguments;  // JSON
    bool expected;
};

TEST_F(PredicateTest, EvaluatesEachOperatorAndModifier)
{
    // Worked examples: kMDItemFSSize == 0x5DC holds because 0x5DC is 1500. kMDItemFSSize LIKE
    // '15*' fails because LIKE does not match a number. '%@' with "2e3" compares as the number
    // 2000. 'day in' IN kMDItemDisplayName is a substring test because the right side is a text
    // rather than a list.
    static Case const cases[] = {
        // Numbers, every spelling of every comparison.
        { "kMDItemFSSize == 1500", "[]", true },
        { "kMDItemFSSize = 1500", "[]", true },
        { "kMDItemFSSize != 1500", "[]", false },
        { "kMDItemFSSize <> 1499", "[]", true },
        { "kMDItemFSSize < 1500", "[]", false },
        { "kMDItemFSSize <= 1500", "[]", true },
        { "kMDItemFSSize =< 1499", "[]", false },
        { "kMDItemFSSize > 1499.5", "[]", true },
        { "kMDItemFSSize >= 1501", "[]", false },
        { "kMDItemFSSize => 1.5e3", "[]", true },
        { "kMDItemFSSize == 0x5DC", "[]", true },
        { "kMDItemFSSize > -2", "[]", true },
        // A number against a text compares as numbers when the text is one.
        { "kMDItemFSSize == '1500'", "[]", true },
        { "kMDItemFSSize < %@", R"(["2e3"])", true },
        { "kMDItemFSSize != 'many'", "[]", false },
        { "kMDItemFSSize LIKE '15*'", "[]", false },
        // Texts: exact, canonical equivalents, [c], [d], [cd].
        { "kMDItemDisplayName == 'Holiday in Zürich.mov'", "[]", true },
        { "kMDItemDisplayName == 'Holiday in Zu\\u0308rich.mov'", "[]", true },
        { "kMDItemDisplayName == 'holiday in zürich.mov'", "[]", false },
        { "kMDItemDisplayName ==[c] 'HOLIDAY IN ZÜRICH.MOV'", "[]", true },
        { "kMDItemDisplayName ==[c] 'HOLIDAY IN ZURICH.MOV'", "[]", false },
        { "kMDItemDisplayName ==[d] 'Holiday in Zurich.mov'", "[]", true },
        { "kMDItemDisplayName ==[cd] 'HOLIDAY IN ZURICH.MOV'", "[]", true },
        { "kMDItemDisplayName ==[dc] 'HOLIDAY IN ZURICH.MOV'", "[]", true },
        { "'straße' ==[c] 'STRASSE'", "[]", true },
        { "kMDItemDisplayName < 'I'", "[]", true },
        { "kMDItemDisplayName > 'holiday'", "[]", false },
        { "kMDItemDisplayName >[c] 'holiday'", "[]", true },
        // LIKE: * any run, ? one code point, backslash for a literal.
        { "kMDItemDisplayName LIKE '*Zürich*'", "[]", true },
        { "kMDItemDisplayName LIKE 'holiday*'", "[]", false },
        { "kMDItemDisplayName LIKE[c] 'holiday*'", "[]", true },
        { "kMDItemDisplayName LIKE[cd] '*zurich.mov'", "[]", true },
        { "kMDItemDisplayName LIKE 'Holiday in Z?rich.mov'", "[]", true },
        { "kMDItemDisplayName LIKE 'Holiday in Z?rich'", "[]", false },
        { "kMDItemDisplayName LIKE 'H*y*n*.mo?'", "[]", true },
        { "kMDItemDisplayName LIKE '*'", "[]", true },
        { R"('a*b' LIKE 'a\\*b')", "[]", true },
        { R"('axb' LIKE 'a\\*b')", "[]", false },
        { "'a😀b' LIKE 'a?b'", "[]", true },
        // CONTAINS, BEGINSWITH, ENDSWITH.
        { "kMDItemDisplayName CONTAINS 'day in'", "[]", true },
        { "kMDItemDisplayName CONTAINS 'DAY'", "[]", false },
        { "kMDItemDisplayName CONTAINS[c] 'DAY'", "[]", true },
        { "kMDItemDisplayName BEGINSWITH 'Holi'", "[]", true },
        { "kMDItemDisplayName BEGINSWITH 'oli'", "[]", false },
        { "kMDItemDisplayName ENDSWITH[c] '.MOV'", "[]", true },
        { "kMDItemDisplayName ENDSWITH[d] 'urich.mov'", "[]", true },
        // MATCHES: the whole text, ICU syntax.
        { "kMDItemDisplayName MATCHES 'Holiday.*'", "[]", true },
        { "kMDItemDisplayName MATCHES 'Holiday'", "[]", false },
        { "kMDItemDisplayName MATCHES[c] 'holiday.*'", "[]", true },
        { R"(kMDItemDisplayName MATCHES 'Hol\\w+ in \\p{L}+\\.mov')", "[]", true },
        { "kMDItemDisplayName MATCHES[d] '.*Zurich.*'", "[]", true },
        // IN and BETWEEN.
        { "kMDItemFSSize IN {1, 1500, 3}", "[]", true },
        { "kMDItemFSSize IN %@", "[[1, 2]]", false },
        { "kMDItemDisplayName IN[c] {'x', 'HOLIDAY IN ZÜRICH.MOV'}", "[]", true },
        { "'public.movie' IN kMDItemContentTypeTree", "[]", true },
        { "'day in' IN kMDItemDisplayName", "[]", true },
        { "kMDItemFSSize BETWEEN {1000, 2000}", "[]", true },
        { "kMDItemFSSize BETWEEN {1500, 1500}", "[]", true },
        { "kMDItemFSSize BETWEEN %@", "[[1501, 2000]]", false },
        // A list attribute meets a test when one of its texts does.
        { "kMDItemContentTypeTree == 'public.movie'", "[]", true },
        { "kMDItemContentTypeTree == 'public.audio'", "[]", false },
        { "kMDItemContentTypeTree IN {'public.audio', 'public.movie'}", "[]", true },
        { "kMDItemAuthors ==[cd] 'bjorn'", "[]", true },
        { "NOT kMDItemAuthors == 'Carl'", "[]", true },
        // Missing attributes fail every test but "== nil"; NOT turns that round.
        { "kMDItemAlbum == 'x'", "[]", false },
        { "kMDItemAlbum != 'x'", "[]", false },
        { "NOT kMDItemAlbum == 'x'", "[]", true },
        { "kMDItemAlbum LIKE '*'", "[]", false },
        { "kMDItemAlbum == nil", "[]", true },
        { "kMDItemAlbum != NIL", "[]", false },
        { "kMDItemDisplayName != nil", "[]", true },
        { "kMDItemDisplayName == %@", "[null]", false },
        // Booleans are 1 and 0.
        { "kMDItemIsLikelyJunk == NO", "[]", true },
        { "kMDItemIsLikelyJunk == TRUE", "[]", false },
        { "kMDItemIsLikelyJunk == %@", "[false]", true },
        // Logic: NOT binds tighter than AND, AND tighter than OR.
        { "TRUEPREDICATE", "[]", true },
        { "FALSEPREDICATE", "[]", false },
        { "TRUEPREDICATE OR FALSEPREDICATE AND FALSEPREDICATE", "[]", true },
        { "(TRUEPREDICATE OR FALSEPREDICATE) AND FALSEPREDICATE", "[]", false },
        { "NOT TRUEPREDICATE OR TRUEPREDICATE", "[]", true },
        { "NOT (TRUEPREDICATE OR TRUEPREDICATE)", "[]", false },
        { "!(kMDItemFSSize > 1) || kMDItemFSSize == 1500 && !FALSEPREDICATE", "[]", true },
        { "kMDItemFSSize > 1 and not kMDItemDisplayName like[c] '*.avi'", "[]", true },
        // Placeholders: %K a name, %@ a value; "#" makes a keyword a name.
        { "%K == %@", R"(["kMDItemFSSize", 1500])", true },
        { "%K LIKE[c] %@", R"(["kMDItemDisplayName", "*ZÜRICH*"])", true },
        { "#kMDItemFSSize == 1500", "[]", true },
        { "#in == 1", "[]", false },
        // Quoted texts and their escapes.
        { R"("it's" == 'it\'s')", "[]", true },
        { R"("a\tb\n" == 'a\u0009b\u000A')", "[]", true },
        { R"("a\"b" == 'a"b')", "[]", true },
        // Dates from the argument rule (start of the day, here in UTC).
        { "kMDItemContentCreationDate >= %@", R"([{"date_value": "2024-03-01"}])", true },
        { "kMDItemContentCreationDate < %@", R"([{"date_value": "2024-03-01"}])", false },
        { "kMDItemContentCreationDate > %@", R"([{"date_value": "2024-03-02"}])", false },
        { "kMDItemContentCreationDate BETWEEN %@", R"([{"date": ["2024-01-01", "2024-12-31"]}])", true },
        { "kMDItemContentCreationDate BETWEEN %@", R"([{"date": ["2024-03-02", "2024-12-31"]}])", false },
        { "kMDItemContentCreationDate BETWEEN %@", R"([{"date": ["2024-01-01", "soon"]}])", false },
        { "kMDItemContentCreationDate > 0", "[]", false },  // a date is no number
        // The argument rule fills placeholders in order: a text, a date, a number...
        { "kMDItemDisplayName BEGINSWITH %@ AND kMDItemContentCreationDate >= %@ AND kMDItemFSSize == %@",
            R"(["Holi", {"date_value": "2024-03-01"}, 1500])", true },
        // ...drops a dictionary with neither key, so the next argument moves up...
        { "kMDItemFSSize == %@", R"([{"other": 1}, 1500])", true },
        // ...and keeps a "date_value" that is no date as it is.
        { "kMDItemDisplayName == %@", R"([{"date_value": "Holiday in Zürich.mov"}])", true },
        // Extra arguments are ignored.
        { "kMDItemFSSize == %@", "[1500, 1, 2]", true },
    };
    // The same item serves every case; ASSERT stops at the first format that does not parse and
    // shows the parser's message and position.
    AttributeMap item = movie();
    for (auto const& c : cases) {
        auto parsed = parse_predicate(u16(c.format), arguments(c.arguments));
        ASSERT_TRUE(parsed.predicate) << c.format << ": " << parsed.error.message << " at " << parsed.error.position;
        EXPECT_EQ(evaluate(*parsed.predicate, item), c.expected) << c.format << " with " << c.arguments;
    }
}

TEST_F(PredicateTest, ReportsWhereABadFormatStops)
{
    struct Bad {
        char const* format;
        char const* arguments;
        size_t position;
    };
    // position is the zero-based offset where parsing stopped. For "kMDItemFSSize" it is 13, the
    // end of the name, where an operator was expected. For "a == %@ OR b == %@" with one argument
    // it is 16, the second placeholder, which has no value left. For "%K == 1" with no argument or
    // a number it is 0, since %K needs a text. For "a == 1e999" it is 5, the start of the number
    // too large to hold.
    static Bad const cases[] = {
        { "", "[]", 0 },
        { "kMDItemFSSize", "[]", 13 },
        { "kMDItemFSSize ~ 3", "[]", 14 },
        { "kMDItemFSSize == ", "[]", 17 },
        { "(kMDItemFSSize == 1", "[]", 19 },
        { "kMDItemFSSize == 1)", "[]", 18 },
        { "kMDItemFSSize == 1 kMDItemFSSize", "[]", 19 },
        { "a == 1 AND", "[]", 10 },
        { "a == 1 OR OR b == 1", "[]", 10 },
        { "a == 1 & b == 2", "[]", 7 },
        { "AND == 1", "[]", 0 },
        { "a == 'abc", "[]", 5 },
        { R"(a == "\u12")", "[]", 10 },
        { "a LIKE[x] 'a'", "[]", 7 },
        { "a LIKE[c 'a'", "[]", 8 },
        { "a LIKE[cd", "[]", 6 },
        { "a MATCHES '('", "[]", 10 },
        { "a MATCHES b", "[]", 10 },
        { "a BETWEEN {1}", "[]", 10 },
        { "a IN {1 2}", "[]", 8 },
        { "a IN {1, b}", "[]", 9 },
        { "a IN {1, 2", "[]", 10 },
        { "%K == 1", "[]", 0 },
        { "%K == 1", "[3]", 0 },
        { "a == %@ OR b == %@", "[1]", 16 },
        { "a == %d", "[1]", 5 },
        { "# == 1", "[]", 0 },
        { "a == 1e999", "[]", 5 },
    };
    // Every bad format must give no predicate, the expected position and a non-empty message.
    for (auto const& c : cases) {
        auto parsed = parse_predicate(u16(c.format), arguments(c.arguments));
        EXPECT_FALSE(parsed.predicate) << c.format;
        EXPECT_EQ(parsed.error.position, c.position) << c.format << ": " << parsed.error.message;
        EXPECT_FALSE(parsed.error.message.empty()) << c.format;
    }
}

// 100000 openers of each kind ('(', 'NOT ', '!', and '{' after "a IN ") must stop with the depth
// limit's message rather than exhaust the stack. Then a chain of 100000 OR clauses must parse and
// evaluate to true, because the clause for 1500 matches the movie's size.
TEST_F(PredicateTest, BoundsNestingAndStaysLinearOnLongFormats)
{
    for (char const* opener : { "(", "NOT ", "!", "{" }) {
        std::string format = *opener == '{' ? "a IN " : "";
        for (int i = 0; i < 100000; ++i)
            format += opener;
        auto parsed = parse_predicate(u16(format), {});
        EXPECT_FALSE(parsed.predicate) << opener;
        EXPECT_EQ(parsed.error.message, "nested too deeply") << opener;
    }
    // 100,000 clauses in one chain: parsed and evaluated without recursion.
    std::string chain = "kMDItemFSSize == 0";
    for (int i = 1; i < 100000; ++i)
        chain += " OR kMDItemFSSize == " + std::to_string(i);
    auto parsed = parse_predicate(u16(chain), {});
    ASSERT_TRUE(parsed.predicate);
    EXPECT_TRUE(evaluate(*parsed.predicate, movie()));
}

TEST_F(PredicateTest, BacktrackingRegexFailsInsteadOfStalling)
{
    // A nested quantifier against forty 'a's and a final 'c' backtracks exponentially; the
    // evaluation must finish and count as no match.
    auto parsed = parse_predicate(u"kMDItemDisplayName MATCHES '(a+)+b'", {});
    ASSERT_TRUE(parsed.predicate);
    AttributeMap item;
    item.set(u"kMDItemDisplayName", AttributeValue::text(Text(40, u'a') + u"c"));
    EXPECT_FALSE(evaluate(*parsed.predicate, item));
}

TEST_F(PredicateTest, DatesAreTheStartOfTheDayInTheCurrentTimeZone)
{
    // SetUp runs again before each test, so this zone lasts only for this test.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
    AttributeMap item;
    item.set(u"d", AttributeValue::date(k_2024_03_01 - 3600));  // midnight in Berlin
    // The date argument becomes the start of that day in this zone, one hour before the constant's
    // UTC midnight, so equality holds only when the current zone is applied.
    auto parsed = parse_predicate(u"d == %@", arguments(R"([{"date_value": "2024-03-01"}])"));
    ASSERT_TRUE(parsed.predicate);
    EXPECT_TRUE(evaluate(*parsed.predicate, item));
}

TEST_F(PredicateTest, LogsEachArgumentAndOneLineForABadFormat)
{
    // Each argument is logged with its kind, and a dictionary adds one more line showing it again.
    EXPECT_TRUE(make_predicate(u"a == %@ AND b == %@", arguments(R"(["x", {"date_value": "2024-03-01"}])")));
    EXPECT_EQ(m_log, (std::vector<std::string> {
                         "item is : x - string",
                         R"(item is : {"date_value":"2024-03-01"} - dictionary)",
                         R"(is dict : {"date_value":"2024-03-01"})",
                     }));
    m_log.clear();
    // A format that does not parse logs one line: the stop position (4, the end of "a =="), the
    // message, then the format itself.
    EXPECT_FALSE(make_predicate(u"a ==", {}));
    EXPECT_EQ(m_log, (std::vector<std::string> { "predicate does not parse at 4: expected a name or a value - a ==" }));
}

TEST(PredicateText, ComparisonForms)
{
    struct FormCase {
        char const* text;
        uint8_t options;
        char const* form;
    };
    using namespace text_options;
    // comparison_form composes decomposed accents, folds case fully (the sharp s becomes "ss", a
    // final capital sigma becomes plain σ), and strips diacritics; the option flags combine with
    // |.
    static FormCase const cases[] = {
        { "Abc", 0, "Abc" },
        { "Abc", k_fold_case, "abc" },
        { "Cafe\xCC\x81", 0, "Café" },  // composed
        { "Café", k_strip_diacritics, "Cafe" },
        { "ÇA ÉTÉ", k_fold_case | k_strip_diacritics, "ca ete" },
        { "Straße", k_fold_case, "strasse" },
        { "ΣΊΣΥΦΟΣ", k_fold_case | k_strip_diacritics, "σισυφοσ" },
    };
    for (auto const& c : cases) {
        // The result is converted before scratch goes out of scope, since the form returned can be
        // kept in scratch.
        Text scratch;
        EXPECT_EQ(utf16_to_utf8(comparison_form(u16(c.text), c.options, scratch)), c.form) << c.text;
    }
}

// Texts of Latin letters take a shortcut; beside a character outside it
// (an ideograph, which neither folds nor combines) they take the general way,
// and both must agree.
TEST(PredicateText, LatinShortcutAgreesWithTheGeneralForm)
{
    // Tries U+0080 to U+024F between 'A' and 'b' with each options value from 0 to 3. Appending
    // U+4E00 forces the general path, so the shortcut's result plus that ideograph must equal it.
    for (char16_t c = 0x80; c < 0x250; ++c) {
        for (uint8_t options = 0; options < 4; ++options) {
            Text latin = { u'A', c, u'b' };
            Text scratch, general_scratch;
            Text shortcut(comparison_form(latin, options, scratch));
            TextView general = comparison_form(latin + u'\u4e00', options, general_scratch);
            EXPECT_EQ(shortcut + u'\u4e00', general) << int(c) << " options " << int(options);
        }
    }
}

}
