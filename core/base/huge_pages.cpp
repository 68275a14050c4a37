#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace corvane::core::huge_pages {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
// Below this a block spans few huge pages, and most of it may already be faulted in.
constexpr std::size_t smallest = std::size_t{8} << 20;

}  // namespace

void advise(const void* data, std::size_t bytes) {
    if (data == nullptr || bytes < smallest) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (start + bytes) & ~(huge_page - 1);
    if (last <= first) {
        return;
    }
    // Only advice: a kernel without transparent huge pages refuses it, and nothing changes.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace corvane::core::huge_pages
