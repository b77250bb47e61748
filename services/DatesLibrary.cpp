/*
 * Builds the script's date library on ICU, with every notion of "now" read through one replaceable
 * clock so that tests can fix today. `month_facts` gives the first day, length and weekday of any
 * month. `month_grid` calls it twice, once for the requested month and once for the month before,
 * to lay out Monday-first weeks padded with neighbouring days. The other functions read today's
 * date, format an offset date, or measure the time from a fixed-form date. `make_dates_library`
 * registers all five functions under their script names.
 */
#include "services/DatesLibrary.h"

#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

// Guards `g_clock`, which `now` reads and `set_dates_library_clock` replaces; both may run on
// different threads.
std::mutex g_clock_mutex;
std::function<double()> g_clock;

// The test clock's value while one is set, else ICU's current time, both in milliseconds since
// 1970.
UDate now()
{
    std::lock_guard lock(g_clock_mutex);
    return g_clock ? g_clock() : icu::Calendar::getNow();
}

Value text_value(icu::UnicodeString const& text)
{
    return Value::string(Text(reinterpret_cast<char16_t const*>(text.getBuffer()), size_t(text.length())));
}

icu::UnicodeString icu_text(Text const& text)
{
    return icu::UnicodeString(reinterpret_cast<UChar const*>(text.data()), int32_t(text.size()));
}

// Null when ICU cannot make a calendar; every caller then returns an empty or zeroed result.
std::unique_ptr<icu::Calendar> current_calendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

// Empty text when the pattern or locale cannot be used.
icu::UnicodeString format_date(UDate date, char16_t const* pattern, icu::Locale const& locale = icu::Locale::getDefault())
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), locale, status);
    icu::UnicodeString text;
    if (U_SUCCESS(status))
        format.format(date, text);
    return text;
}

Value entry_map(std::initializer_list<std::pair<char16_t const*, Value>> entries)
{
    Ref<HostMap> map = HostMap::make();
    for (auto const& [key, value] : entries)
        map->entries().set(Value::string(Text(key)), value);
    return map.value();
}

// The facts of one month: its first day as "yyyy-MM-dd" (today with the
// -1 pair), its number of days, and the weekday name of that day.
struct MonthFacts {
    icu::UnicodeString start_date;
    int32_t number_of_days { 0 };
    icu::UnicodeString weekday;
};

// A year and month both -1 set the calendar to now, so `start_date` is today and not the first of
// the month. Any other pair is truncated and held to ±1e6, and a non-finite value becomes 0. ICU
// months count from 0, so month 13 of 2023 is set as (2023, 12, 1) and, in the calendar's default
// lenient mode, lands on January 2024.
MonthFacts month_facts(double year, double month, icu::Locale const& locale)
{
    MonthFacts facts;
    auto calendar = current_calendar();
    if (!calendar)
        return facts;
    UErrorCode status = U_ZERO_ERROR;
    if (year == -1 && month == -1) {
        calendar->setTime(now(), status);
    } else {
        calendar->clear();
        auto clamp = [](double v) { return std::isfinite(v) ? int32_t(std::fmax(-1e6, std::fmin(1e6, std::trunc(v)))) : 0; };
        calendar->set(clamp(year), clamp(month) - 1, 1);
    }
    UDate date = calendar->getTime(status);
    facts.number_of_days = calendar->getActualMaximum(UCAL_DATE, status);
    // The POSIX locale keeps the digits and separators fixed, so `year_and_month` can read them
    // back.
    facts.start_date = format_date(date, u"yyyy-MM-dd", icu::Locale("en_US_POSIX"));
    facts.weekday = format_date(date, u"EEEE", locale);
    return facts;
}

