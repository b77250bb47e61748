#include "services/DBConnection.h"

#include "objects/Log.h"
#include "objects/OrderedMap.h"
#include "support/NumberText.h"
#include "support/Unicode.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>

namespace zentu {

namespace {

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* database, std::string_view text)
    {
        // Only the first statement of the text is prepared; the rest (the
        // tail) is ignored.
        if (database)
            sqlite3_prepare_v2(database, text.data(), int(text.size()), &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(Statement const&) = delete;
    Statement& operator=(Statement const&) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement { nullptr };
};

// A number as a signed 64-bit integer: truncated toward zero, held at the
// ends of the range; not a number gives 0. File sizes and times in
// milliseconds pass 2^31, and are kept whole.
int64_t int64_value(double number)
{
    if (std::isnan(number))
        return 0;
    number = std::trunc(number);
    // 2^63 is the first double past the range; the largest one below it
    // converts exactly.
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    if (number >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    return int64_t(number);
}

void bind_text(sqlite3_stmt* statement, int index, std::string const& text)
{
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

std::string decimal_text(double number) { return utf16_to_utf8(format_number(number)); }

// One element of a value list: a string as text, a number as a 64-bit
// integer (2.7 binds 2, true 1).
// NOTE: null, arrays and dictionaries have no integer value; their
// parameter stays null rather than taking a made-up number.
void bind_plain(sqlite3_stmt* statement, int index, Value const& value)
{
    if (value.is_string())
        bind_text(statement, index, utf16_to_utf8(value.as_string()));
    else if (value.is_number())
        sqlite3_bind_int64(statement, index, int64_value(value.as_number()));
}

// The values of "execute", "get_rows" and "get_row": the elements of a list
// bind in order to parameters 1, 2, 3 and so on.
// NOTE: a dictionary binds its values in its own order, as if it were the
// list of them; any other value binds nothing.
void bind_values(sqlite3_stmt* statement, Value const& values)
{
    int index = 1;
    if (values.is_list()) {
        for (auto const& item : values.as_list().items())
            bind_plain(statement, index++, item);
    } else if (values.is_map()) {
        values.as_map().entries().for_each([&](Value const&, Value const& item) {
            bind_plain(statement, index++, item);
        });
    }
}

// A REAL column reaches scripts in single precision. Values past its range
// become infinities, as the conversion in hardware gives them.
double single_precision(double value)
{
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return double(float(value));
}

// How long a statement waits for another connection (another process on
// the same main.db) to let go of the database before it fails.
constexpr int k_busy_timeout_milliseconds = 10000;

// A statement that did not run for a reason outside the program (the
// database stayed locked by another process, the disk is full or failing,
// the file is read-only or damaged): one log line with the database's
// reason and the start of the statement, as what it should have written is
// lost. A statement that is wrong in itself (a syntax error, a missing
// table, a constraint) fails quietly, as it always has: the program sees
// that through the answer.
void log_failure(char const* what, sqlite3* database, std::string_view statement)
{
    if (!database)
        return;  // said once, when it could not be opened
    switch (sqlite3_errcode(database) & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL:
        break;
    default:
        return;
    }
    constexpr size_t k_logged_statement = 200;
    std::string text(statement.substr(0, k_logged_statement));
    if (statement.size() > k_logged_statement)
        text += "…";
    log_line(what, { Value::string_from_utf8(sqlite3_errmsg(database)), Value::string_from_utf8(text) });
}

// The first step of a statement. SQLite answers "busy" without waiting
// when waiting could deadlock two connections (each holds a read lock and
// wants to write); the statement then starts over, which lets go of its
// lock so that the other one can finish, until the busy timeout has passed.
int first_step(sqlite3_stmt* statement)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_busy_timeout_milliseconds);
    for (int attempt = 0;; ++attempt) {
        int status = sqlite3_step(statement);
        if ((status & 0xff) != SQLITE_BUSY && (status & 0xff) != SQLITE_LOCKED)
            return status;
        if (std::chrono::steady_clock::now() > deadline)
            return status;
        sqlite3_reset(statement);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 + attempt, 20)));
    }
}

