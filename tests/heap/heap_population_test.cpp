#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/huge_pages.h"

namespace corvane::core::huge_pages {
namespace {

constexpr std::size_t megabyte = std::size_t{1} << 20;

// Sets up this process's heap as the program sets up its own: one heap, large blocks taken from
// it, and a block reserved at its top that is freed untouched.
void reserveHeap(std::size_t bytes) {
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_MAX, 0);
    void* const block = std::malloc(bytes);
    ::mallopt(M_MMAP_MAX, 65536);
    ASSERT_NE(block, nullptr);
    std::free(block);
}

std::size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("RssAnon:")) {
            return std::strtoull(line.c_str() + 8, nullptr, 10) * 1024;
        }
    }
    ADD_FAILURE() << "/proc/self/status names no RssAnon";
    return 0;
}

// A kernel older than 5.14 refuses to fault memory in ahead, and the heap is left as it is.
bool kernelFaultsInAhead() {
    void* const page =
        ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return false;
    }
    const bool done = ::madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
    ::munmap(page, 4096);
    return done;
}

TEST(HeapPopulation, FaultsInTheTopOnceLeavingTheHeapAsItWas) {
    if (!kernelFaultsInAhead()) {
        GTEST_SKIP() << "this kernel does not fault memory in ahead";
    }
    reserveHeap(256 * megabyte);
    // A block in use, whose bytes must stay as they were written.
    auto* const kept = static_cast<unsigned char*>(std::malloc(megabyte));
    for (std::size_t index = 0; index < megabyte; ++index) {
        kept[index] = static_cast<unsigned char>(index * 7 + 3);
    }
    const std::size_t before = residentBytes();
    populate_free_heap(48 * megabyte);
    const std::size_t populated = residentBytes();
    EXPECT_GE(populated, before + 46 * megabyte);
    EXPECT_LE(populated, before + 52 * megabyte);

    // The heap holds that memory free now: asked again, nothing more is faulted in.
    populate_free_heap(48 * megabyte);
    EXPECT_LE(residentBytes(), populated + megabyte);

    // It is the memory the allocator hands out next: a large block written whole grows nothing.
    auto* const large = static_cast<unsigned char*>(std::malloc(40 * megabyte));
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 40 * megabyte);
    EXPECT_LE(residentBytes(), populated + 2 * megabyte);
    std::free(large);

    for (std::size_t index = 0; index < megabyte; ++index) {
        ASSERT_EQ(kept[index], static_cast<unsigned char>(index * 7 + 3)) << "at " << index;
    }
    std::free(kept);
}

TEST(HeapPopulation, StopsAtTheEndOfTheHeap) {
    if (!kernelFaultsInAhead()) {
        GTEST_SKIP() << "this kernel does not fault memory in ahead";
    }
    reserveHeap(32 * megabyte);
    const std::size_t heap = ::mallinfo2().arena;
    const std::size_t before = residentBytes();
    populate_free_heap(4 * heap);
    const std::size_t after = residentBytes();
    EXPECT_GE(after, before + 8 * megabyte);
    EXPECT_LE(after, before + heap);
}

}  // namespace
}  // namespace corvane::core::huge_pages
