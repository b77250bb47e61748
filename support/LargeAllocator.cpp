#include "support/LargeAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace zentu {

namespace {

constexpr size_t k_huge_page = size_t(2) << 20;

size_t round_up(size_t bytes) { return (bytes + k_huge_page - 1) & ~(k_huge_page - 1); }

}

void* allocate_large(size_t bytes)
{
    if (bytes < k_huge_page) {
        void* pointer = std::malloc(bytes == 0 ? 1 : bytes);
        if (!pointer)
            throw std::bad_alloc();
        return pointer;
    }
    // Map one huge page more than needed, then unmap the parts before the
    // first 2 MiB boundary and after the block.
    size_t const length = round_up(bytes);
    void* mapped = mmap(nullptr, length + k_huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto base = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t aligned = (base + k_huge_page - 1) & ~(uintptr_t(k_huge_page) - 1);
    if (aligned > base)
        munmap(mapped, aligned - base);
    size_t tail = (base + length + k_huge_page) - (aligned + length);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Advice only: without huge pages the block works the same.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void deallocate_large(void* pointer, size_t bytes)
{
    if (!pointer)
        return;
    if (bytes < k_huge_page) {
        std::free(pointer);
        return;
    }
    munmap(pointer, round_up(bytes));
}

}
