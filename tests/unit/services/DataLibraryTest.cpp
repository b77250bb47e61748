/*
 * Tests the data object that scripts use for a database. The fixture makes a run from a one-line
 * module, and each test opens main.db through DBConnection::initialize_database in a fresh
 * temporary folder. Each test then calls library functions by name with the interpreter lock held,
 * as scripts do. Results are compared as strings through `json`, which gives JSON text where a
 * value has it and the plain string form otherwise. The tests pin down how rows come back, how
 * values bind to parameters, how typed "_" statements use column types, how a failed open behaves,
 * and how statements share the interpreter lock and the connection across threads.
 */
#include "TestValues.h"
#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"
#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/DBConnection.h"
#include "services/DataLibrary.h"
#include "services/RunSettings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

using namespace zentu;
using namespace zentu::test;

namespace {

// Turns JSON text into script arrays and dictionaries, for argument lists and bound values.
Value script(char const* json) { return make_into_objects(*parse_json_text(json)); }

// Gives JSON text when the value has one, else its string form, so structured results and scalars
// both compare as plain strings.
std::string json(Value const& value)
{
    if (auto text = json_text_of_value(value))
        return *text;
    return utf16_to_utf8(make_into_string(value));
}

// A data object over main.db in a fresh temporary folder, called the way
// scripts call it: with the interpreter lock held.
class DataLibrary : public testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the buffer with the name of the folder it created, so
    // `folder` holds that name afterwards; no database is opened here, so each test chooses where
    // main.db lives.
    void SetUp() override
    {
        std::string folder_template = (std::filesystem::temp_directory_path() / "zentu-data-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(folder_template.data()));
        folder = folder_template;
        ASSERT_TRUE(parser.parse(join_module_texts({ { "test.php", u16("$a = 1;") } })));
        interpretation = make_run(*parser.parse_results(), executor, {});
    }
    // The log sink captures `this`, so it is cleared first; the data object is dropped while the
    // run it was made for still exists, and only then the folder goes.
    void TearDown() override
    {
        set_log_sink({});
        data = {};
        interpretation.reset();
        std::filesystem::remove_all(folder);
    }

    // Opens main.db in `in` and makes the data object; the log lines the
    // opening writes are kept.
    void open(std::filesystem::path const& in)
    {
        // The sink is set before the connection is made so the line a failed open writes lands in
        // `log`; the mutex matters once threads call the library.
        set_log_sink([this](std::string const& line) {
            std::lock_guard guard(log_mutex);
            log.push_back(line);
        });
        data = make_data_object(*interpretation, DBConnection::initialize_database(in, "main.db"));
    }
    void open() { open(folder); }

    // Holds the interpreter lock for the whole call; the concurrency test relies on the library
    // letting it go while a statement waits for the connection.
    Value call(char const* name, std::vector<Value> arguments)
    {
        std::lock_guard guard(interpretation->lock());
        return call_library_function(*data, name, std::move(arguments));
    }
    // Passes the statement alone when no values are given, else the statement and the values, and
    // returns the JSON text of the row.
    std::string row(char const* statement, Value values = Value())
    {
        return json(call("get_row", values.is_missing() ? std::vector<Value> { s(statement) } : std::vector<Value> { s(statement), values }));
    }

    std::filesystem::path folder;
    JSParse parser;
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    // The object under test; it stays empty until open() or a test assigns it.
    Ref<ScriptObject> data;
    std::mutex log_mutex;
    // Lines written since the sink was set, guarded by log_mutex.
    std::vector<std::string> log;
};

}

