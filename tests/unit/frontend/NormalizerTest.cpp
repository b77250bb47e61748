/*
 * Tests the step that turns module texts into one program text: preprocess must drop comments and
 * all white space the language does not need while keeping string contents, and must map each kept
 * unit back to its source offset. The loader tests check that modules are joined in a fixed order
 * with no separator, that missing or non-UTF-8 modules add nothing, and that program offsets
 * locate back to a file, line and column. The last test runs JSParse::start with XDG_DATA_HOME
 * pointed at a temporary folder and restores the variable afterwards.
 */
#include "FrontendTestSupport.h"

#include "frontend/ModuleLoader.h"
#include "frontend/Normalizer.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace zentu;
using namespace zentu::test;

TEST(Normalizer, KeepsOnlyTheSpacesTheLanguageNeeds)
{
    struct Case {
        char const* source;
        char const* normalised;
    };
    // A '#' in the source comes out as a space, the same unit that a needed line break ends up as;
    // inside quotes, tabs are dropped but runs of spaces are kept.
    Case const cases[] = {
        { "class  Foo\n\textends Bar {", "class Foo extends Bar{" },
        { "return\n$x;", "return $x;" },
        { "return;", "return;" },
        { "$s = 'a  b';", "$s='a  b';" },
        { "$s = 'a\tb';", "$s='ab';" },
        { "$c = '#ff0000';", "$c=' ff0000';" },
        { "/* a */x/* b\n c */y", "xy" },
        { "// note", "//note" },
        { "<?php\n$a = 1;", "<?php$a=1;" },
        { "<? $a = 1; ?>", "$a=1;" },
        { "<?\n$a;", "$a;" },
        { "if ($a) {\n} else if ($b) {}", "if($a){}else if($b){}" },
        { "} else\n  if (", "}elseif(" },  // one white-space character only
        { "foreach ($list as $v) {}", "foreach($list as $v){}" },
        { "$x = renew  $y;", "$x=renew $y;" },  // keywords are not matched at word boundaries
        { "async   function  go() {}", "async function go(){}" },
        { "public\nfunction f() { delete  $a->b; }", "public function f(){delete $a->b;}" },
        { "$a = new  Thing();", "$a=new Thing();" },
        { "$a = 'it''s';", "$a='it''s';" },
        { "/* unterminated comment", "/*unterminatedcomment" },
        // Removing a comment can join a "/" and a "*" into a new comment
        // opener; the later "!/*...*/!s" substitution removes that one.
        { "!//*x*/*y*/!s", "" },
        { "", "" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(u8(preprocess(u16(c.source)).text), c.normalised) << "source: " << c.source;
        // Asking for the offset map with true must not change the text; the next test shows that
        // it fills origin.
        EXPECT_EQ(preprocess(u16(c.source), true).text, preprocess(u16(c.source)).text) << "source: " << c.source;
    }
}

TEST(Normalizer, MapsEveryNormalisedUnitBackToItsSourceOffset)
{
    Text source = u16("$x = 1;\n/* c */\n  return\n $y;");
    auto normalised = preprocess(source, true);
    ASSERT_EQ(u8(normalised.text), "$x=1;return $y;");
    // The map holds exactly one source offset per normalised unit.
    ASSERT_EQ(normalised.origin.size(), normalised.text.size());
    for (size_t i = 0; i < normalised.text.size(); ++i) {
        char16_t c = normalised.text[i];
        // A kept character maps to itself; the space after "return" comes
        // from the '#' that replaced the line break, at "return"'s start.
        if (c != u' ') {
            EXPECT_EQ(source[normalised.origin[i]], c) << "at " << i;
        }
    }
    // Index 5 is the 'r' of "return", right after the five units of "$x=1;".
    EXPECT_EQ(normalised.origin[5], source.find(u"return"));
}

TEST(ModuleLoader, JoinsModulesInOrderWithNothingBetweenAndSkipsMissingOnes)
{
    // The process id keeps concurrent runs apart, and removing the folder first clears anything an
    // earlier run left behind.
    auto folder = std::filesystem::temp_directory_path() / ("zentu-modules-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "trevane2" / "classes");
    auto const& names = application_module_names();
    // The module list is fixed: these checks pin its length and a few positions the later
    // expectations rely on.
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names.front(), "trevane2/preg_split");
    EXPECT_EQ(names[12], "trevane2/classes/generating");
    EXPECT_EQ(names[13], "trevane2/classes/remote");
    EXPECT_EQ(names.back(), "app");
    std::string expected;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "search")
            continue;  // missing: contributes no text
        // Each module becomes "$m<i>='a b'" with no trailing space, because nothing follows its
        // line break.
        std::ofstream(folder / (names[i] + ".php")) << "$m" << i << " = 'a b'\n";
        expected += "$m" + std::to_string(i) + "='a b'";
    }
    // A module that is not UTF-8 contributes no text either.
    std::ofstream(folder / "main.php", std::ios::trunc) << "\xff\xfe bad";
    // main.php is index 15, so its text is taken out of the expectation; "search" is index 14,
    // which is why modules 14 and 15 are not loaded.
    expected.erase(expected.find("$m15"), std::string("$m15='a b'").size());

    auto program = load_application_modules(folder);
    EXPECT_EQ(u8(program.text), expected);
    EXPECT_FALSE(program.modules[14].loaded);
    EXPECT_FALSE(program.modules[15].loaded);
    EXPECT_TRUE(program.modules[16].loaded);
    std::filesystem::remove_all(folder);
}

