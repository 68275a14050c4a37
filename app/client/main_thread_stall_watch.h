#pragma once

namespace corvane::client {

// While the performance output is on, notes every time the main thread came to its events
// late, from now on: each stall of 10 ms or more becomes a "main_thread_stall" event whose count
// is its length in microseconds, measured as the lateness of a 2 ms timer. Without the output
// nothing runs. Called on the main thread; a second call changes nothing.
void watchMainThreadStalls();

}  // namespace corvane::client
