/*
 * Gives each distinct name a dense id in first-seen order and maps names and ids both ways.
 */
#include "frontend/Labels.h"

#include <cstdio>
#include <cstdlib>

namespace zentu {

LabelId Labels::intern(std::string_view name)
{
    auto it = m_ids.find(std::string(name));
    if (it != m_ids.end())
        return it->second;
    // 0xffff is reserved as k_no_label, so ids stop at 65534 and one more new name aborts.
    if (m_names.size() >= k_no_label) {
        std::fprintf(stderr, "internal error: too many labels\n");
        std::abort();
    }
    auto id = LabelId(m_names.size());
    m_names.emplace_back(name);
    m_ids.emplace(std::string(name), id);
    return id;
}

LabelId Labels::find(std::string_view name) const
{
    auto it = m_ids.find(std::string(name));
    return it == m_ids.end() ? k_no_label : it->second;
}

}
