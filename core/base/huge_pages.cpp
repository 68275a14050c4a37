#include "base/huge_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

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

void populate_free_heap(std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The main heap lies below the program break; the allocator says how large it is.
    const struct mallinfo2 usage = ::mallinfo2();
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(page - 1);
    if (usage.arena == 0 || usage.arena >= end) {
        return;
    }
    const std::uintptr_t start = (end - usage.arena + page - 1) & ~(page - 1);
    if (end <= start) {
        return;
    }
    std::vector<unsigned char> resident((end - start) / page);
    if (::mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) {
        return;
    }
    const auto resident_bytes =
        static_cast<std::size_t>(
            std::ranges::count_if(resident, [](unsigned char state) { return (state & 1) != 0; })) *
        page;
    // A heap that has held as much before is left alone: the memory its earlier work freed is
    // faulted in already and serves the work again, and more would only make the program larger.
    if (resident_bytes >= bytes) {
        return;
    }
    const std::size_t free_resident =
        resident_bytes > usage.uordblks ? resident_bytes - usage.uordblks : 0;
    // The heap's top, which the allocator carves large blocks from, begins at the first stretch
    // of a huge page never touched.
    const std::size_t run_pages = huge_page / page;
    std::size_t run = 0;
    std::size_t top = resident.size();
    for (std::size_t index = 0; index < resident.size(); ++index) {
        run = (resident[index] & 1) != 0 ? 0 : run + 1;
        if (run == run_pages) {
            top = index + 1 - run_pages;
            break;
        }
    }
    if (top == resident.size()) {
        return;
    }
    const std::uintptr_t from = start + top * page;
    const std::size_t wanted = (bytes - free_resident + page - 1) & ~(page - 1);
    const std::uintptr_t to = end - from > wanted ? from + wanted : end;
    // From the far end down, so that this meets the caller's own first writes, which go up from
    // the near end, rather than trailing behind them.
    for (std::uintptr_t high = to; high > from;) {
        const std::uintptr_t low = high - from > huge_page ? high - huge_page : from;
        if (::madvise(reinterpret_cast<void*>(low), high - low, MADV_POPULATE_WRITE) != 0) {
            return;
        }
        high = low;
    }
}

void populate_free_heap_beside(std::size_t bytes) {
    try {
        std::thread([bytes] { populate_free_heap(bytes); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the caller faults the memory in itself, as it always could.
    }
}

}  // namespace corvane::core::huge_pages
