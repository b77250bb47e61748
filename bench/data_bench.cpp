// The data object against the sqlite3 program doing the same statements on
// the same kind of file (a main.db in a temporary folder on disk):
//
//   typed_insert   DROP and CREATE the table, BEGIN, 10,000 inserts, COMMIT;
//                  ours through "_" with a dictionary per row, sqlite3 with
//                  the same INSERT statements, values written out
//   get_rows       the 10,000 rows read back with one SELECT; ours as script
//                  dictionaries, sqlite3 printing them to /dev/null
//   sqlite3_start  sqlite3 opening the file and running SELECT 1, the fixed
//                  cost inside each sqlite3 figure
//
//   data_bench [benchmark flags]

#include "frontend/JSParse.h"
#include "frontend/ModuleLoader.h"
#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "services/DBConnection.h"
#include "services/DataLibrary.h"
#include "services/RunSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace zentu;

// The one row count behind both sides: the dictionaries handed to "_" and the INSERT lines of the
// sqlite3 script, so each side inserts the same 10,000 rows.
constexpr int k_rows = 10000;
constexpr char const* k_create = "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, size INTEGER, price DOUBLE, added DATETIME)";
// Names four columns and leaves id out, so INTEGER PRIMARY KEY numbers the rows; the same text is
// used for every "_" call.
constexpr char const* k_insert = "INSERT INTO items (name, size, price, added) VALUES (?, ?, ?, ?)";
constexpr char const* k_select = "SELECT id, name, size, price, added FROM items";

std::string name_of(int i) { return "item " + std::to_string(i); }
// Shared with the sqlite3 script, so both sides hold identical values; for i = 1234, size is 8638
// % 1000 = 638 and price is "34.5".
int size_of(int i) { return i * 7 % 1000; }
// Returned as text so it can be written unquoted both as a JSON number and as a SQL literal.
std::string price_of(int i) { return std::to_string(i % 100) + ".5"; }
constexpr char const* k_added = "2024-01-31 10:00:00";

