/*
 * Checks the math library's script functions against a table of arguments and exact expected
 * numbers, calling each by name through the helper below. The expectations pin down several
 * behaviours. Remainders take whole-number operands and the dividend's sign, and a zero divisor
 * gives 0. Some results pass through single precision, and halves round away from zero. Random
 * functions return whole numbers with inclusive bounds.
 */
#include "TestValues.h"
#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/MathLibrary.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

using namespace zentu;
using namespace zentu::test;

namespace {

// Looks the named function up on the library object and calls it with the given arguments; every
// call in this test goes through it.
Value call(Ref<ScriptObject> const& library, char const* name, std::vector<Value> arguments)
{
    return call_library_function(*library, name, std::move(arguments));
}

}

TEST(MathLibrary, ComputesWithThePrecisionOfItsContract)
{
    auto math = make_math_library();
    struct Case {
        char const* name;
        std::vector<Value> arguments;
        double expected;
    };
    // mod drops fractions first, so 7.9 mod 2 gives 1, not 1.9, and -7 mod 3 gives -1. floor of
    // 16777217 gives 16777216 and abs(0.1) equals the single-precision 0.1, while mult keeps full
    // double precision.
    Case const cases[] = {
        { "mod", { n(-7), n(3) }, -1 },
        { "mod", { n(7), n(-3) }, 1 },
        { "mod", { n(7.9), n(2) }, 1 },
        { "mod", { s("9"), s("4") }, 1 },
        { "mod", { n(5), n(0) }, 0 },
        { "pow", { n(2), n(0.5) }, double(std::sqrt(2.0f)) },
        { "pow", { n(2), n(10) }, 1024 },
        { "abs", { n(-2.5) }, 2.5 },
        { "abs", { n(0.1) }, double(0.1f) },
        { "mult", { n(0.1), n(3) }, 0.1 * 3 },
        { "floor", { n(16777217) }, 16777216 },
        { "floor", { n(-0.5) }, -1 },
        { "floor", { n(3.9) }, 3 },
        { "round", { n(2.5) }, 3 },
        { "round", { n(-2.5) }, -3 },
        { "round", { n(2.49) }, 2 },
        { "round_number", { n(2.5) }, 3 },
        { "equals", { s("1"), n(1) }, 0 },
        { "equals", { s("a"), s("a") }, 1 },
        { "equals", { Value::boolean(true), n(1) }, 1 },
        { "random_number", { n(4), n(4) }, 4 },
        { "random_int", { n(1) }, 0 },
        { "random_int", { n(0) }, 0 },
        { "random_int", { n(-5) }, 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(call(math, c.name, c.arguments).as_number(), c.expected) << c.name;
    EXPECT_TRUE(call(math, "random_int", { s("x") }).is_missing());
    EXPECT_EQ(call(math, "floor", { n(1e300) }).as_number(), INFINITY);  // past single precision: no crash

    // 600 draws between 1 and 6 must produce all six whole numbers and nothing else, which shows
    // both bounds are reachable and no fractions appear.
    std::set<double> seen;
    for (int i = 0; i < 600; ++i)
        seen.insert(call(math, "random_number", { n(1), n(6) }).as_number());
    EXPECT_EQ(seen, (std::set<double> { 1, 2, 3, 4, 5, 6 }));
    math->unset();
}
