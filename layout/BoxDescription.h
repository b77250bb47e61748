#pragma once

#include "support/Unicode.h"

#include <optional>
#include <vector>

namespace zentu {

class Value;

// The keys of a box description, each present only when the description
// gave it a value of the right kind. `set_box` on a box applies it.
struct BoxDescription {
    std::optional<double> set_width;
    std::optional<double> set_height;
    std::optional<int> width_type;
    std::optional<int> height_type;
    // The number as given: 1 asks for a horizontal row of children.
    std::optional<double> orientation;
    std::optional<int> overflow;
    std::optional<bool> display;
    std::optional<int> horizontal_alignment;
    std::optional<int> vertical_alignment;
    std::optional<std::vector<double>> set_rectangle;
    std::optional<std::vector<bool>> rectangle_type;
    std::optional<std::vector<double>> rectangle_addition;
    std::optional<std::vector<double>> rectangle_subtraction;
    std::optional<Text> string_content;

    // Reads a host map as the ToJSON converter makes it from a script
    // dictionary. Numbers may be integers or decimals; integer fields take
    // the number truncated towards zero. A key whose value is of another
    // kind (a string for a size, a number for a list) is left out, and so is
    // everything when the value is not a map. In the lists, an entry that is
    // not a number counts as -1 (not used), or as false in "rectangle_type".
    static BoxDescription from_host_map(Value const& map);
};

}
