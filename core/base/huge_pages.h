#pragma once

#include <cstddef>

namespace corvane::core::huge_pages {

// Asks the kernel to back a large block that is about to be written whole, such as the line
// records of a diff of a million lines, with huge pages where it can: faulting in small pages
// one by one costs more than writing the records. Smaller blocks, and systems that refuse, are
// left as they are.
void advise(const void* data, std::size_t bytes);

// Makes sure that the free part of a heap that never held `bytes` holds that much memory backed
// by the kernel, faulting in the untouched top of the heap. The contents of the heap stay as they
// are, so this may run beside any thread that allocates. It returns once done; a system that
// cannot fault in memory ahead is left as it is.
void populate_free_heap(std::size_t bytes);

// The same on a thread of its own, so that the memory is faulted in while the caller starts to
// fill it from the other end: for work about to grow the heap by tens of megabytes, where the
// kernel's first fault of each page is dearer than writing it.
void populate_free_heap_beside(std::size_t bytes);

}  // namespace corvane::core::huge_pages
