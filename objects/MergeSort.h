#pragma once

#include "objects/Value.h"

#include <cstddef>
#include <vector>

namespace zentu {

// A stable bottom-up merge sort that asks for one comparison at a time, so
// that the comparisons can be answered later (a script comparator answers
// from later steps of the walk). It sorts a private copy: whatever the
// answers are, and whatever the comparator does to the list it came from,
// the result is a permutation of the items it started with.
class MergeSort {
public:
    explicit MergeSort(std::vector<Value> items);

    bool done() const { return m_width >= m_items.size(); }
    // The pair the next comparison is about; only while not done.
    Value const& first() const { return m_items[m_left]; }
    Value const& second() const { return m_items[m_right]; }
    // The comparator's answer for (first, second): one that truncates to -1
    // puts the second before the first; any other keeps their order.
    void answer(Value const& answer);
    // The sorted items, once done.
    std::vector<Value> take() { return std::move(m_items); }

private:
    void start_run();
    // Moves what needs no comparison, up to the next comparison or the end.
    void settle();

    std::vector<Value> m_items;
    std::vector<Value> m_merged;
    size_t m_width { 1 };
    size_t m_start { 0 };
    size_t m_left { 0 };
    size_t m_middle { 0 };
    size_t m_right { 0 };
    size_t m_end { 0 };
    size_t m_out { 0 };
};

}