TEST_F(DataLibrary, RowsHoldSixtyFourBitIntegersSinglePrecisionAndText)
{
    open();
    Value values = call("get_row", { s("SELECT 3000000000 AS big, 0.1 AS tenth, NULL AS empty, '[]' AS marker, 'x' AS twice, 'y' AS twice") });
    ScriptObject* first = script_object_of(values);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_dictionary_value(s("big")).as_number(), 3000000000.0);
    // The double 0.1 is not expected here; the expected value is the float nearest 0.1 widened to
    // double, so reals come back at single precision.
    EXPECT_EQ(first->get_dictionary_value(s("tenth")).as_number(), double(0.1f));
    // A NULL column is still present, and its string form is empty.
    EXPECT_EQ(json(first->get_dictionary_value(s("empty"))), "");
    // Text that reads as a JSON array comes back as an empty script array, not as the string.
    ScriptObject* marker = script_object_of(first->get_dictionary_value(s("marker")));
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->is_array());
    EXPECT_EQ(marker->length(), 0u);
    // Of two columns with one name, the later one wins.
    EXPECT_EQ(json(first->get_dictionary_value(s("twice"))), "y");

    // Text that is not UTF-8 leaves its column out; an empty blob is empty
    // text.
    EXPECT_EQ(row("SELECT CAST(X'C328' AS TEXT) AS broken, X'' AS empty, 'caf\xc3\xa9' AS fine"), R"({"empty":"","fine":"café"})");
    // 1e300 is past what single precision holds, so it reads back as infinity.
    Value huge_row = call("get_row", { s("SELECT 1e300 AS huge") });
    ScriptObject* huge = script_object_of(huge_row);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->get_dictionary_value(s("huge")).as_number(), INFINITY);

    call("execute", { s("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)") });
    // With no row, get_row gives a value printing as NULL and get_rows an empty array.
    EXPECT_EQ(json(call("get_row", { s("SELECT * FROM items") })), "NULL");
    EXPECT_EQ(json(call("get_rows", { s("SELECT * FROM items") })), "[]");
    call("execute", { s("INSERT INTO items (name) VALUES ('a'), ('b')") });
    EXPECT_EQ(json(call("get_rows", { s("SELECT * FROM items ORDER BY id") })), R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])");
    // After a two-row insert, last_insert_id gives the id of the second row.
    EXPECT_EQ(json(call("last_insert_id", {})), "2");
    EXPECT_EQ(json(call("table_columns", { s("items") })), R"(["id","name"])");
    // An unknown table gives no columns instead of failing.
    EXPECT_EQ(json(call("table_columns", { s("nope") })), "[]");
    // None of these calls logs anything.
    EXPECT_TRUE(log.empty());
}