TEST(ModuleLoader, LocatesProgramPositionsInTheSourceModules)
{
    auto program = join_module_texts({ { "one.php", u16("$a = 1;\n") }, { "two.php", u16("/* x */\n$b =\n  2;\n") } });
    ASSERT_EQ(u8(program.text), "$a=1;$b=2;");
    auto location = program.locate(9);  // the ';' after 2
    ASSERT_TRUE(location);
    EXPECT_EQ(location->path, "two.php");
    EXPECT_EQ(location->line, 3u);
    EXPECT_EQ(location->column, 4u);
    EXPECT_EQ(program.source_line(*location), "  2;");
    // The offset one past the text still locates, marked at_end, in the last module.
    auto end = program.locate(program.text.size());
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->at_end);
    EXPECT_EQ(end->path, "two.php");
}

TEST(ModuleLoader, AModuleEndingMidWordRunsIntoTheNextOne)
{
    JSParse parser;
    // Nothing is put between modules, so "$ab" and "c" form the single identifier abc.
    ASSERT_TRUE(parser.parse(join_module_texts({ { "one.php", u16("$ab") }, { "two.php", u16("c = 1;") } })));
    EXPECT_EQ(u8(*parser.mainString()), "$abc=1;");
    auto* tree = parser.parse_results();
    EXPECT_EQ(text_of(*tree, find_node(*tree, "Identifier")), "abc");
}

TEST(JSParse, StartLoadsTheApplicationModulesAndMakesTheParsedFolder)
{
    auto root = std::filesystem::temp_directory_path() / ("zentu-start-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "resources");
    std::ofstream(root / "resources" / "main.php") << "$greeting = 'hello';\n";
    std::ofstream(root / "resources" / "app.php") << "$n = 1;\n";
    // The old value is saved so that it can be restored, or the variable removed if it was unset,
    // once start has created data/zentu/parsed beneath the redirected folder.
    char const* previous = std::getenv("XDG_DATA_HOME");
    std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

    JSParse parser;
    parser.start(root / "resources");
    EXPECT_TRUE(std::filesystem::is_directory(root / "data" / "zentu" / "parsed"));
    ASSERT_TRUE(parser.parse_results());
    EXPECT_EQ(u8(*parser.mainString()), "$greeting='hello';$n=1;");

    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root);
}
