#pragma once

#include "interpreter/Executor.h"
#include "interpreter/HostServices.h"
#include "objects/Value.h"
#include "support/Unicode.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace zentu {

class Interpretation;

// What a running program has of its host, beside the walk: the host's
// services, the messages queue behind "dispatch", the fetches behind
// "request", the application properties and global callbacks the scripts
// leave for the host, and the window's root layout item the host gives the
// program.
//
// Each run has one, made and owned by its Interpretation (`host()`), and
// gone with it. Its values are guarded by the run's interpreter lock, the
// one the script steps hold, so a host thread (the main thread asking for a
// property) and the steps take turns.
class ProgramHost {
public:
    explicit ProgramHost(Interpretation& run);
    ~ProgramHost();
    ProgramHost(ProgramHost const&) = delete;
    ProgramHost& operator=(ProgramHost const&) = delete;

    // The host's services for this run; a run without any by default. Set
    // before the program starts.
    void set_services(std::shared_ptr<HostServices> services) { m_services = std::move(services); }
    HostServices& services() { return *m_services; }

    // Calls `function` later, from the messages queue (a concurrent queue
    // of its own), with the elements of the host list `arguments`. Logs
    // "dispatch  : %@ - %@" when the call starts.
    void dispatch(Value function, Value arguments);
    // Fetches `url` and calls `callback` with the body as text (the empty
    // text when the fetch failed or the body is not UTF-8).
    void request(std::string const& url, Value callback);

    // Values the scripts leave for the host, keyed by the JSON form of the
    // key; nothing when absent.
    void set_application_property(Value key, Value value);
    Value application_property(Value const& key);
    // Callbacks the scripts register by name for host events.
    void set_global_callback(Text name, Value function);
    Value global_callback(Text const& name);
    // The script-visible handle of the window's root layout box: the shell
    // that made the window gives it to each run before the start. A run
    // without a window has no layout: asking for it logs "service not
    // present : layout" and answers nothing.
    void set_main_layout_item(Value item);
    Value main_layout_item();

    // For the run's teardown, without the interpreter lock: the blocks still
    // queued for dispatch run (they enter the run) before the scopes go.
    void finish_dispatch();
    // For the run's teardown, under the interpreter lock: the global
    // callbacks go before the scopes they close over are torn down.
    void drop_global_callbacks();

private:
    Interpretation& m_run;
    // Destroyed in the reverse of this order, after the run's scopes have
    // been torn down.
    std::shared_ptr<HostServices> m_services;
    std::unique_ptr<Executor> m_messages_queue;
    Value m_application_properties;  // a host map, made on first use
    std::unordered_map<Text, Value> m_global_callbacks;
    Value m_main_layout_item;
};

}
