#pragma once

#include "interpreter/Executor.h"
#include "objects/ScriptObject.h"
#include "services/search/LiveQuery.h"

#include <memory>
#include <mutex>

namespace zentu {

class Interpretation;

// The host side of one live search: builds the predicate, runs the query
// on the main thread and calls the script's functions with the whole
// result list, sorted by display name, once the scopes are gathered and on
// every change after that. While it runs, the run is held open.
class FindFiles : public std::enable_shared_from_this<FindFiles> {
public:
    FindFiles(Interpretation& interpretation, Value initial_callback, Value update_callback);
    ~FindFiles();

    // Schedules the start on the main thread and returns at once. The
    // arguments and scopes are in JSON form.
    void start_search(Text format, std::vector<Value> arguments, std::vector<Value> scopes);
    // On the main thread: stops the query, if there is one.
    void stop_search();

private:
    void deliver(LiveQuery::Results const& results, bool initial);
    // Lets the run go: from any thread, so that a run being torn down
    // while nobody turns the main loop is not held by a search it stopped.
    void release_hold();

    Interpretation& m_interpretation;
    Value m_initial_callback;
    Value m_update_callback;
    // Main thread only.
    std::shared_ptr<LiveQuery> m_query;
    std::mutex m_hold_mutex;
    Executor::WorkHold m_hold;
};

// The search object, the "search" member of the file library: two
// independent slots of live searches and the local filter.
class PHPSearch final : public ScriptObject {
public:
    static Ref<PHPSearch> make(Interpretation& interpretation);

    std::shared_ptr<FindFiles> current_search;
    std::shared_ptr<FindFiles> current_search_b;

    void unset(ScriptObject* owner = nullptr) override;

private:
    PHPSearch() = default;
};

// The scopes a script names (texts in a list; anything else is skipped), as
// folders: paths, or the platform's scope names mapped as
// search/SearchScopes.h says. A scope that is no folder simply finds
// nothing.
std::vector<std::string> search_scope_folders(std::vector<Value> const& scopes);

// The local filter of "get_results": the elements of `items` (JSON form)
// that the predicate accepts, and their positions.
Value filter_results(Text const& format, std::vector<Value> const& arguments, Value const& items);

}
