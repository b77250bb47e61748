/*
 * Tests the dates library with time pinned down. The fixture makes UTC the default time zone and
 * en_US the default locale, and replaces the library's clock with m_now, which is 31 January 2024
 * at 10:00 UTC unless a test moves it. Log lines are captured in m_log. Calls go straight to
 * library functions, and `text` gives JSON for script objects and the string form of anything
 * else, so results compare as strings.
 */
#include "TestValues.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/DatesLibrary.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

using namespace zentu;
using namespace zentu::test;

namespace {

constexpr double k_2024_01_31_10h = 1706695200000.0;  // 2024-01-31 10:00:00 UTC

class DatesLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Formats and day names depend on the default zone and locale, so both are fixed before
        // any call.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        // The clock reads m_now on each call, so a test moves time by assigning to it.
        set_dates_library_clock([this] { return m_now; });
        set_log_sink([this](std::string const& line) { m_log.push_back(line); });
    }
    void TearDown() override
    {
        set_dates_library_clock({});
        set_log_sink({});
        library->unset();
    }

    Value call(char const* name, std::vector<Value> arguments)
    {
        return call_library_function(*library, name, std::move(arguments));
    }
    std::string text(Value const& value)
    {
        if (value.is_heap(HeapObject::Type::ScriptObject))
            return json_text(to_json_structure(value)).value_or("<none>");
        return utf16_to_utf8(make_into_string(value));
    }

    Ref<ScriptObject> library = make_dates_library();
    double m_now { k_2024_01_31_10h };
    std::vector<std::string> m_log;
};

}

TEST_F(DatesLibrary, FormatsTodayMovedByOffsets)
{
    EXPECT_EQ(text(call("get_date", { s("default") })), "2024-01-31");
    // The first call logs its arguments and the format it was given.
    EXPECT_EQ(m_log, (std::vector<std::string> { R"(log values: [["default"]])", "input format : default" }));
    // Offsets are years, months and days in that order. One month from 31 January is 31 February,
    // which rolls over to 2 March in the leap year 2024.
    EXPECT_EQ(text(call("get_date", { s("default"), n(0), n(1), n(0) })), "2024-03-02");  // 31 February rolls over
    EXPECT_EQ(text(call("get_date", { s("yyyy/MM/dd"), n(-1) })), "2023/01/31");
    m_now = 1709287200000.0;  // 2024-03-01 10:00 UTC
    EXPECT_EQ(text(call("get_date", { s("default"), n(0), n(0), n(-1) })), "2024-02-29");
    // get_current_date gives the year and month as numbers.
    EXPECT_EQ(text(call("get_current_date", {})), R"({"year":2024,"month":3})");
}

TEST_F(DatesLibrary, CountsDaysAndSecondsBetweenDates)
{
    // A day and a half before now.
    Value earlier = s("2024-01-29 22:00:00 +0000");
    // 36 hours counts as 1 day, so only whole days are counted.
    EXPECT_EQ(text(call("diff_from_now", { earlier })), "1");
    // With a second date and a third argument of 1 the answer is in seconds: 36 hours is 129600.
    EXPECT_EQ(text(call("diff_from_now", { earlier, s("2024-01-31 10:00:00 +0000"), n(1) })), "129600");
    // 10:00 at +0100 is 09:00 UTC, an hour before the second date, so the answer is 3600.
    EXPECT_EQ(text(call("diff_from_now", { s("2024-01-31 10:00:00 +0100"), s("2024-01-31 10:00:00 +0000"), n(1) })), "3600");
    // Text that does not parse, or no arguments at all, answers 0.
    EXPECT_EQ(text(call("diff_from_now", { s("yesterday") })), "0");
    EXPECT_EQ(text(call("diff_from_now", {})), "0");
}

TEST_F(DatesLibrary, GivesMonthFacts)
{
    EXPECT_EQ(text(call("month_days", { n(2024), n(2) })), R"({"start_date":"2024-02-01","number_of_days":29,"day":"Thursday"})");
    // An out-of-range year and month fall back to the current month, January 2024, and start_date
    // is then today rather than the first of the month.
    EXPECT_EQ(text(call("month_days", { n(-1), n(-1) })), R"({"start_date":"2024-01-31","number_of_days":31,"day":"Wednesday"})");
}

TEST_F(DatesLibrary, BuildsMonthGridsFromMondayToSunday)
{
    Value april = call("get_month", { n(2024), n(4) });
    auto* grid = &april.as_object();
    // day counts Monday as 0. April 2024 starts on a Monday, yet the first row is still a whole
    // week of March (25 to 31), and only the days of April carry currentMonth.
    EXPECT_EQ(text(grid->get_dictionary_value(s("interval"))), R"({"from":25,"to":6})");
    Value month_days = grid->get_dictionary_value(s("monthDays"));
    auto weeks = month_days.as_object().elements();
    // Six rows: one week of March, then five rows with April days, the last one running on to 5
    // May.
    ASSERT_EQ(weeks.size(), 6u);
    EXPECT_EQ(text(weeks.front()),
        R"([{"date":25,"day":0},{"date":26,"day":1},{"date":27,"day":2},{"date":28,"day":3},{"date":29,"day":4},{"date":30,"day":5},{"date":31,"day":6}])");
    EXPECT_EQ(text(weeks[1]).rfind(R"([{"date":1,"day":0,"currentMonth":1},)", 0), 0u);
    EXPECT_EQ(text(weeks.back()),
        R"([{"date":29,"day":0,"currentMonth":1},{"date":30,"day":1,"currentMonth":1},{"date":1,"day":2},{"date":2,"day":3},{"date":3,"day":4},{"date":4,"day":5},{"date":5,"day":6}])");
    for (auto const& key : { "setYear", "setMonth", "lastMonth", "lastMonthYear", "nextMonth", "nextMonthYear" })
        EXPECT_FALSE(grid->get_dictionary_value(s(key)).is_undefined()) << key;
    EXPECT_EQ(text(grid->get_dictionary_value(s("lastMonth"))), "3");
    EXPECT_EQ(text(grid->get_dictionary_value(s("nextMonth"))), "5");

    Value january_grid = call("get_month", { n(2024), n(1) });
    auto* january = &january_grid.as_object();
    // Before January comes December of the year before; after December comes January of the next
    // year.
    EXPECT_EQ(text(january->get_dictionary_value(s("lastMonth"))), "12");
    EXPECT_EQ(text(january->get_dictionary_value(s("lastMonthYear"))), "2023");
    Value december_grid = call("get_month", { n(2024), n(12) });
    auto* december = &december_grid.as_object();
    EXPECT_EQ(text(december->get_dictionary_value(s("nextMonth"))), "1");
    EXPECT_EQ(text(december->get_dictionary_value(s("nextMonthYear"))), "2025");
    // December 2024 starts on a Sunday: the grid opens with 25 to 30 November.
    EXPECT_EQ(text(december->get_dictionary_value(s("interval"))), R"({"from":25,"to":6})");
}
