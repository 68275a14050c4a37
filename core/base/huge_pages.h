#pragma once

#include <cstddef>

namespace corvane::core::huge_pages {

// Asks the kernel to back a large block that is about to be written whole, such as the line
// records of a diff of a million lines, with huge pages where it can: faulting in small pages
// one by one costs more than writing the records. Smaller blocks, and systems that refuse, are
// left as they are.
void advise(const void* data, std::size_t bytes);

}  // namespace corvane::core::huge_pages
