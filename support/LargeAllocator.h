#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace zentu {

// Memory for the front end's big per-parse arrays (nodes, memo tables):
// tens of megabytes, filled once and freed together. Blocks of 2 MiB and more
// come straight from the system on 2 MiB boundaries, marked for huge pages;
// one page fault then maps 2 MiB instead of 4 KiB, and page faults are a good
// part of a large parse's time. Smaller blocks use the ordinary heap.
void* allocate_large(size_t bytes);
void deallocate_large(void* pointer, size_t bytes);

template<typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template<typename U>
    LargeAllocator(LargeAllocator<U> const&) noexcept { }

    T* allocate(size_t count)
    {
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocate_large(count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count) noexcept { deallocate_large(pointer, count * sizeof(T)); }

    template<typename U>
    bool operator==(LargeAllocator<U> const&) const noexcept { return true; }
};

template<typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}
