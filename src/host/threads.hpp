// What the process asks of the system about its threads and signals.
#pragma once

#include <cstddef>
#include <functional>

namespace tevask::host {

// Names the calling thread as the system's tools show it (at most 15 bytes are kept).
void name_this_thread(const char* name);

// Runs `work` on a new thread named `name` with a stack of `stack_bytes` and waits for it.
// False when no such thread could be made; `work` then never ran.
[[nodiscard]] bool run_on_own_stack(std::size_t stack_bytes, const char* name,
                                    const std::function<void()>& work);

// A write to a pipe or socket whose reader is gone fails with an error instead of ending the
// process.
void ignore_broken_pipes();

}  // namespace tevask::host