// Every row of a prepared statement, as a host list of host maps.
Value read_rows(sqlite3_stmt* statement)
{
    int count = sqlite3_column_count(statement);
    std::vector<Value> names;
    names.reserve(size_t(count));
    for (int column = 0; column < count; ++column) {
        char const* name = sqlite3_column_name(statement, column);
        names.push_back(Value::string_from_utf8(name ? name : ""));
    }
    std::vector<Value> rows;
    int status;
    for (status = first_step(statement); status == SQLITE_ROW; status = sqlite3_step(statement)) {
        Ref<HostMap> row = HostMap::make();
        for (int column = 0; column < count; ++column) {
            Value value;
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                // All 64 bits, as the language's number: exact up to 2^53.
                value = Value::integer(sqlite3_column_int64(statement, column));
                break;
            case SQLITE_FLOAT:
                value = Value::number(single_precision(sqlite3_column_double(statement, column)));
                break;
            case SQLITE_NULL:
                value = Value::string(Text());
                break;
            default: {
                // Text, and blobs read as text. A zero-length blob has no
                // text pointer at all.
                auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
                int size = sqlite3_column_bytes(statement, column);
                Text text;
                if (bytes && !utf8_to_utf16(std::string_view(bytes, size_t(size)), text))
                    continue;  // not UTF-8: the column is left out of the row
                value = Value::string(std::move(text));
                break;
            }
            }
            row->entries().set(names[size_t(column)], std::move(value));
        }
        rows.push_back(row.value());
    }
    if (status != SQLITE_DONE) {
        sqlite3* database = sqlite3_db_handle(statement);
        char const* text = sqlite3_sql(statement);
        log_failure("database read failed : %@ : %@", database, text ? text : "");
    }
    return HostList::make(std::move(rows));
}

// The table a typed insert or update writes to: the second word of
// "UPDATE table ...", else the third ("INSERT INTO table ..."). Words are
// separated by single spaces.
std::string table_of_statement(std::string_view statement)
{
    std::vector<std::string_view> words;
    for (size_t from = 0;;) {
        size_t at = statement.find(' ', from);
        words.push_back(statement.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            break;
        from = at + 1;
    }
    size_t position = words[0] == "UPDATE" ? 1 : 2;
    return position < words.size() ? std::string(words[position]) : std::string();
}

// The number a value stands for: a number itself, the leading number of a
// text; nothing for null, arrays and dictionaries.
std::optional<double> number_in(Value const& value)
{
    if (value.is_number())
        return value.as_number();
    if (value.is_string())
        return leading_decimal_number(value.as_string());
    return std::nullopt;
}

// Binds one value of a typed insert by its column's declared type.
// NOTE: a value without a number (null, an array) leaves a "boolean",
// "integer" or "double" parameter null.
void bind_typed(sqlite3_stmt* statement, int index, std::string const& type, Value const& value)
{
    if (type == "boolean" || type == "integer") {
        if (auto number = number_in(value))
            sqlite3_bind_int64(statement, index, int64_value(*number));
    } else if (type == "double") {
        if (auto number = number_in(value))
            sqlite3_bind_double(statement, index, *number);
    } else if (value.is_string()) {
        // "text", "datetime", any other type, and keys that are not columns.
        bind_text(statement, index, utf16_to_utf8(value.as_string()));
    } else if (value.is_number()) {
        bind_text(statement, index, decimal_text(value.as_number()));
    }
}

}

std::shared_ptr<DBConnection> DBConnection::initialize_database(std::filesystem::path const& folder, std::string const& name)
{
    std::error_code folder_error;
    std::filesystem::create_directories(folder, folder_error);
    std::filesystem::path path = folder / name;
    auto without_database = [&](std::string const& reason) {
        log_line("database %@ cannot be opened : %@", { Value::string_from_utf8(path.string()), Value::string_from_utf8(reason) });
        return std::shared_ptr<DBConnection>(new DBConnection(nullptr));
    };

    sqlite3* database = nullptr;
    int status = sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status != SQLITE_OK) {
        std::string reason = database ? sqlite3_errmsg(database) : sqlite3_errstr(status);
        if (folder_error)
            reason = "the folder cannot be created (" + folder_error.message() + ")";
        sqlite3_close(database);
        return without_database(reason);
    }
    // Opening reads nothing yet: a file that is not a database shows only
    // when its schema is first read, so read it now and say so once here
    // rather than fail every statement later without a word. A file that
    // another process holds locked is a database all the same.
    // Another process on the same file (a second run) holds it only for
    // moments at a time: statements wait for it rather than fail.
    sqlite3_busy_timeout(database, k_busy_timeout_milliseconds);
    status = sqlite3_exec(database, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (status != SQLITE_OK && status != SQLITE_BUSY && status != SQLITE_LOCKED) {
        std::string reason = sqlite3_errmsg(database);
        sqlite3_close(database);
        return without_database(reason);
    }
    return std::shared_ptr<DBConnection>(new DBConnection(database));
}

