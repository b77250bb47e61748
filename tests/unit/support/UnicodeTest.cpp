/*
 * Checks append_utf8, decode_utf8, utf8_sequence_length and the conversions between UTF-16 Text
 * and UTF-8. decode_utf8 returns the number of bytes it read at the given offset and writes the
 * code point only on success. A result of zero means the bytes there were refused.
 */
#include "support/Unicode.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zentu;

TEST(Utf8, EncodesEachLengthAndWritesReplacementForWhatUtf8CannotCarry)
{
    struct Case {
        char32_t code_point;
        std::string bytes;
    };
    // U+FFFD in UTF-8, expected for surrogates and for values past U+10FFFF.
    std::string const replacement = "\xef\xbf\xbd";
    // Cases sit on each side of the points where the encoded length changes (0x7f/0x80,
    // 0x7ff/0x800, 0xffff/0x10000), at the top of the range, and on both sides of the surrogate
    // block.
    std::vector<Case> cases {
        { 0x00, std::string(1, '\0') },
        { 0x41, "A" },
        { 0x7f, "\x7f" },
        { 0x80, "\xc2\x80" },
        { 0xe9, "\xc3\xa9" },
        { 0x7ff, "\xdf\xbf" },
        { 0x800, "\xe0\xa0\x80" },
        { 0xd7ff, "\xed\x9f\xbf" },
        { 0xe000, "\xee\x80\x80" },
        { 0xffff, "\xef\xbf\xbf" },
        { 0x10000, "\xf0\x90\x80\x80" },
        { 0x1f600, "\xf0\x9f\x98\x80" },
        { 0x10ffff, "\xf4\x8f\xbf\xbf" },
        { 0xd800, replacement },
        { 0xdfff, replacement },
        { 0x110000, replacement },
        { 0xffffffff, replacement },
    };
    for (auto const& c : cases) {
        // The "<" prefix shows that append_utf8 appends rather than overwrites, and it makes
        // decoding start at offset 1.
        std::string out = "<";
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, "<" + c.bytes) << std::hex << uint32_t(c.code_point);

        // Every sequence written decodes to what was written.
        char32_t decoded = 0;
        EXPECT_EQ(decode_utf8(out, 1, decoded), c.bytes.size()) << std::hex << uint32_t(c.code_point);
        // A replacement decodes to 0xfffd, not to the value that was asked for.
        EXPECT_EQ(decoded, c.bytes == replacement ? char32_t(0xfffd) : c.code_point);
    }
}

TEST(Utf8, DecodesOnlyWellFormedSequences)
{
    struct Case {
        std::string bytes;
        char const* why;
    };
    std::vector<Case> refused {
        { "", "nothing there" },
        { "\x80", "a continuation byte" },
        { "\xbf\x41", "a continuation byte" },
        { "\xc0\x80", "overlong NUL" },
        { "\xc1\xbf", "overlong two bytes" },
        { "\xe0\x9f\xbf", "overlong three bytes" },
        { "\xf0\x8f\xbf\xbf", "overlong four bytes" },
        { "\xed\xa0\x80", "an encoded high surrogate" },
        { "\xed\xbf\xbf", "an encoded low surrogate" },
        { "\xf4\x90\x80\x80", "past U+10FFFF" },
        { "\xf5\x80\x80\x80", "a lead byte that starts nothing" },
        { "\xff", "a lead byte that starts nothing" },
        { "\xe2\x82", "cut short" },
        { "\xf0\x9f\x98", "cut short" },
        { "\xc3\x28", "a second byte that does not continue" },
        { "\xe2\x28\xa1", "a second byte that does not continue" },
    };
    for (auto const& c : refused) {
        // The sentinel shows that a refused decode leaves the output untouched.
        char32_t code_point = 0x1234;
        EXPECT_EQ(decode_utf8(c.bytes, 0, code_point), 0u) << c.why;
        // utf8_sequence_length agrees with decode_utf8, giving zero for every ill-formed sequence.
        EXPECT_EQ(utf8_sequence_length(c.bytes, 0), 0u) << c.why;
        EXPECT_EQ(code_point, 0x1234u) << c.why;
    }

    // Decoding starts where it is asked to and reads no further than the
    // sequence there.
    std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
    std::vector<std::pair<size_t, char32_t>> read;
    // Steps by the returned lengths 1, 2, 3, 4 and 1, so decoding starts at offsets 0, 1, 3, 6 and
    // 10 of the 11 bytes.
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        size_t length = decode_utf8(text, at, c);
        // ASSERT rather than EXPECT, because a zero length would never advance `at` and the loop
        // would not end.
        ASSERT_NE(length, 0u) << at;
        EXPECT_EQ(utf8_sequence_length(text, at), length) << at;
        read.emplace_back(length, c);
        at += length;
    }
    std::vector<std::pair<size_t, char32_t>> expected { { 1, U'a' }, { 2, 0xe9 }, { 3, 0x20ac }, { 4, 0x1f600 }, { 1, U'z' } };
    EXPECT_EQ(read, expected);
}

TEST(Utf8, Utf16TextTakesPairsWholeAndLoneSurrogatesAsReplacement)
{
    struct Case {
        Text text;
        std::string utf8;
    };
    // Each lone or misordered surrogate becomes one replacement of its own, and a valid pair
    // becomes one four-byte sequence.
    std::vector<Case> cases {
        { u"plain é €", "plain \xc3\xa9 \xe2\x82\xac" },
        { u"\U0001F600", "\xf0\x9f\x98\x80" },
        { Text { 0xd83d }, "\xef\xbf\xbd" },                   // a high half at the end
        { Text { 0xde00, 0xd83d }, "\xef\xbf\xbd\xef\xbf\xbd" },  // the halves the wrong way round
        { Text { 0xd83d, u'x' }, "\xef\xbf\xbdx" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(utf16_to_utf8(c.text), c.utf8);
        Text back;
        ASSERT_TRUE(utf8_to_utf16(c.utf8, back));
        // The round trip is compared only where no replacement was written, since a replacement
        // cannot restore the surrogate it stood for.
        if (c.utf8.find("\xef\xbf\xbd") == std::string::npos) {
            EXPECT_EQ(back, c.text);
        }
    }
}