// Monday is 0 and Sunday is 6. An unknown name, such as the empty weekday left by a calendar
// failure, counts as Monday.
int day_numeric_value(icu::UnicodeString const& name)
{
    static char16_t const* const names[] = { u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday" };
    for (int i = 0; i < 7; ++i) {
        if (name == icu::UnicodeString(names[i]))
            return i;
    }
    return 0;
}

// "yyyy-MM-dd" -> year and month.
std::pair<int, int> year_and_month(icu::UnicodeString const& text)
{
    std::string utf8;
    text.toUTF8String(utf8);
    int year = 0, month = 0;
    // Fields that do not parse stay 0.
    std::sscanf(utf8.c_str(), "%d-%d", &year, &month);
    return { year, month };
}

Value month_grid(double year, double month)
{
    // Weekday names for the grid are English: the lookup below knows those.
    icu::Locale english("en_US");
    MonthFacts requested = month_facts(year, month, english);
    // Reads the normalized year and month back, so a month such as 13 arrives here as January of
    // the following year.
    auto [set_year, set_month] = year_and_month(requested.start_date);
    int last_month = set_month - 1, last_month_year = set_year;
    if (last_month == 0) {
        last_month = 12;
        last_month_year = set_year - 1;
    }
    int next_month = set_month + 1, next_month_year = set_year;
    if (next_month == 13) {
        next_month = 1;
        next_month_year = set_year + 1;
    }
    MonthFacts previous = month_facts(last_month_year, last_month, english);
    // The weekday of the previous month's first day, from which that month's last weekday follows.
    int first_weekday = day_numeric_value(previous.weekday);
    // Guards against the zero length that `month_facts` leaves after a calendar failure.
    int last_day = previous.number_of_days <= 1 ? 1 : previous.number_of_days;
    int last_weekday = (first_weekday + last_day - 1) % 7;
    // Worked example: a 31-day previous month starting on Wednesday (2) ends on (2 + 31 - 1) % 7 =
    // 4, a Friday. `from` is then 27, and days 27 to 31 fill Monday to Friday. When that month
    // ends on a Sunday, the first row is a whole week of its days.
    int from = last_day - last_weekday;

    std::vector<Value> weeks, week;
    int counter = 0;
    // Resets `counter`, so each row's "day" runs from 0 (Monday) to 6.
    auto close_week = [&] {
        weeks.push_back(HostList::make(std::move(week)));
        week.clear();
        counter = 0;
    };
    for (int d = from; d <= last_day; ++d) {
        week.push_back(entry_map({ { u"date", Value::integer(d) }, { u"day", Value::integer(counter) } }));
        ++counter;
        if (counter == 7)
            close_week();
    }
    for (int d = 1; d <= requested.number_of_days; ++d) {
        // Only the requested month's days carry "currentMonth".
        week.push_back(entry_map({ { u"date", Value::integer(d) }, { u"day", Value::integer(counter) }, { u"currentMonth", Value::integer(1) } }));
        ++counter;
        if (counter == 7)
            close_week();
    }
    int to = 1;
    // Pads the last row to seven entries with the next month's days. If the month ended on a
    // Sunday, `counter` is 0 here and a full row is added. `to` ends one past the last padding
    // date: padding 1 to 3 leaves it at 4.
    while (counter <= 6) {
        week.push_back(entry_map({ { u"date", Value::integer(to) }, { u"day", Value::integer(counter) } }));
        ++to;
        ++counter;
    }
    // The final row is always pushed, including one padded by the loop above.
    weeks.push_back(HostList::make(std::move(week)));

    Value interval = entry_map({ { u"from", Value::integer(from) }, { u"to", Value::integer(to) } });
    return make_into_objects(entry_map({
        { u"interval", interval },
        { u"monthDays", HostList::make(std::move(weeks)) },
        { u"setYear", Value::integer(set_year) },
        { u"setMonth", Value::integer(set_month) },
        { u"lastMonth", Value::integer(last_month) },
        { u"lastMonthYear", Value::integer(last_month_year) },
        { u"nextMonth", Value::integer(next_month) },
        { u"nextMonthYear", Value::integer(next_month_year) },
    }));
}

Value get_current_date(Arguments const&)
{
    auto calendar = current_calendar();
    if (!calendar)
        return Value();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(now(), status);
    return make_into_objects(entry_map({
        { u"year", Value::integer(calendar->get(UCAL_YEAR, status)) },
        { u"month", Value::integer(calendar->get(UCAL_MONTH, status) + 1) },
    }));
}

Value get_date(Value const& parameter_values, Arguments const& arguments)
{
    log_line("log values: %@", { parameter_values });
    Value format = resolved_argument(arguments, 0);
    // A missing offset counts as 0.
    auto offset = [&](size_t index) { return index < arguments.size() ? integer_form(arguments[index]) : 0; };
    auto calendar = current_calendar();
    if (!calendar)
        return Value();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(now(), status);
    // Offsets far past any calendar are held to a million years either way.
    auto moved = [](int32_t field, int32_t offset) {
        // The sum is taken in 64 bits, so no offset can overflow before it is clamped.
        return int32_t(std::clamp<int64_t>(int64_t(field) + offset, -12000000, 12000000));
    };
    int32_t year = moved(calendar->get(UCAL_YEAR, status), offset(1));
    int32_t month = moved(calendar->get(UCAL_MONTH, status), offset(2));
    int32_t day = moved(calendar->get(UCAL_DATE, status), offset(3));
    icu::GregorianCalendar gregorian(status);
    gregorian.clear();
    // Lenient mode normalizes the fields. For example, month 11 (December) plus an offset of 2
    // becomes February of the next year, and day 0 becomes the previous month's last day.
    gregorian.setLenient(true);
    gregorian.set(year, month, day);  // out-of-range fields roll over
    UDate date = gregorian.getTime(status);
    log_line("input format : %@", { format });
    Text pattern = make_into_string(format);
    if (pattern == u"default")
        pattern = u"yyyy-MM-dd";
    UErrorCode format_status = U_ZERO_ERROR;
    // Uses the default locale. A bad pattern gives "" instead of a date.
    icu::SimpleDateFormat formatter(icu_text(pattern), format_status);
    if (U_FAILURE(format_status))
        return Value::string(Text());
    icu::UnicodeString text;
    formatter.format(date, text);
    return text_value(text);
}

// A date in the fixed date-time text form "yyyy-MM-dd HH:mm:ss Z".
bool parse_fixed_date(Value const& value, UDate& date)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss Z"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return false;
    // Strict matching. Success needs some text consumed and no error position, but text left over
    // after the match is not checked.
    format.setLenient(false);
    icu::ParsePosition position(0);
    icu::UnicodeString text = icu_text(string_form(value));
    date = format.parse(text, position);
    return position.getIndex() > 0 && position.getErrorIndex() < 0;
}

