#pragma once

namespace corvane::platform {

// From now on every thread the process starts, whoever starts it (Qt's pools and its own
// threads, the core's readers, the standard library's threads), runs five steps of niceness
// below the calling thread, which is the main thread: the work done for a window gives way to
// the thread that draws it and takes its keys. Within the program's own share of the machine
// the main thread then gets a processor first, where a worker that parsed a hundred thousand
// rows beside it used to take half of one while the window waited; alone, a worker runs as
// fast as before. A git the workers start is lowered too, but runs in a session of its own,
// whose share the scheduler weighs apart.
//
// Called before any thread starts: a thread started before keeps the main thread's weight.
void setUpWorkerPriority();

}  // namespace corvane::platform
