/*
 * Runs a standing search over a file index: it gathers the items under each scope that satisfy the
 * predicate, orders them by display name, and reports the list through a deliver function. start
 * subscribes to the index before adding scopes so no change is missed, then calls changed once.
 * changed withholds the first report until every scope is settled; after that it regathers only
 * when a changed path touches a scope, and reports only when the new list differs. m_mutex guards
 * m_gathered and m_results, while m_stopped is checked as each queued report runs.
 */
#include "services/search/LiveQuery.h"

#include "support/MainThread.h"

#include <unicode/coll.h>

#include <algorithm>

namespace zentu {

namespace {

// Built once for the whole process from the default locale's language. When ICU cannot make a
// collator this returns null, and sorting then falls back to comparing code units.
icu::Collator const* display_name_collator()
{
    static icu::Collator const* collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::Collator* made = icu::Collator::createInstance(icu::Locale(icu::Locale::getDefault().getLanguage()), status);
        if (U_FAILURE(status)) {
            delete made;
            return static_cast<icu::Collator*>(nullptr);
        }
        // The language alone: a "POSIX" variant would order by code unit.
        // "file10" after "file9", as a file manager lists them.
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    return collator;
}

// True when path is folder or lies beneath it. The slash check keeps "/a/bc" out of "/a/b", and
// "/" contains everything.
bool is_within(std::string const& path, std::string const& folder)
{
    if (path == folder || folder == "/")
        return true;
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}

// Ties in display name fall to the path, so two items with the same name always come out in the
// same order.
void LiveQuery::sort_by_display_name(Results& items)
{
    auto const* collator = display_name_collator();
    std::stable_sort(items.begin(), items.end(), [collator](ItemRef const& a, ItemRef const& b) {
        auto const& left = a->display_name();
        auto const& right = b->display_name();
        if (collator) {
            UErrorCode status = U_ZERO_ERROR;
            auto order = collator->compare(reinterpret_cast<UChar const*>(left.data()), int32_t(left.size()),
                reinterpret_cast<UChar const*>(right.data()), int32_t(right.size()), status);
            if (order != UCOL_EQUAL)
                return order == UCOL_LESS;
        } else if (left != right) {
            return left < right;
        }
        return a->path() < b->path();
    });
}

// Without a deliver function, reports go to invoke_on_main_thread.
LiveQuery::LiveQuery(std::shared_ptr<FileIndex> index, std::vector<std::string> scopes,
    std::optional<Predicate> predicate, Callback on_initial, Callback on_update, Deliver deliver)
    : m_index(std::move(index))
    , m_predicate(std::move(predicate))
    , m_on_initial(std::move(on_initial))
    , m_on_update(std::move(on_update))
    , m_deliver(deliver ? std::move(deliver) : Deliver(invoke_on_main_thread))
{
    for (auto& scope : scopes)
        m_scopes.push_back(FileIndex::normalised(std::move(scope)));
}

std::shared_ptr<LiveQuery> LiveQuery::start(std::shared_ptr<FileIndex> index, std::vector<std::string> scopes,
    std::optional<Predicate> predicate, Callback on_initial, Callback on_update, Deliver deliver)
{
    std::shared_ptr<LiveQuery> query(new LiveQuery(std::move(index), std::move(scopes), std::move(predicate),
        std::move(on_initial), std::move(on_update), std::move(deliver)));
    std::weak_ptr<LiveQuery> weak = query;
    // The callback holds only a weak pointer, so the index does not keep the query alive, and a
    // change after destruction is dropped.
    query->m_subscription = query->m_index->subscribe([weak](std::vector<std::string> const& paths) {
        if (auto live = weak.lock())
            live->changed(paths);
    });
    for (auto const& scope : query->m_scopes)
        query->m_index->add_scope(scope);
    // The scopes may all be known already, with no change left to announce.
    query->changed({});
    return query;
}

LiveQuery::~LiveQuery() { m_index->unsubscribe(m_subscription); }

void LiveQuery::stop()
{
    m_stopped = true;
    m_index->unsubscribe(m_subscription);
}

LiveQuery::Results LiveQuery::results() const
{
    std::lock_guard lock(m_mutex);
    return m_results;
}

// Takes no lock itself; changed calls it with m_mutex held.
LiveQuery::Results LiveQuery::gather() const
{
    Results found;
    if (!m_predicate)
        return found;
    for (auto const& scope : m_scopes) {
        for (auto& item : m_index->items_under(scope)) {
            if (evaluate(*m_predicate, *item))
                found.push_back(std::move(item));
        }
    }
    // Nested scopes give an item twice.
    if (m_scopes.size() > 1) {
        // Sorting by path brings duplicates together so unique can drop them; sort_by_display_name
        // then replaces this order.
        std::sort(found.begin(), found.end(), [](ItemRef const& a, ItemRef const& b) { return a->path() < b->path(); });
        found.erase(std::unique(found.begin(), found.end(),
                        [](ItemRef const& a, ItemRef const& b) { return a->path() == b->path(); }),
            found.end());
    }
    sort_by_display_name(found);
    return found;
}

void LiveQuery::changed(std::vector<std::string> const& paths)
{
    std::lock_guard lock(m_mutex);
    // Until every scope is settled no report goes out at all, whatever the paths; the first call
    // that finds them all settled sends the initial list.
    if (!m_gathered) {
        for (auto const& scope : m_scopes) {
            if (!m_index->is_settled(scope))
                return;
        }
        m_gathered = true;
        m_results = gather();
        send(true, m_results);
        return;
    }
    // A change counts when it lies inside a scope or contains one, so a change to a scope's parent
    // folder also regathers: for scope "/home/a/docs", both "/home/a/docs/x.txt" and "/home/a"
    // count.
    bool touches = std::any_of(paths.begin(), paths.end(), [&](std::string const& path) {
        return std::any_of(m_scopes.begin(), m_scopes.end(),
            [&](std::string const& scope) { return is_within(path, scope) || is_within(scope, path); });
    });
    if (!touches)
        return;
    auto results = gather();
    // Equal lists send nothing, so on_update sees only real changes.
    if (results == m_results)
        return;
    m_results = results;
    send(false, std::move(results));
}

void LiveQuery::send(bool initial, Results results)
{
    // Each report carries its own copy of the list and a weak pointer. It is skipped if the query
    // is gone, or if stop ran before the report was delivered.
    std::weak_ptr<LiveQuery> weak = weak_from_this();
    m_deliver([weak, initial, results = std::move(results)] {
        auto live = weak.lock();
        if (!live || live->m_stopped)
            return;
        auto const& callback = initial ? live->m_on_initial : live->m_on_update;
        if (callback)
            callback(results);
    });
}

}