Value diff_from_now(Arguments const& arguments)
{
    // Without a second argument, the difference is measured up to now.
    UDate first = 0, second = now();
    // NOTE: a text that is not a date gives no difference at all (0).
    if (!parse_fixed_date(argument(arguments, 0), first))
        return Value::number(0);
    if (arguments.size() >= 2 && !parse_fixed_date(arguments[1], second))
        return Value::number(0);
    double seconds = (second - first) / 1000.0;
    // Any third argument, whatever its value, selects unrounded seconds.
    if (arguments.size() >= 3)
        return Value::number(seconds);
    // The factor is 1/86400. Truncation goes toward zero, so 129,600 seconds (1.5 days) gives 1
    // and -1.5 days gives -1. The result is then held to the 32-bit range.
    double days = std::trunc(seconds * 0.000011574074074074073);
    return Value::integer(int64_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, days))));
}

Value month_days(Arguments const& arguments)
{
    // Weekday names here follow the default locale, unlike the English names the grid uses.
    MonthFacts facts = month_facts(number_form(argument(arguments, 0)), number_form(argument(arguments, 1)), icu::Locale::getDefault());
    return make_into_objects(entry_map({
        { u"start_date", text_value(facts.start_date) },
        { u"number_of_days", Value::integer(facts.number_of_days) },
        { u"day", text_value(facts.weekday) },
    }));
}

}

void set_dates_library_clock(std::function<double()> clock)
{
    std::lock_guard lock(g_clock_mutex);
    // An empty function makes `now` fall back to ICU's clock.
    g_clock = std::move(clock);
}

Ref<ScriptObject> make_dates_library()
{
    auto library = ScriptObject::make();
    register_native_functions(*library, {
        { u"get_current_date", arguments_body(get_current_date) },
        { u"get_month", arguments_body([](Arguments const& a) { return month_grid(number_form(argument(a, 0)), number_form(argument(a, 1))); }) },
        { u"get_date", [](Value const& parameter_values, ScriptFunction&) { return get_date(parameter_values, call_arguments(parameter_values)); } },
        { u"diff_from_now", arguments_body(diff_from_now) },
        { u"month_days", arguments_body(month_days) },
    });
    return library;
}

}
