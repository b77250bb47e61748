#include "FrontendTestSupport.h"

#include <random>

using namespace zentu;
using namespace zentu::test;

namespace {

// Fragments that the grammar cares about, so that random programs get deep
// into the rules instead of failing at their first character.
constexpr char const* k_fragments[] = {
    "$a", "$b", "->c", "->d(", "(", ")", "[", "]", "{", "}", ";", ",", "=", "==", "===", "!=", "!==", "<", ">",
    "<=", ">=", "+", "-", "*", "/", "%", ".", "+=", "-=", ".=", "++", "--", "[]=", "=>", "&&", "||", "!", "'x y'",
    "''", "'it\\'s'", "'", "1", "42", "true", "false", "NULL", "null", "new ", "new thing(", "function(", "function f(",
    "async ", "await ", "return ", "if(", "else{", "else if(", "while(", "foreach(", " as ", "for(", "class k{", "class ",
    " extends ", "public ", "private ", "protected ", "delete ", "[...", "/*", "*/", " ", "\n", "\t", "#", "\xc3\xa9",
};

}

// Any text gets an answer: a tree or a diagnostic, never a crash or a hang.
TEST(ParserRobustness, RandomProgramsParseOrFailCleanly)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> pick(0, std::size(k_fragments) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        for (int i = length(random); i > 0; --i)
            source += k_fragments[pick(random)];
        auto parser = parse_module(source);
        if (parser->parse_results()) {
            ++parsed;
            // The dump walks every node: a malformed tree would show here.
            EXPECT_FALSE(parser->parse_results()->to_json().empty());
        } else {
            EXPECT_FALSE(parser->diagnostic().empty()) << source;
        }
    }
    // Some of them are programs: the test reaches past the first rule.
    EXPECT_GT(parsed, 0);
}

// Real programs with a piece cut out or doubled anywhere.
TEST(ParserRobustness, DamagedProgramsParseOrFailCleanly)
{
    std::string const program =
        "class point extends base{public $x=1;private $y='a b';"
        "public function move($dx,$dy){$this->x+=$dx;$this->y.=$dy;return $this;}}"
        "$p=new point();$q=$p->move(1,'x')->move(2,'y');"
        "foreach($list as $k=>$v){if($v==$k){$out[]=$v;}else if($v>3){$n++;}else{$n--;}}"
        "while($i<10){$i=$i+1;}$f=function($a){return $a*2;};$r=$f(3);";
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        std::string damaged = program;
        std::uniform_int_distribution<size_t> position(0, damaged.size() - 1);
        size_t at = position(random);
        size_t span = std::min<size_t>(1 + random() % 12, damaged.size() - at);
        if (round % 2)
            damaged.erase(at, span);
        else
            damaged.insert(at, damaged.substr(at, span));
        auto parser = parse_module(damaged);
        if (!parser->parse_results()) {
            EXPECT_NE(parser->diagnostic().find("error:"), std::string::npos) << damaged;
        }
    }
}
