#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zentu {

using LabelId = uint16_t;
constexpr LabelId k_no_label = 0xffff;

// Interns the node labels (rule names and the labels that relabelling and the
// interpretation definition add) so nodes and tables carry small ids.
class Labels {
public:
    LabelId intern(std::string_view name);
    LabelId find(std::string_view name) const;  // k_no_label when unknown
    std::string const& name(LabelId id) const { return m_names[id]; }
    size_t size() const { return m_names.size(); }

private:
    std::vector<std::string> m_names;
    std::unordered_map<std::string, LabelId> m_ids;
};

}
