#pragma once

#include "objects/ScriptObject.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace zentu {

class DBConnection;
class Interpretation;

// A data object: the script's way to one database connection, with
// "execute", "get_rows", "get_row", "table_columns", "_" (typed insert or
// update), "generate_uuid" and "last_insert_id". Statements take their
// values as bound parameters (question marks), never as text.
//
// Every function that touches the connection holds its lock from prepare
// to finalize, and lets the interpreter lock go meanwhile, so other script
// steps run while SQLite works.
Ref<ScriptObject> make_data_object(Interpretation& interpretation, std::shared_ptr<DBConnection> connection);

// The directory of data objects scripts reach as the global "data":
// "fetch"(name) answers the data object registered under that name.
Ref<ScriptObject> make_data_wrap(Interpretation& interpretation, std::vector<std::pair<Text, Ref<ScriptObject>>> instances);

// What a run starts with: main.db opened in `data_folder`, the data object
// "main" over it, and the directory bound as the global "data". Answers the
// "main" data object. A database that cannot be opened is said once in the
// log; the run goes on, and its statements fail quietly.
Ref<ScriptObject> bind_data_library(Interpretation& interpretation, std::filesystem::path const& data_folder);

}
