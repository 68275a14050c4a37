#pragma once

#include <string>
#include <string_view>

#include "bindings/codec.h"
#include "corvane_ffi.h"

namespace corvane::bindings {

// Shows the message and ends the process at once.
[[noreturn]] void fatalError(std::string_view message);

// Stops the program unless the core is the one the application was built against. Checks once
// per process; every path to the core passes here first.
void ensureInterfaceInitialized();

inline CoreCallStatus emptyCallStatus() {
    return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}};
}

// Lifts the declared error of a status-1 call from its buffer and throws it.
using ErrorConverter = void (*)(CoreBuffer);

// Returns for status 0; throws the declared error (status 1, through the converter) or a
// BindingInternalError; stops the program for status 3.
void checkCallStatus(CoreCallStatus& status, ErrorConverter converter);
// For calls whose failure is a fatal stop: non-throwing methods, clones, releases, buffers.
void checkCallStatusOrStop(CoreCallStatus& status);

// Inside a catch block: the text of the exception being handled, for a callback slot that
// reports it to the core.
std::string currentExceptionText();

// A result conversion of a non-throwing method: a failure stops the program.
template <class Lift>
auto liftOrStop(Lift&& lift) {
    try {
        return lift();
    } catch (const BindingInternalError& error) {
        fatalError(error.errorDescription());
    }
}

}  // namespace corvane::bindings
