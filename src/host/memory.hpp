// What the process asks of the system's allocator, so that memory a burst of terminal output
// took is given back once the burst is over.
#pragma once

#include <cstddef>

namespace tevask::host {

// At start, before any thread: a few malloc arenas instead of eight per core, and large blocks
// mapped on their own, so the buffers of a flood return to the system when freed instead of
// staying behind as fragments of arenas that the next burst may never reuse.
void bound_allocator();

// Counts bytes of churn (terminal output read, records dropped). Cheap: one atomic add.
void note_churn(std::size_t bytes);

// Starts a thread that hands free memory back to the system once churn has been seen and then
// stopped for a moment. Once per process.
void start_trimmer();

}  // namespace tevask::host
