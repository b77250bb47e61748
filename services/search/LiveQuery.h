#pragma once

#include "services/search/FileIndex.h"
#include "services/search/Predicate.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

// One running search: the items of some scopes that meet a predicate,
// sorted by display name, kept current by the file index.
//
// Once every scope has been gathered, `on_initial` gets the whole result
// list; after that `on_update` gets the whole list again each time it
// changes. Both are called through `deliver` (the main thread, unless a
// caller says otherwise), in order, and never after `stop`.
class LiveQuery : public std::enable_shared_from_this<LiveQuery> {
public:
    using Results = std::vector<ItemRef>;
    using Callback = std::function<void(Results const&)>;
    using Deliver = std::function<void(std::function<void()>)>;

    // No predicate matches nothing: the initial list is then empty.
    static std::shared_ptr<LiveQuery> start(std::shared_ptr<FileIndex> index, std::vector<std::string> scopes,
        std::optional<Predicate> predicate, Callback on_initial, Callback on_update, Deliver deliver = {});
    ~LiveQuery();

    // Stops the reports. Call it on the thread the reports go to, so that
    // none already on their way arrives afterwards.
    void stop();
    // The latest result list.
    Results results() const;

    // Sorts items as the results are sorted: by display name, as people
    // read it, then by path.
    static void sort_by_display_name(Results& items);

private:
    LiveQuery(std::shared_ptr<FileIndex> index, std::vector<std::string> scopes, std::optional<Predicate> predicate,
        Callback on_initial, Callback on_update, Deliver deliver);
    void changed(std::vector<std::string> const& paths);
    Results gather() const;
    void send(bool initial, Results results);

    std::shared_ptr<FileIndex> m_index;
    std::vector<std::string> m_scopes;
    std::optional<Predicate> m_predicate;
    Callback m_on_initial;
    Callback m_on_update;
    Deliver m_deliver;
    uint64_t m_subscription { 0 };

    mutable std::mutex m_mutex;
    bool m_gathered { false };
    Results m_results;
    // Read and written where the reports go.
    std::atomic<bool> m_stopped { false };
};

}