DBConnection::~DBConnection() { sqlite3_close_v2(m_database); }

bool DBConnection::execute_query(std::string_view statement_text, Value const& values)
{
    Statement statement(m_database, statement_text);
    if (!statement) {
        log_failure("database statement failed : %@ : %@", m_database, statement_text);
        return false;
    }
    bind_values(statement.get(), values);
    int status = first_step(statement.get());
    if (status != SQLITE_DONE && status != SQLITE_ROW) {
        log_failure("database statement failed : %@ : %@", m_database, statement_text);
        return false;
    }
    return true;
}

Value DBConnection::fetch_results(std::string_view statement_text, Value const& values)
{
    Statement statement(m_database, statement_text);
    if (!statement)
        return HostList::make({});
    bind_values(statement.get(), values);
    return read_rows(statement.get());
}

std::vector<std::pair<std::string, std::string>> DBConnection::table_columns(std::string_view table)
{
    std::vector<std::pair<std::string, std::string>> columns;
    Statement statement(m_database, "SELECT name, type FROM pragma_table_info(?)");
    if (!statement)
        return columns;
    sqlite3_bind_text(statement.get(), 1, table.data(), int(table.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        auto text = [&](int column) {
            auto const* bytes = reinterpret_cast<char const*>(sqlite3_column_text(statement.get(), column));
            return std::string(bytes ? bytes : "");
        };
        columns.emplace_back(text(0), text(1));
    }
    return columns;
}

// A typed insert or update. The parameters follow the entries' order, each
// bound by the declared type of its column (lower-cased, matched exactly):
//   "text", "datetime": a string as text, a number as its decimal text
//   "boolean", "integer": the value as a 64-bit integer
//   "double": the value as a double
//   anything else, or no such column: as "text"
// An update leaves the key "id" out of that order and binds it last (a
// number as its decimal text), for UPDATE t SET a = ?, b = ? WHERE id = ?.
bool DBConnection::insert_data(std::string_view statement_text, std::vector<InsertEntry> const& entries)
{
    std::string table = table_of_statement(statement_text);
    auto cached = m_table_columns_values.find(table);
    if (cached == m_table_columns_values.end()) {
        std::map<std::string, std::string> types;
        for (auto& [column, type] : table_columns(table))
            types.emplace(std::move(column), std::move(type));
        cached = m_table_columns_values.emplace(table, std::move(types)).first;
    }
    auto const& types = cached->second;

    Statement statement(m_database, statement_text);
    if (!statement) {
        log_failure("database statement failed : %@ : %@", m_database, statement_text);
        return false;
    }
    bool is_update = statement_text.substr(0, statement_text.find(' ')) == "UPDATE";
    Value const* id = nullptr;
    int index = 1;
    for (auto const& [key, value] : entries) {
        if (is_update && key == u"id") {
            id = &value;
            continue;
        }
        auto type = types.find(utf16_to_utf8(key));
        bind_typed(statement.get(), index, type == types.end() ? std::string() : ascii_lowercase(type->second), value);
        ++index;  // an unbound parameter stays null
    }
    if (is_update && id) {
        if (id->is_number())
            bind_text(statement.get(), index, decimal_text(id->as_number()));
        else if (id->is_string())
            bind_text(statement.get(), index, utf16_to_utf8(id->as_string()));
    }
    if (first_step(statement.get()) != SQLITE_DONE) {
        log_failure("database statement failed : %@ : %@", m_database, statement_text);
        return false;
    }
    return true;
}

Value DBConnection::last_insert_row_id()
{
    Value rows = fetch_results("SELECT LAST_INSERT_ROWID() as last_row_id", Value());
    if (rows.as_list().items().empty())
        return Value();
    auto const& row = rows.as_list().items().front().as_map().entries();
    Value const* id = row.find(Value::string(Text(u"last_row_id")));
    return id ? *id : Value();
}

}
