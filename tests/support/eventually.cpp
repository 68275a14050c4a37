#include "support/eventually.h"

#include <thread>

namespace corvane::test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds poll) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace corvane::test
