/*
 * Both public waits run one polling loop and differ only in their time bound and poll interval.
 */
#include "support/eventually.h"

#include <thread>

namespace corvane::test {
namespace {

// Checks the condition before the clock, so a zero bound still tests it once; the wait can overrun
// by one poll plus the condition's own time.
bool wait_for(std::chrono::milliseconds bound, std::chrono::milliseconds poll,
              const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds poll) {
    return wait_for(std::chrono::seconds(20), poll, condition);
}

bool within(std::chrono::milliseconds bound, const std::function<bool()>& condition) {
    return wait_for(bound, std::chrono::milliseconds(5), condition);
}

}  // namespace corvane::test