// A folder in the temporary directory, removed at exit.
struct Scratch {
    std::filesystem::path folder;
    Scratch()
    {
        std::string folder_template = (std::filesystem::temp_directory_path() / "zentu-data-bench-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, which is why the template sits in a writable
        // std::string; on failure folder stays empty and the destructor removes nothing.
        if (::mkdtemp(folder_template.data()))
            folder = folder_template;
    }
    ~Scratch()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

Scratch& scratch()
{
    // Made on first use and destroyed at exit, after every benchmark has run; each benchmark keeps
    // its own subfolder of it.
    static Scratch instance;
    return instance;
}

// A run's interpreter with the data object over main.db in its own folder.
struct DataRun {
    JSParse parser;
    Executor executor;
    std::unique_ptr<Interpretation> interpretation;
    Ref<ScriptObject> data;

    explicit DataRun(std::filesystem::path const& folder)
    {
        std::filesystem::create_directories(folder);
        // Starts each run from an empty database, which get_rows_zentu relies on when it creates
        // the table without dropping it first.
        std::filesystem::remove(folder / "main.db");
        // A one-line program gives make_run something to build the interpretation from; the data
        // object needs that interpretation.
        parser.parse(join_module_texts({ { "bench.php", u"$a = 1;" } }));
        interpretation = make_run(*parser.parse_results(), executor, {});
        data = make_data_object(*interpretation, DBConnection::initialize_database(folder, "main.db"));
    }
    ~DataRun()
    {
        // Drops the data object while the interpretation it was made from still exists.
        data = {};
        interpretation.reset();
    }
    Value call(char const* name, std::vector<Value> arguments)
    {
        // The interpretation's lock is held across both the lookup and the native call.
        std::lock_guard guard(interpretation->lock());
        Value function = data->get_dictionary_value(Value::string_from_utf8(name), false, false);
        return call_native(function.as_function(), std::move(arguments));
    }
    // The statement's result is discarded.
    void execute(char const* statement) { call("execute", { Value::string_from_utf8(statement) }); }
};

// The rows as the dictionaries a script would pass to "_".
Value row_dictionaries()
{
    std::string json = "[";
    // A comma goes before every element but the first; for i = 3 the element is {"name":"item
    // 3","size":21,"price":3.5,"added":...}.
    for (int i = 0; i < k_rows; ++i) {
        if (i)
            json += ',';
        json += "{\"name\":\"" + name_of(i) + "\",\"size\":" + std::to_string(size_of(i)) + ",\"price\":" + price_of(i)
            + ",\"added\":\"" + k_added + "\"}";
    }
    // Built once per benchmark, outside the timed loop.
    return make_into_objects(*parse_json_text(json + "]"));
}

// The same work as sqlite3 statements, in a file.
std::filesystem::path insert_script()
{
    auto path = scratch().folder / "insert.sql";
    std::ofstream out(path);
    // The leading DROP lets every iteration replay the whole script on the file the previous
    // iteration left.
    out << "DROP TABLE IF EXISTS items;\n" << k_create << ";\nBEGIN;\n";
    for (int i = 0; i < k_rows; ++i)
        out << "INSERT INTO items (name, size, price, added) VALUES ('" << name_of(i) << "', " << size_of(i) << ", " << price_of(i)
            << ", '" << k_added << "');\n";
    out << "COMMIT;\n";
    return path;
}

bool run_sqlite3(std::filesystem::path const& database, std::string const& input)
{
    // input is either a redirect of the script file or one quoted statement. Output goes to
    // /dev/null, so printing is still done but no terminal is involved; only exit status 0 counts
    // as success.
    std::string command = "sqlite3 '" + database.string() + "' " + input + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

void typed_insert_zentu(benchmark::State& state)
{
    DataRun run(scratch().folder / "zentu");
    Value rows = row_dictionaries();
    auto const& dictionaries = rows.as_object().elements();
    Value insert = Value::string_from_utf8(k_insert);
    // Only the loop body is timed; the rows and the insert string are prepared above it.
    for (auto _ : state) {
        // Dropping and recreating each time makes every iteration insert into an empty table, as
        // the sqlite3 script does.
        run.execute("DROP TABLE IF EXISTS items");
        run.execute(k_create);
        // One transaction around all 10,000 calls, matching the script's BEGIN and COMMIT.
        run.execute("BEGIN");
        for (auto const& dictionary : dictionaries)
            run.call("_", { insert, dictionary });
        run.execute("COMMIT");
    }
}

void typed_insert_sqlite3(benchmark::State& state)
{
    auto folder = scratch().folder / "sqlite3";
    std::filesystem::create_directories(folder);
    auto script = insert_script();
    // Each iteration starts a new sqlite3 process, so the figure includes the start-up cost that
    // sqlite3_start measures.
    for (auto _ : state) {
        if (!run_sqlite3(folder / "main.db", "<'" + script.string() + "'"))
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
    }
}

void get_rows_zentu(benchmark::State& state)
{
    DataRun run(scratch().folder / "zentu-read");
    Value rows = row_dictionaries();
    Value insert = Value::string_from_utf8(k_insert);
    // The table is filled once before timing; only the SELECT is repeated.
    run.execute(k_create);
    run.execute("BEGIN");
    for (auto const& dictionary : rows.as_object().elements())
        run.call("_", { insert, dictionary });
    run.execute("COMMIT");
    Value select = Value::string_from_utf8(k_select);
    size_t count = 0;
    for (auto _ : state) {
        Value read = run.call("get_rows", { select });
        count = read.as_object().elements().size();
    }
    // The last iteration's count, 10,000 when every insert landed.
    state.counters["rows"] = double(count);
}

void get_rows_sqlite3(benchmark::State& state)
{
    auto folder = scratch().folder / "sqlite3-read";
    std::filesystem::create_directories(folder);
    // Fills the file once; a missing sqlite3 shows up as an error in the loop below.
    run_sqlite3(folder / "main.db", "<'" + insert_script().string() + "'");
    for (auto _ : state) {
        if (!run_sqlite3(folder / "main.db", "'" + std::string(k_select) + "'"))
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
    }
}

void sqlite3_start(benchmark::State& state)
{
    auto folder = scratch().folder / "sqlite3-start";
    std::filesystem::create_directories(folder);
    for (auto _ : state)
        run_sqlite3(folder / "main.db", "'SELECT 1'");
}

}

// Real time, since the sqlite3 benchmarks spend their time in child processes that this process's
// CPU time does not count; aggregates are over the 5 repetitions.
BENCHMARK(typed_insert_zentu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(typed_insert_sqlite3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(get_rows_zentu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(get_rows_sqlite3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(sqlite3_start)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
