/*
 * Carries out the host side of one run. `dispatch` wraps each call in a block and posts it to the
 * host's own messages queue. `request` hands a fetch to the host services and answers it through a
 * `RunTie`, so a run that has ended is neither held open nor called. The property, callback and
 * layout accessors read and write their values under the run's interpreter lock, the same lock the
 * script steps hold.
 */
#include "interpreter/ProgramHost.h"

#include "interpreter/Interpretation.h"
#include "interpreter/RunTie.h"
#include "objects/OrderedMap.h"
#include "objects/Log.h"

#include <optional>

namespace zentu {

ProgramHost::ProgramHost(Interpretation& run)
    : m_run(run)
    , m_services(std::make_shared<HostServices>())
    , m_messages_queue(std::make_unique<Executor>(Executor::k_default_max_threads, 1))
{
}

ProgramHost::~ProgramHost() = default;

// Destroying the executor is what ends the queue. `dispatch` must not be called after this,
// because `m_messages_queue` is then null.
void ProgramHost::finish_dispatch() { m_messages_queue.reset(); }

void ProgramHost::drop_global_callbacks() { m_global_callbacks.clear(); }

void ProgramHost::dispatch(Value function, Value arguments)
{
    struct Block : ExecutorTask {
        Interpretation* interpretation;
        Value function;
        Value arguments;
        Executor::WorkHold hold;  // the run is not idle while a block waits
    };
    // The block is heap-allocated here and owned by its own `run` function, which wraps it in a
    // `unique_ptr`; it is freed once the call into the run returns.
    auto* block = new Block();
    block->run = [](ExecutorTask* task) {
        std::unique_ptr<Block> block(static_cast<Block*>(task));
        log_line("dispatch  : %@ - %@", { block->function, block->arguments });
        std::vector<Value> values;
        // Arguments that are not a host list give a call with no arguments.
        if (block->arguments.is_list())
            values = block->arguments.as_list().items();
        block->interpretation->call_from_host(block->function, values);
    };
    block->interpretation = &m_run;
    block->function = std::move(function);
    block->arguments = std::move(arguments);
    // The hold is taken before posting, so the run's executor stays busy from the moment of
    // posting until the block has run and been freed.
    block->hold = Executor::WorkHold(m_run.executor());
    m_messages_queue->post(block);
}

void ProgramHost::request(std::string const& url, Value callback)
{
    // A fetch may take its time: a run left behind by a restart does not
    // wait for it, and its answer then goes nowhere.
    auto tie = RunTie::tie(m_run);
    // The URL is kept as a script value only for the failure log lines; the callback moves into
    // the fetch's completion.
    m_services->fetch(url, [tie, url = Value::string_from_utf8(url), callback = std::move(callback)](std::optional<std::string> body) {
        // The callback is always answered: a failed fetch, or a body that is
        // not UTF-8 text, gives it the empty text and a log line.
        Text text;
        if (!body) {
            log_line("request failed : %@", { url });
        } else if (!utf8_to_utf16(*body, text)) {
            log_line("request body is not UTF-8 text : %@", { url });
            // Clearing guarantees the callback gets the empty text, whatever the failed conversion
            // left in `text`.
            text.clear();
        }
        // `answer` calls its body synchronously, so capturing `text` by reference is sound. When
        // the tie was cut, the body never runs and the text is dropped.
        tie->answer([&](Interpretation& run) { run.call_from_host(callback, { Value::string(std::move(text)) }); });
    });
}

void ProgramHost::set_application_property(Value key, Value value)
{
    std::lock_guard guard(m_run.lock());
    // The map is made on the first set only; until then, reads answer a missing value without
    // making it.
    if (m_application_properties.is_missing())
        m_application_properties = HostMap::make().value();
    m_application_properties.as_map().entries().set(std::move(key), std::move(value));
}

Value ProgramHost::application_property(Value const& key)
{
    std::lock_guard guard(m_run.lock());
    if (m_application_properties.is_missing())
        return Value();
    Value const* found = m_application_properties.as_map().entries().find(key);
    return found ? *found : Value();
}

void ProgramHost::set_global_callback(Text name, Value function)
{
    std::lock_guard guard(m_run.lock());
    // Setting a name that already exists replaces its earlier function.
    m_global_callbacks[std::move(name)] = std::move(function);
}

Value ProgramHost::global_callback(Text const& name)
{
    std::lock_guard guard(m_run.lock());
    auto found = m_global_callbacks.find(name);
    return found == m_global_callbacks.end() ? Value() : found->second;
}

void ProgramHost::set_main_layout_item(Value item)
{
    std::lock_guard guard(m_run.lock());
    m_main_layout_item = std::move(item);
}

Value ProgramHost::main_layout_item()
{
    std::lock_guard guard(m_run.lock());
    // The missing value is still returned after the log line; callers get nothing rather than an
    // error.
    if (m_main_layout_item.is_missing())
        HostServices::log_not_present("layout");
    return m_main_layout_item;
}

}
