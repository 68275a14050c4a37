#pragma once

#include <functional>
#include <system_error>
#include <thread>

namespace corvane::core::beside {

// Starts `work` on its own thread, or runs it right here when no thread can be started; either
// way it has finished once the returned thread is joined or dropped.
inline std::jthread start(const std::function<void()>& work) {
    try {
        return std::jthread(work);
    } catch (const std::system_error&) {
        work();
        return {};
    }
}

}  // namespace corvane::core::beside
