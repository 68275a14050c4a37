#include "git/process_read_limit.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace corvane::core::command {

std::size_t process_read_limit() {
    static const std::size_t limit = [] {
        std::size_t processors = std::thread::hardware_concurrency();
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
            processors = static_cast<std::size_t>(CPU_COUNT(&allowed));
        }
        return std::max<std::size_t>(processors, process_read_minimum + 1) - 1;
    }();
    return limit;
}

const std::shared_ptr<ReadConcurrencyLimiter>& process_read_limiter() {
    // Never destroyed: a worker of a pool that is being retired can still wait for a permit while
    // the process ends, after function statics are gone.
    static const auto& limiter = *new std::shared_ptr<ReadConcurrencyLimiter>(
        std::make_shared<ReadConcurrencyLimiter>(process_read_limit()));
    return limiter;
}

}  // namespace corvane::core::command
