#include "FrontendTestSupport.h"

#include "frontend/Preparser.h"

using namespace zentu;
using namespace zentu::test;

namespace {

// A table as "position:value" entries, in position order.
std::string entries(PositionTable const& table, TextView text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!table.has(i))
            continue;
        if (!out.empty())
            out += " ";
        out += std::to_string(i) + ":" + u8(table.value(text, i));
    }
    return out;
}

struct Tables {
    std::string strings, identifiers, white_spaces, terminals;
};

Tables preparse(std::string_view source)
{
    Text text = u16(source);
    Preparser preparser;
    preparser.preparseText(text);
    return { entries(preparser.strings(), text), entries(preparser.identifiers(), text),
        entries(preparser.whiteSpaces(), text), entries(preparser.rangeResults(), text) };
}

}

TEST(Preparser, RecordsTheTokensOfEachTable)
{
    struct Case {
        char const* text;
        char const* strings;
        char const* identifiers;
        char const* white_spaces;
        char const* terminals;
    };
    Case const cases[] = {
        // Shorter patterns claim the inner positions of longer symbols.
        { "$a===$b", "", "1:a 6:b", "", "0:$ 2:=== 3:= 4:= 5:$" },
        // "foreach" wins over "for"; " as " is recorded after its space.
        { "foreach($l as $v)", "", "9:l 15:v", "10:  13: ", "0:foreach 7:( 8:$ 11:as 14:$ 16:)" },
        // Nothing inside a literal is a terminal.
        { "$x='if';", "3:'if'", "1:x", "", "0:$ 2:= 7:;" },
        { "function name(", "", "9:name", "8: ", "0:function 13:(" },
        // The terminal table keeps the program's letter case.
        { "$x=null;", "", "1:x", "", "0:$ 2:= 3:null 7:;" },
        // "else if" wins over "else" and "if".
        { "}else if(", "", "", "5: ", "0:} 1:else if 6:if 8:(" },
        // A terminal inside a name that does not start a prefixed name.
        { "$lift", "", "1:lift", "", "0:$ 2:if" },
        { "$a->b->c", "", "1:a 4:b 7:c", "", "0:$ 2:-> 3:> 5:-> 6:>" },
        { "$$a", "", "2:a", "", "0:$ 1:$" },
        { "class A extends B{", "", "", "5:  7:  15: ", "0:class 8:extends 17:{" },
        { "[]=[...", "", "", "", "0:[]= 1:] 2:= 3:[... 4:. 5:. 6:." },
        { "$a=TRUE!==False", "", "1:a", "", "0:$ 2:= 3:TRUE 7:!== 8:== 9:= 10:False" },
    };
    for (auto const& c : cases) {
        auto tables = preparse(c.text);
        EXPECT_EQ(tables.strings, c.strings) << c.text;
        EXPECT_EQ(tables.identifiers, c.identifiers) << c.text;
        EXPECT_EQ(tables.white_spaces, c.white_spaces) << c.text;
        EXPECT_EQ(tables.terminals, c.terminals) << c.text;
    }
}

TEST(Preparser, StringLiteralsWithEscapedQuotesAndBacktracking)
{
    struct Case {
        char const* text;
        char const* strings;
    };
    Case const cases[] = {
        { R"($x='it\'s';)", R"(3:'it\'s')" },
        // No closing quote after the escaped one: the literal ends at it.
        { R"($x='a\')", R"(3:'a\')" },
        { R"('a' 'b')", "0:'a' 4:'b'" },
        { "''", "0:''" },
        { "'unterminated", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(preparse(c.text).strings, c.strings) << c.text;
}

TEST(Preparser, AnOddNumberOfQuotesHidesTheTerminalsBeforeTheLastQuote)
{
    // The parity look-ahead counts quotes to the end of the text: with one
    // stray quote, everything before it counts as inside a literal.
    auto tables = preparse("$a=1;$b='x;$c=2;");
    EXPECT_EQ(tables.terminals, "10:; 11:$ 13:= 15:;");
}

TEST(Preparser, IdentifierNamesOfAnyLetterCase)
{
    EXPECT_EQ(preparse("$MyName->Other").identifiers, "1:MyName 9:Other");
    // Only the prefix "function " as written moves the name's start.
    EXPECT_EQ(preparse("'FUNCTION x'").identifiers, "1:FUNCTION x");
}
