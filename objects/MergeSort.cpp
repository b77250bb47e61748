/*
 * Runs a bottom-up merge sort as a resumable state machine. start_run sets the bounds of the next
 * pair of runs, and settle moves elements that need no comparison, advances the pair and ends each
 * pass. answer moves one compared element and resumes. The constructor already settles, so an
 * empty or one-item list is done at once.
 */
#include "objects/MergeSort.h"

#include "objects/Operators.h"

#include <algorithm>
#include <cmath>

namespace zentu {

MergeSort::MergeSort(std::vector<Value> items)
    : m_items(std::move(items))
    , m_merged(m_items.size())
{
    start_run();
    settle();
}

void MergeSort::start_run()
{
    // The last pair may be short: with no right run, middle and end are both the size, and the
    // left run is copied alone.
    m_middle = std::min(m_start + m_width, m_items.size());
    m_end = std::min(m_start + 2 * m_width, m_items.size());
    m_left = m_start;
    m_right = m_middle;
    m_out = m_start;
}

void MergeSort::settle()
{
    while (!done()) {
        if (m_left < m_middle && m_right < m_end)
            return;
        while (m_left < m_middle)
            m_merged[m_out++] = std::move(m_items[m_left++]);
        while (m_right < m_end)
            m_merged[m_out++] = std::move(m_items[m_right++]);
        m_start += 2 * m_width;
        if (m_start >= m_items.size()) {
            // Every slot has been written this pass, so the buffers swap roles for the next pass
            // at double the width.
            m_items.swap(m_merged);
            m_width *= 2;
            m_start = 0;
        }
        start_run();
    }
}

void MergeSort::answer(Value const& answer)
{
    // Only an answer that truncates to exactly -1 takes the right item: -1.7 does, -2 does not.
    // Ties take the left item, which keeps the sort stable.
    bool second_first = std::trunc(number_of(resolve(answer))) == -1.0;
    m_merged[m_out++] = std::move(second_first ? m_items[m_right++] : m_items[m_left++]);
    settle();
}

}
