/*
 * Checks that reg_match finds every match in the subject regardless of case and returns each as a
 * record with position, length and matched text, shown here as JSON; an invalid pattern and no
 * match both give an empty list.
 */
#include "TestValues.h"
#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "services/RegexLibrary.h"

#include <gtest/gtest.h>

using namespace zentu;
using namespace zentu::test;

TEST(RegexLibrary, ListsCaseInsensitiveMatches)
{
    auto regex = make_regex_library();
    auto records = [&](char const* pattern, char const* subject) {
        return json_text(to_json_structure(call_library_function(*regex, "reg_match", { s(pattern), s(subject) }))).value_or("<none>");
    };
    EXPECT_EQ(records("ab", "ABxab"),
        R"([{"position":0,"length_value":2,"value":"AB"},{"position":3,"length_value":2,"value":"ab"}])");
    EXPECT_EQ(records("([", "abc"), "[]");
    EXPECT_EQ(records("z", "abc"), "[]");
    EXPECT_EQ(records("\\d+", "a1b22"), R"([{"position":1,"length_value":1,"value":"1"},{"position":3,"length_value":2,"value":"22"}])");
    regex->unset();
}
