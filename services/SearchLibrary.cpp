/*
 * Gives scripts the search object: two slots of live searches, and a local filter over lists they
 * already hold. new_search or new_search_b makes a FindFiles that holds the run open. It builds
 * its predicate and folders on the script's thread and starts a LiveQuery on the main thread. Each
 * batch comes back as MetadataHostItem values through call_from_host. get_results instead
 * evaluates the predicate over the given items at once.
 */
#include "services/SearchLibrary.h"

#include "interpreter/Interpretation.h"
#include "objects/JsonForms.h"
#include "objects/Log.h"
#include "objects/NativeLibrary.h"
#include "objects/Operators.h"
#include "services/MetadataItem.h"
#include "services/search/SearchScopes.h"
#include "support/MainThread.h"

#include <glib.h>

namespace zentu {

namespace {

using Arguments = std::vector<Value>;

// Anything that is not a list, a missing argument included, reads as no items.
std::vector<Value> list_items(Value const& structure)
{
    return structure.is_list() ? structure.as_list().items() : std::vector<Value> {};
}

// What a predicate reads of one element of a local filter: a search result's
// attributes, or a dictionary's entries.
class MapAttributes final : public AttributeSource {
public:
    // Converts the dictionary once, up front. Non-text keys are skipped. Booleans, which count as
    // numbers here, keep their boolean kind. Lists keep only their text items. Any other value
    // leaves the attribute absent for the predicate.
    explicit MapAttributes(Value const& map)
    {
        map.as_map().entries().for_each([&](Value const& key, Value const& value) {
            if (!key.is_string())
                return;
            if (value.is_string()) {
                m_values.set(key.as_string(), AttributeValue::text(value.as_string()));
            } else if (value.is_number()) {
                m_values.set(key.as_string(), value.is_boolean() ? AttributeValue::boolean(value.as_number() != 0)
                                                                : AttributeValue::number(value.as_number()));
            } else if (value.is_list()) {
                std::vector<Text> texts;
                for (auto const& item : value.as_list().items()) {
                    if (item.is_string())
                        texts.push_back(item.as_string());
                }
                m_values.set(key.as_string(), AttributeValue::texts(std::move(texts)));
            }
        });
    }
    AttributeValue const* attribute(TextView name) const override { return m_values.attribute(name); }

private:
    AttributeMap m_values;
};

// Only a MetadataHostItem that still has its item, judged on that item, or a dictionary, judged on
// its entries, can pass; every other element is rejected.
bool accepts(Predicate const& predicate, Value const& element)
{
    if (element.is_heap(HeapObject::Type::HostItem)) {
        auto const* result = dynamic_cast<MetadataHostItem const*>(element.as_heap());
        return result && result->item() && evaluate(predicate, *result->item());
    }
    if (element.is_map())
        return evaluate(predicate, MapAttributes(element));
    return false;
}

// Serves both slots, which differ only in the member written. Assigning the slot drops its
// previous FindFiles, whose destructor stops that query once nothing else holds it.
void new_search(Interpretation& interpretation, PHPSearch& search, std::shared_ptr<FindFiles> PHPSearch::*slot,
    Value const& parameter_values)
{
    Arguments arguments = call_arguments(parameter_values);
    Text format = string_form(argument(arguments, 0));
    Value predicate_arguments = interpreter_to_json(resolved_argument(arguments, 1));
    Value scopes = interpreter_to_json(resolved_argument(arguments, 2));
    Value initial = resolved_argument(arguments, 3);
    Value update = resolved_argument(arguments, 4);
    log_line("self interpretation: %@ - %@", { Value::heap(&search), Value::string(u"<PHPInterpretation>") });
    log_line("new_search : %@ - %@ - %@", { Value::string(format), predicate_arguments, scopes });
    // make_shared matters: start_search uses weak_from_this, which is empty for an object no
    // shared_ptr owns.
    auto finder = std::make_shared<FindFiles>(interpretation, initial, update);
    search.*slot = finder;
    finder->start_search(std::move(format), list_items(predicate_arguments), list_items(scopes));
}

void stop_search(PHPSearch& search, std::shared_ptr<FindFiles> PHPSearch::*slot)
{
    // The copied pointer keeps the finder alive until the main thread has stopped it. The slot is
    // not cleared, so a second stop reaches the same finder.
    if (auto finder = search.*slot)
        invoke_on_main_thread([finder] { finder->stop_search(); });
}

}

std::vector<std::string> search_scope_folders(std::vector<Value> const& scopes)
{
    std::vector<Text> names;
    for (auto const& scope : scopes) {
        if (scope.is_string())
            names.push_back(scope.as_string());
    }
    return search_scope_folders(names, g_get_home_dir(), mounted_volumes);
}

Value filter_results(Text const& format, std::vector<Value> const& arguments, Value const& items)
{
    // A format that makes no predicate yields empty results and positions.
    auto predicate = make_predicate(format, arguments);
    std::vector<Value> all = list_items(items);
    std::vector<Value> kept;
    std::vector<Value> positions;
    if (predicate) {
        for (auto const& element : all) {
            if (!accepts(*predicate, element))
                continue;
            kept.push_back(element);
            // The position is the first index holding a structurally equal element, so duplicates
            // share it: with items [a, b, a] all accepted, results are [a, b, a] and indicies are
            // [0, 1, 0].
            for (size_t i = 0; i < all.size(); ++i) {
                if (structures_equal(all[i], element)) {
                    positions.push_back(Value::number(double(i)));
                    break;
                }
            }
        }
    }
    Ref<HostMap> map = HostMap::make();
    Value result = map.value();
    map->entries().set(Value::string(u"results"), HostList::make(std::move(kept)));
    map->entries().set(Value::string(u"indicies"), HostList::make(std::move(positions)));
    log_line("res:  %@", { result });
    return make_into_objects(result);
}

FindFiles::FindFiles(Interpretation& interpretation, Value initial_callback, Value update_callback)
    : m_interpretation(interpretation)
    , m_initial_callback(std::move(initial_callback))
    , m_update_callback(std::move(update_callback))
{
}

FindFiles::~FindFiles()
{
    // A dropped search reports no more: its reports find no wrapper.
    if (auto query = std::move(m_query))
        invoke_on_main_thread([query] { query->stop(); });
}

void FindFiles::start_search(Text format, std::vector<Value> arguments, std::vector<Value> scopes)
{
    {
        // The mutex is needed because the stop handler may release this hold from another thread.
        std::lock_guard guard(m_hold_mutex);
        m_hold = Executor::WorkHold(m_interpretation.executor());
    }
    std::weak_ptr<FindFiles> weak = weak_from_this();
    // NOTE: the predicate and the scopes' folders are worked out here
    // rather than on the main thread, so that their log lines keep their
    // place among the script's own.
    auto predicate = make_predicate(format, arguments);
    auto folders = search_scope_folders(scopes);
    // A live search never ends by itself: the run's end ends it, so that a
    // program left behind by a restart neither hears of it nor stays held.
    // The run is let go at once, wherever the end comes from: a teardown
    // on the main thread after its loop has ended waits for the run to go
    // idle, and work handed to the main thread would wait for it for ever.
    m_interpretation.on_stop(weak_from_this(), [weak] {
        if (auto self = weak.lock())
            self->release_hold();
        invoke_on_main_thread([weak] {
            if (auto self = weak.lock())
                self->stop_search();
        });
    });
    // A run already stopped when this runs gets no query. An earlier query on this finder is
    // stopped before the new one, so one finder keeps at most one.
    invoke_on_main_thread([weak, predicate = std::move(predicate), folders = std::move(folders)]() mutable {
        auto self = weak.lock();
        if (!self || self->m_interpretation.is_stopped())
            return;
        if (self->m_query) {
            self->m_query->stop();
            self->m_query.reset();
        }
        // Both report callbacks hold only a weak pointer, so a dropped FindFiles receives no
        // batch.
        self->m_query = LiveQuery::start(
            FileIndex::shared(), std::move(folders), std::move(predicate),
            [weak](LiveQuery::Results const& results) {
                if (auto live = weak.lock())
                    live->deliver(results, true);
            },
            [weak](LiveQuery::Results const& results) {
                if (auto live = weak.lock())
                    live->deliver(results, false);
            });
    });
}

void FindFiles::stop_search()
{
    if (m_query) {
        m_query->stop();
        m_query.reset();
    }
    // Releasing here ends the hold even when no query was ever started.
    release_hold();
}

void FindFiles::release_hold()
{
    std::lock_guard guard(m_hold_mutex);
    m_hold.release();
}

void FindFiles::deliver(LiveQuery::Results const& results, bool initial)
{
    log_line("A data batch has been received", {});
    // The first batch goes to the initial callback and later ones to the update callback; a value
    // that is not a function lets that batch pass unreported.
    Value const& callback = initial ? m_initial_callback : m_update_callback;
    if (!callback.is_function())
        return;
    std::vector<Value> items;
    items.reserve(results.size());
    for (auto const& item : results)
        items.push_back(MetadataHostItem::make(m_interpretation, item));
    // The whole wrapped list is handed over as the callback's one argument.
    m_interpretation.call_from_host(callback, { HostList::make(std::move(items)) });
}

Ref<PHPSearch> PHPSearch::make(Interpretation& interpretation)
{
    // The functions capture the new object and the run by raw pointer; new_search and stop_search
    // return an empty value.
    Ref<PHPSearch> search(new PHPSearch());
    PHPSearch* self = search.get();
    Interpretation* in = &interpretation;
    register_native_functions(*search, {
        { u"new_search_b", [in, self](Value const& parameter_values, ScriptFunction&) {
             new_search(*in, *self, &PHPSearch::current_search_b, parameter_values);
             return Value();
         } },
        { u"stop_search_b", [self](Value const&, ScriptFunction&) {
             stop_search(*self, &PHPSearch::current_search_b);
             return Value();
         } },
        { u"new_search", [in, self](Value const& parameter_values, ScriptFunction&) {
             new_search(*in, *self, &PHPSearch::current_search, parameter_values);
             return Value();
         } },
        { u"stop_search", [self](Value const&, ScriptFunction&) {
             stop_search(*self, &PHPSearch::current_search);
             return Value();
         } },
        { u"get_results", [](Value const& parameter_values, ScriptFunction&) {
             Arguments arguments = call_arguments(parameter_values);
             // NOTE: nothing fills the keyed results, so one key (or any
             // count but three) finds nothing.
             if (arguments.size() != 3)
                 return Value();
             // The three arguments are the format, the predicate arguments and the items, the last
             // two converted to JSON form.
             Text format = string_form(argument(arguments, 0));
             Value predicate_arguments = interpreter_to_json(resolved_argument(arguments, 1));
             Value items = interpreter_to_json(resolved_argument(arguments, 2));
             return filter_results(format, list_items(predicate_arguments), items);
         } },
    });
    return search;
}

void PHPSearch::unset(ScriptObject* owner)
{
    // Dropping both slots lets each finder's destructor stop its query, if nothing else holds it,
    // before the object itself is unset.
    current_search.reset();
    current_search_b.reset();
    ScriptObject::unset(owner);
}

}
