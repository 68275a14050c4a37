#include "platform/allocator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace corvane::platform {

void setUpAllocator() {
    ::mallopt(M_MXFAST, 0);
    constexpr std::size_t reserved = std::size_t{256} << 20;
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Above the reserve, which a trim would otherwise hand back as soon as it is freed.
    ::mallopt(M_TRIM_THRESHOLD, 384 << 20);
#if !defined(__SANITIZE_ADDRESS__)
    // Addresses only: the block is freed untouched, and the heap keeps it as its free top. The
    // sanitizer's allocator keeps no such heap, and would poison the whole block instead.
    constexpr int defaultMappedBlockLimit = 65536;
    ::mallopt(M_MMAP_MAX, 0);
    const auto start = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    void* const block = std::malloc(reserved);
    ::mallopt(M_MMAP_MAX, defaultMappedBlockLimit);
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    std::free(block);
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    if (block != nullptr && start != static_cast<std::uintptr_t>(-1) && end > first) {
        // Only advice: without transparent huge pages the kernel refuses it, and nothing changes.
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#endif
}

void handBackFreeMemory() {
    ::malloc_trim(0);
}

}  // namespace corvane::platform
