#include "services/DataLibrary.h"

#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/DBConnection.h"

#include <glib.h>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

Value empty_array() { return make_into_objects(HostList::make({})); }

// What a data object's functions share: the connection and the
// interpreter whose lock they let go while SQLite works.
struct DataContext {
    Interpretation& interpretation;
    std::shared_ptr<DBConnection> connection;

    // Runs `work` on the connection under its lock, with the interpreter
    // lock handed over and the worker counted as blocked. The work sees
    // host values only; script values are made from its answer once the
    // interpreter lock is back.
    template<typename Work>
    auto with_connection(Work&& work)
    {
        InterpreterLock::Release release(interpretation.lock());
        Executor::BlockingScope blocking(interpretation.executor());
        std::lock_guard guard(connection->mutex());
        return work(*connection);
    }
};

// The values of "execute", "get_rows" and "get_row" in their JSON form. A
// text (such as "[]" written straight into the call) stands for no values.
Value statement_values(Arguments const& arguments)
{
    if (arguments.size() < 2)
        return Value();
    Value values = resolve(arguments[1]);
    if (values.is_string())
        return Value();
    return interpreter_to_json(values);
}

void replace_all(Text& text, TextView search, TextView replacement)
{
    for (size_t at = text.find(search); at != Text::npos; at = text.find(search, at + replacement.size()))
        text.replace(at, search.size(), replacement);
}

Value execute(DataContext& data, Arguments const& arguments)
{
    Value statement = resolve(argument(arguments, 0));
    if (!statement.is_string())
        return null_text();
    Text text = statement.as_string();
    replace_all(text, u"DEL FROM ", u"DELETE FROM ");
    std::string sql = utf16_to_utf8(text);
    Value values = statement_values(arguments);
    // Whether the statement ran is not the script's business.
    data.with_connection([&](DBConnection& connection) { return connection.execute_query(sql, values); });
    return null_text();
}

// The rows of a statement as host values; nothing when it is not a string.
std::optional<Value> fetch_rows(DataContext& data, Value const& statement, Arguments const& arguments)
{
    if (!statement.is_string())
        return std::nullopt;
    std::string sql = utf16_to_utf8(statement.as_string());
    Value values = statement_values(arguments);
    return data.with_connection([&](DBConnection& connection) { return connection.fetch_results(sql, values); });
}

Value get_rows(DataContext& data, Arguments const& arguments)
{
    auto rows = fetch_rows(data, resolved_argument(arguments, 0), arguments);
    return rows ? make_into_objects(*rows) : empty_array();
}

Value get_row(DataContext& data, Arguments const& arguments)
{
    auto rows = fetch_rows(data, resolve(argument(arguments, 0)), arguments);
    if (!rows || rows->as_list().items().empty())
        return null_text();
    return make_into_objects(rows->as_list().items().front());
}

Value table_columns(DataContext& data, Arguments const& arguments)
{
    Value table = resolve(argument(arguments, 0));
    if (!table.is_string())
        return empty_array();
    std::string name = utf16_to_utf8(table.as_string());
    auto columns = data.with_connection([&](DBConnection& connection) { return connection.table_columns(name); });
    std::vector<Value> names;
    for (auto const& column : columns)
        names.push_back(Value::string_from_utf8(column.first));
    return make_into_objects(HostList::make(std::move(names)));
}

// "_": a typed insert or update; the dictionary's keys, in their script
// order, give the order of the parameters.
Value typed_insert(DataContext& data, Arguments const& arguments)
{
    Value statement = resolve(argument(arguments, 0));
    if (!statement.is_string())
        return Value();
    std::string sql = utf16_to_utf8(statement.as_string());
    std::vector<DBConnection::InsertEntry> entries;
    if (ScriptObject* values = script_object_of(resolve(argument(arguments, 1)))) {
        for (auto const& key : values->keys()) {
            Value const* value = values->dictionary().find(key);
            entries.emplace_back(make_into_string(key), interpreter_to_json(value ? *value : Value()));
        }
    }
    data.with_connection([&](DBConnection& connection) { return connection.insert_data(sql, entries); });
    return Value();
}

Value generate_uuid()
{
    gchar* uuid = g_uuid_string_random();
    std::string text(uuid);
    g_free(uuid);
    for (char& c : text)
        c = char(g_ascii_toupper(c));
    return Value::string_from_utf8(text);
}

}

Ref<ScriptObject> make_data_object(Interpretation& interpretation, std::shared_ptr<DBConnection> connection)
{
    auto data = std::make_shared<DataContext>(DataContext { interpretation, std::move(connection) });
    auto body = [&data](Value (*function)(DataContext&, Arguments const&)) -> NativeBody {
        return [data, function](Value const& parameter_values, ScriptFunction&) { return function(*data, call_arguments(parameter_values)); };
    };
    auto library = ScriptObject::make();
    register_native_functions(*library, {
        { u"execute", body(execute) },
        { u"get_rows", body(get_rows) },
        { u"get_row", body(get_row) },
        { u"table_columns", body(table_columns) },
        { u"_", body(typed_insert) },
        { u"generate_uuid", [](Value const&, ScriptFunction&) { return generate_uuid(); } },
        { u"last_insert_id", body([](DataContext& data, Arguments const&) {
              return data.with_connection([](DBConnection& connection) { return connection.last_insert_row_id(); });
          }) },
    });
    interpretation.record_made(library.get());
    return library;
}

Ref<ScriptObject> make_data_wrap(Interpretation& interpretation, std::vector<std::pair<Text, Ref<ScriptObject>>> instances)
{
    auto wrap = ScriptObject::make();
    register_native_functions(*wrap, {
        { u"fetch", [instances = std::move(instances)](Value const& parameter_values, ScriptFunction&) {
              Value name = resolve(argument(call_arguments(parameter_values), 0));
              if (!name.is_string())
                  return Value();
              for (auto const& [instance_name, instance] : instances) {
                  if (instance_name == name.as_string())
                      return instance.value();
              }
              return Value();
          } },
    });
    // The directory is not a library object itself.
    wrap->is_global_object = false;
    interpretation.record_made(wrap.get());
    return wrap;
}

Ref<ScriptObject> bind_data_library(Interpretation& interpretation, std::filesystem::path const& data_folder)
{
    auto main_data = make_data_object(interpretation, DBConnection::initialize_database(data_folder, "main.db"));
    interpretation.bind_global(u"data", make_data_wrap(interpretation, { { u"main", main_data } }).value());
    return main_data;
}

}
