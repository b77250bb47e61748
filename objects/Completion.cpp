#include "objects/Completion.h"

#include <vector>

namespace zentu {

namespace {

// Per thread: the completions set aside while one is being destroyed. After
// the thread's own teardown has ended this list, destruction is direct again.
struct SetAside {
    bool destroying { false };
    std::vector<Completion> waiting;
    ~SetAside() { t_gone = true; }
    static thread_local bool t_gone;
};
thread_local bool SetAside::t_gone = false;
thread_local SetAside t_set_aside;

}

void Completion::destroy(Operations const* operations, void* storage) noexcept
{
    if (SetAside::t_gone) {
        operations->destroy(storage);
        return;
    }
    SetAside& set_aside = t_set_aside;
    if (set_aside.destroying) {
        Completion later;
        operations->relocate(storage, later.m_storage);
        later.m_operations = operations;
        set_aside.waiting.push_back(std::move(later));
        return;
    }
    set_aside.destroying = true;
    operations->destroy(storage);
    while (!set_aside.waiting.empty()) {
        Completion next = std::move(set_aside.waiting.back());
        set_aside.waiting.pop_back();
        Operations const* next_operations = std::exchange(next.m_operations, nullptr);
        next_operations->destroy(next.m_storage);
    }
    set_aside.destroying = false;
}

}
