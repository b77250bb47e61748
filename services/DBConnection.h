#pragma once

#include "objects/Value.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;

namespace zentu {

// One open SQLite database file. Runs statements with bound values and
// answers rows as host maps (column name to value), ready for
// make_into_objects.
//
// The connection does not lock by itself: callers hold `mutex()` from
// prepare to finalize, so statements from different threads never
// interleave on it. Values come in as host structures (the interpreter's
// JSON form of script values), so nothing here touches script objects and
// the interpreter lock can be let go meanwhile.
class DBConnection {
public:
    // Opens `name` in `folder` (both created when missing). A file that
    // cannot be opened or is not a database leaves the connection without a
    // handle, and says so in one log line; every statement on such a
    // connection then fails quietly.
    static std::shared_ptr<DBConnection> initialize_database(std::filesystem::path const& folder, std::string const& name);
    ~DBConnection();
    DBConnection(DBConnection const&) = delete;
    DBConnection& operator=(DBConnection const&) = delete;

    bool is_open() const { return m_database != nullptr; }
    std::recursive_mutex& mutex() { return m_mutex; }

    // One step of the first statement of `statement` with `values` bound
    // (see bind_values); true when it ran to completion.
    bool execute_query(std::string_view statement, Value const& values);
    // Every row of the statement, as a host list of host maps; empty when
    // the statement does not prepare.
    Value fetch_results(std::string_view statement, Value const& values);

    // One value of a typed insert or update: the key and its JSON form.
    using InsertEntry = std::pair<Text, Value>;
    // Binds each entry by the declared type of its column in the table the
    // statement names (read once per table, then cached): see the .cpp.
    bool insert_data(std::string_view statement, std::vector<InsertEntry> const& entries);

    // (name, declared type) of each column of the table, in column order.
    std::vector<std::pair<std::string, std::string>> table_columns(std::string_view table);

    // The row id of the last insert on this connection, as a 32-bit
    // number; nothing without a database.
    Value last_insert_row_id();

private:
    explicit DBConnection(sqlite3* database)
        : m_database(database)
    {
    }

    sqlite3* m_database { nullptr };
    // Table name -> column name -> declared type. An entry, once made, is
    // kept for the life of the connection.
    std::unordered_map<std::string, std::map<std::string, std::string>> m_table_columns_values;
    std::recursive_mutex m_mutex;
};

}
