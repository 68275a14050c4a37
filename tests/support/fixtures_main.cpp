#include <exception>
#include <iostream>

#include "support/large_history.h"

// Builds the shared fixtures before the tests that read them start, so that no test spends its
// own time limit building one or waiting for another process to finish it.
int main() {
    try {
        std::cout << "large history: " << corvane::test::large_history().path.string() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "could not build the shared fixtures: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
