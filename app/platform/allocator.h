#pragma once

namespace corvane::platform {

// Sets the allocator up for the whole process, before its threads start.
// - Its fast bins are off. Small blocks freed into them piled up by the thousand (the strings and
//   nodes of a page of rows built and dropped) until one later allocation on the main thread
//   gathered them all: 5-10 ms in one turn, with the heap's lock held against the workers. Freed
//   blocks now join their neighbours as they are freed; each thread's own cache still serves
//   the small blocks it frees and takes.
// - Every thread takes its blocks from the one heap, blocks of up to 32 MB included, and the
//   heap's first 256 MB of addresses are reserved at once and advised for huge pages. A first
//   read of 100,000 files makes about a hundred megabytes of records and rows on several
//   threads, and faulting that memory in 4 KB at a time, each thread in fresh pages of a pool of
//   its own, cost more than the work done on it. What a read frees stays in the heap for the
//   next one, until `handBackFreeMemory`.
void setUpAllocator();

// Gives the heap's pages that no block uses back to the system: what `setUpAllocator` lets the
// heap keep, for a process under memory pressure.
void handBackFreeMemory();

}  // namespace corvane::platform
