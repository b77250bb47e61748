/*
 * one_line_text rewrites control characters as visible escapes so that text stays on one line, and
 * needs_line_escapes tells whether it would change anything. log_line applies the same rewriting
 * to values formatted into a log entry, so text from a peer cannot start a forged line.
 */
#include "objects/Log.h"
#include "support/LineText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zentu;

TEST(LineText, ControlCharactersBecomeEscapes)
{
    using namespace std::string_literals;
    struct Case {
        std::string given;
        std::string shown;
    };
    std::vector<Case> cases {
        { "plain text, é and \\n as written", "plain text, é and \\n as written" },
        { "a\nintermediateResult : forged", "a\\nintermediateResult : forged" },
        { "cr\r\nlf", "cr\\r\\nlf" },
        { "tab\tbell\a", "tab\\tbell\\x07" },
        { "nul\0esc\x1b[2Jdel\x7f"s, "nul\\x00esc\\x1B[2Jdel\\x7F" },
        { "next line \xc2\x85 csi \xc2\x9b", "next line \\u{0085} csi \\u{009B}" },
        { "separators \xe2\x80\xa8 and \xe2\x80\xa9", "separators \\u{2028} and \\u{2029}" },
        { "cut \xc2", "cut \xc2" },  // a lone lead byte is left as it is
    };
    for (auto const& c : cases) {
        EXPECT_EQ(one_line_text(c.given), c.shown);
        // True exactly when one_line_text changes the text.
        EXPECT_EQ(needs_line_escapes(c.given), c.given != c.shown);
    }
    // With the second argument true, a tab is kept as it is.
    EXPECT_EQ(one_line_text("a\tb", true), "a\tb");
}

TEST(LineText, OneLogEntryIsOneLine)
{
    std::vector<std::string> lines;
    set_log_sink([&](std::string const& line) { lines.push_back(line); });
    Text forged = u"peer text\nintermediateResult : forged\r\x1b[31m";
    // The NUL is pushed separately because it cannot sit inside the u"" literal, which it would
    // end.
    forged.push_back(u'\0');
    forged += u"\u2028end";
    log_line("output: %@", { Value::string(forged) });
    set_log_sink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "output: peer text\\nintermediateResult : forged\\r\\x1B[31m\\x00\\u{2028}end");
}