TEST_F(DataLibrary, ValuesBindInOrderAsTextOrSixtyFourBitIntegers)
{
    open();
    auto list = [](std::vector<Value> items) {
        auto array = ScriptObject::make_array();
        for (auto& item : items)
            array->push(item);
        return array.value();
    };
    struct Case {
        Value values;
        char const* bound;
    };
    // Each case binds its values to ?1 and ?2, and quote() shows what was bound: quoted means
    // text, bare means integer, NULL means null or unbound. Numbers are cut toward zero (2.7 gives
    // 2, -2.7 gives -2) and clamped to the 64-bit range. true binds 1 and NaN binds 0. Nested
    // arrays and dictionaries bind NULL. The literal 9007199254740993.0 is already 2^53 as a
    // double, so 9007199254740992 binds. Strings, numbers and missing values in place of a list
    // bind nothing.
    Case const cases[] = {
        { script(R"([27, "x"])"), R"({"a":"27","b":"'x'"})" },
        { list({ n(2.7), n(-2.7) }), R"({"a":"2","b":"-2"})" },
        { list({ Value::boolean(true), n(std::nan("")) }), R"({"a":"1","b":"0"})" },
        { list({ n(1e300), n(-1e300) }), R"({"a":"9223372036854775807","b":"-9223372036854775808"})" },
        { list({ n(3000000000.0), s("3000000000") }), R"({"a":"3000000000","b":"'3000000000'"})" },
        { list({ n(-5000000000.7), n(9007199254740993.0) }), R"({"a":"-5000000000","b":"9007199254740992"})" },
        { script(R"([null, [1, 2]])"), R"({"a":"NULL","b":"NULL"})" },
        { script(R"([{"k": 1}, "y"])"), R"({"a":"NULL","b":"'y'"})" },
        { script(R"({"first": 7, "second": "y"})"), R"({"a":"7","b":"'y'"})" },  // a dictionary binds its values
        { s("[]"), R"({"a":"NULL","b":"NULL"})" },
        { s("7"), R"({"a":"NULL","b":"NULL"})" },
        { n(7), R"({"a":"NULL","b":"NULL"})" },
        { Value(), R"({"a":"NULL","b":"NULL"})" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(row("SELECT quote(?1) AS a, quote(?2) AS b", c.values), c.bound) << json(c.values);

    call("execute", { s("CREATE TABLE items (id INTEGER PRIMARY KEY, v)") });
    // 0.7, 1.7 and so on are cut to whole numbers, so v holds 0 to 5.
    for (int i = 0; i < 6; ++i)
        call("execute", { s("INSERT INTO items (v) VALUES (?)"), list({ n(i + 0.7) }) });
    EXPECT_EQ(row("SELECT group_concat(v) AS v FROM items"), R"({"v":"0,1,2,3,4,5"})");
    EXPECT_EQ(json(call("execute", { s("DEL FROM items WHERE id = ?"), script("[5]") })), "NULL");
    // Only the first of two statements runs.
    EXPECT_EQ(json(call("execute", { s("DELETE FROM items WHERE id = 1; DELETE FROM items WHERE id = 2") })), "NULL");
    // Ids 1 and 5 are gone while 2 stays, which shows that the second DELETE above never ran.
    EXPECT_EQ(row("SELECT group_concat(id) AS ids FROM items"), R"({"ids":"2,3,4,6"})");
    // Likewise get_rows reads only the first SELECT.
    EXPECT_EQ(json(call("get_rows", { s("SELECT 1 AS a; SELECT 2 AS a") })), R"([{"a":1}])");

    // Statements that are not strings run nothing.
    EXPECT_EQ(json(call("execute", { n(1) })), "NULL");
    EXPECT_EQ(json(call("execute", { script(R"({"a": 1})") })), "NULL");
    EXPECT_EQ(json(call("get_rows", { script("[]") })), "[]");
    EXPECT_EQ(json(call("get_row", { Value::null() })), "NULL");
    // "_" with a statement that is not a string answers missing.
    EXPECT_TRUE(call("_", { n(1), script(R"({"a": 1})") }).is_missing());
    EXPECT_EQ(json(call("table_columns", { n(1) })), "[]");
    // A statement that does not prepare gives no rows, not an error.
    EXPECT_EQ(json(call("get_rows", { s("SELECT nonsense FROM") })), "[]");
}

// Whole numbers past 32 bits (file sizes, times in milliseconds) go in
// through a bound parameter, plain or typed, and come back as they were.
TEST_F(DataLibrary, WholeNumbersPastThirtyTwoBitsRoundTrip)
{
    open();
    call("execute", { s("CREATE TABLE files (id INTEGER PRIMARY KEY, size INTEGER, added INTEGER)") });
    // The numbers lie just past or on the edges of the 32-bit range, and up to 2^53, below which a
    // double holds every whole number exactly.
    double const numbers[] = { 5000000000.0, -5000000000.0, 1733000000123.0, -2147483649.0, 2147483648.0, 9007199254740992.0 };
    auto one = [](double number) {
        auto array = ScriptObject::make_array();
        array->push(n(number));
        return array.value();
    };
    for (double number : numbers) {
        SCOPED_TRACE(number);
        call("execute", { s("DELETE FROM files") });
        call("execute", { s("INSERT INTO files (size) VALUES (?)"), one(number) });
        // The typed path takes a dictionary; the number is written as its own JSON text so that it
        // parses back to the same double.
        std::string update = R"({"added": )";
        update += json(n(number));
        update += R"(, "id": 1})";
        call("_", { s("UPDATE files SET added = ? WHERE id = ?"), script(update.c_str()) });
        // Binding the number again and comparing it with the stored value checks that both were
        // bound as the same integer.
        Value row = call("get_row", { s("SELECT size, added, typeof(size) AS kind, size = ? AS same FROM files"), one(number) });
        ScriptObject* fields = script_object_of(row);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->get_dictionary_value(s("size")).as_number(), number);
        EXPECT_EQ(fields->get_dictionary_value(s("added")).as_number(), number);
        // typeof shows that the value was stored as an integer, not a real or text.
        EXPECT_EQ(json(fields->get_dictionary_value(s("kind"))), "integer");
        EXPECT_EQ(fields->get_dictionary_value(s("same")).as_number(), 1.0);
    }
    // Past 2^53 a number is the nearest the language can hold.
    EXPECT_EQ(row("SELECT 9223372036854775807 AS top, -9223372036854775808 AS bottom"), R"({"top":9223372036854775808,"bottom":-9223372036854775808})");
}

TEST_F(DataLibrary, TypedInsertsBindByTheDeclaredTypeOfEachColumn)
{
    open();
    call("execute", { s("CREATE TABLE t (id INTEGER PRIMARY KEY, label TEXT, stamp DateTime, count INTEGER, flag boolean, ratio DOUBLE, whole INT, raw BLOB, extra)") });
    // Keys in script order give the parameter order.
    call("_", { s("INSERT INTO t (label, stamp, count, flag, ratio, whole, raw, extra) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                  script(R"({"label": 1e20, "stamp": "2024-01-31 10:00:00", "count": " 12abc", "flag": true, "ratio": "2.5x", "whole": 2.7, "raw": 7, "extra": 3})") });
    // Binding follows each column's declared type. TEXT gets text, so 1e20 becomes '1e+20'.
    // INTEGER takes a leading number from text (" 12abc" gives 12). boolean gets 1, and DOUBLE
    // takes a leading real ("2.5x" gives 2.5). INT, BLOB and untyped columns get no such
    // conversion: 2.7 is not cut, and 7 and 3 arrive as the text '7' and '3'.
    EXPECT_EQ(row("SELECT quote(label) AS label, quote(stamp) AS stamp, quote(count) AS count, quote(flag) AS flag, quote(ratio) AS ratio, quote(whole) AS whole, quote(raw) AS raw, quote(extra) AS extra FROM t"),
        R"({"label":"'1e+20'","stamp":"'2024-01-31 10:00:00'","count":"12","flag":"1","ratio":"2.5","whole":"2.7","raw":"'7'","extra":"'3'"})");
    // The typed insert also updates last_insert_id.
    EXPECT_EQ(json(call("last_insert_id", {})), "1");

    // Values without a number or text leave their parameter null.
    call("_", { s("INSERT INTO t (label, count, ratio) VALUES (?, ?, ?)"), script(R"({"label": [1], "count": null, "ratio": {"a": 1}})") });
    EXPECT_EQ(row("SELECT quote(label) AS l, quote(count) AS c, quote(ratio) AS r FROM t WHERE id = 2"), R"({"l":"NULL","c":"NULL","r":"NULL"})");

    // An update binds "id" last, wherever the dictionary has it.
    call("_", { s("UPDATE t SET label = ?, count = ? WHERE id = ?"), script(R"({"id": 1, "label": 7, "count": 2.9})") });
    // With id bound last, the WHERE matches row 1. The INTEGER column cuts count 2.9 to 2, and the
    // TEXT column stores label 7 as "7".
    EXPECT_EQ(row("SELECT id, label, count FROM t ORDER BY id LIMIT 1"), R"({"id":1,"label":"7","count":2})");
    // The INTEGER type of id turns the text "2" into 2, so row 2 matches.
    call("_", { s("UPDATE t SET label = ? WHERE id = ?"), script(R"({"label": "by text", "id": "2"})") });
    EXPECT_EQ(row("SELECT label FROM t WHERE id = 2"), R"({"label":"by text"})");

    // A table's types are read once: after it is made again with other
    // types, values still bind by the first ones (2.7 as the integer 2).
    call("execute", { s("CREATE TABLE later (n INTEGER)") });
    // This first typed insert into `later` is what reads and keeps the INTEGER type of its column.
    call("_", { s("INSERT INTO later (n) VALUES (?)"), script(R"({"n": 1})") });
    call("execute", { s("DROP TABLE later") });
    call("execute", { s("CREATE TABLE later (n TEXT)") });
    call("_", { s("INSERT INTO later (n) VALUES (?)"), script(R"({"n": 2.7})") });
    EXPECT_EQ(row("SELECT n FROM later"), R"({"n":"2"})");

    // Statements that do not prepare, and values that are not
    // dictionaries, change nothing and answer nothing.
    EXPECT_TRUE(call("_", { s("INSERT INTO nowhere (a) VALUES (?)"), script(R"({"a": 1})") }).is_missing());
    EXPECT_TRUE(call("_", { s("INSERT"), s("a") }).is_missing());
    // An array still runs the insert but binds no value, which is why `later` ends with two rows
    // and only one n set.
    call("_", { s("INSERT INTO later (n) VALUES (?)"), script("[5]") });
    EXPECT_EQ(row("SELECT count(*) AS rows, count(n) AS values_set FROM later"), R"({"rows":2,"values_set":1})");
}

TEST_F(DataLibrary, GeneratesRandomUpperCaseVersionFourUuids)
{
    open();
    std::string first = json(call("generate_uuid", {}));
    ASSERT_EQ(first.size(), 36u) << first;
    for (size_t i = 0; i < first.size(); ++i) {
        // Hyphens sit at 8, 13, 18 and 23 (8-4-4-4-12 groups); every other place is an upper-case
        // hex digit.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(first[i], '-') << first;
        else
            EXPECT_TRUE(std::isdigit(first[i]) || (first[i] >= 'A' && first[i] <= 'F')) << first;
    }
    // Position 14 holds the version digit.
    EXPECT_EQ(first[14], '4');
    // A second call gives another value, so the UUID is not fixed.
    EXPECT_NE(json(call("generate_uuid", {})), first);
}

// A database that cannot be opened is said once; the run goes on and the
// functions give their answers for failed statements.
TEST_F(DataLibrary, AnUnopenableDatabaseIsLoggedOnceAndEveryStatementFailsQuietly)
{
    struct Case {
        char const* name;
        std::function<std::filesystem::path(std::filesystem::path const&)> prepare;
        std::string reason;
    };
    // Each case makes main.db unopenable in a different way and gives the reason expected at the
    // end of the one log line.
    Case const cases[] = {
        { "random bytes",
            [](std::filesystem::path const& folder) {
                std::ofstream file(folder / "main.db", std::ios::binary);
                // A fixed seed gives the same bytes on every run.
                std::mt19937 random(7);
                for (int i = 0; i < 8192; ++i)
                    file.put(char(random()));
                return folder;
            },
            "file is not a database" },
        { "a folder below a file",
            [](std::filesystem::path const& folder) {
                std::ofstream(folder / "plain") << "x";
                // A folder below a regular file cannot be created, so the open fails before any
                // database file is touched.
                return folder / "plain" / "data";
            },
            "the folder cannot be created (Not a directory)" },
        { "a folder named main.db",
            [](std::filesystem::path const& folder) {
                std::filesystem::create_directory(folder / "main.db");
                return folder;
            },
            "unable to open database file" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is made anew so that no case sees files left by another.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        log.clear();
        auto in = c.prepare(folder);
        open(in);
        // The failed open logs exactly once.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], "database " + (in / "main.db").string() + " cannot be opened : " + c.reason);

        EXPECT_EQ(json(call("execute", { s("CREATE TABLE t (a)") })), "NULL");
        EXPECT_EQ(json(call("get_rows", { s("SELECT 1 AS a") })), "[]");
        EXPECT_EQ(json(call("get_row", { s("SELECT 1 AS a") })), "NULL");
        EXPECT_EQ(json(call("table_columns", { s("t") })), "[]");
        EXPECT_TRUE(call("_", { s("INSERT INTO t (a) VALUES (?)"), script(R"({"a": 1})") }).is_missing());
        EXPECT_TRUE(call("last_insert_id", {}).is_missing());
        // UUIDs need no database, so they are still made.
        EXPECT_EQ(json(call("generate_uuid", {})).size(), 36u);
        // No statement adds to the log after the failed open.
        EXPECT_EQ(log.size(), 1u);
        // Unset before the next case's open replaces `data`.
        data->unset();
    }
}

TEST_F(DataLibrary, FetchFindsDataObjectsByName)
{
    open();
    // The wrap maps the name main to the data object made above.
    auto wrap = make_data_wrap(*interpretation, { { u"main", data } });
    auto fetch = [&](Value name) {
        std::lock_guard guard(interpretation->lock());
        return call_library_function(*wrap, "fetch", { name });
    };
    EXPECT_EQ(script_object_of(fetch(s("main"))), data.get());
    // Unknown names, numbers and missing values all answer missing.
    EXPECT_TRUE(fetch(s("other")).is_missing());
    EXPECT_TRUE(fetch(n(1)).is_missing());
    EXPECT_TRUE(fetch(Value()).is_missing());
}

// While a statement waits for the connection, other script steps go on
// (the interpreter lock is let go), and statements of many threads never
// mix.
TEST_F(DataLibrary, StatementsLetTheInterpreterRunAndNeverInterleave)
{
    auto connection = DBConnection::initialize_database(folder, "main.db");
    data = make_data_object(*interpretation, connection);
    call("execute", { s("CREATE TABLE items (id INTEGER PRIMARY KEY, worker INTEGER, n INTEGER)") });

    // Holding the connection's mutex makes the worker's statement wait inside the library.
    std::unique_lock held(connection->mutex());
    std::atomic<bool> worker_holds_lock { false };
    // call() locks again inside this guard, so the test relies on the interpreter lock letting the
    // same thread take it twice.
    std::thread worker([&] {
        std::lock_guard guard(interpretation->lock());
        worker_holds_lock = true;
        call("get_rows", { s("SELECT count(*) AS c FROM items") });
    });
    std::mutex probe_mutex;
    std::condition_variable probe_changed;
    bool acquired = false;
    // The probe spins until the worker holds the interpreter lock, so it cannot get in first; it
    // can take the lock only if the waiting statement let it go.
    std::thread probe([&] {
        while (!worker_holds_lock)
            std::this_thread::yield();
        std::lock_guard guard(interpretation->lock());
        std::lock_guard probe_guard(probe_mutex);
        acquired = true;
        probe_changed.notify_all();
    });
    {
        std::unique_lock wait(probe_mutex);
        EXPECT_TRUE(probe_changed.wait_for(wait, std::chrono::seconds(10), [&] { return acquired; }))
            << "the interpreter lock stayed taken while the statement waited";
    }
    // Letting go of the connection lets the worker's statement finish, so both threads can be
    // joined.
    held.unlock();
    worker.join();
    probe.join();

    // Four threads each insert 50 rows and count between inserts. Since n stays below 1000, worker
    // * 1000 + n is unique per row, and 200 rows with 200 distinct keys show that no insert was
    // lost or merged.
    constexpr int k_threads = 4;
    constexpr int k_rows = 50;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < k_threads; ++writer) {
        writers.emplace_back([&, writer] {
            for (int i = 0; i < k_rows; ++i) {
                Value values;
                {
                    // The dictionary is made under the interpreter lock, which is let go before
                    // call() takes it again.
                    std::lock_guard guard(interpretation->lock());
                    auto dictionary = ScriptObject::make();
                    dictionary->set_dictionary_value(s("worker"), n(writer));
                    dictionary->set_dictionary_value(s("n"), n(i));
                    values = dictionary.value();
                }
                call("_", { s("INSERT INTO items (worker, n) VALUES (?, ?)"), values });
                call("get_rows", { s("SELECT count(*) AS c FROM items") });
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(row("SELECT count(*) AS c, count(DISTINCT worker * 1000 + n) AS d FROM items"), R"({"c":200,"d":200})");
}
