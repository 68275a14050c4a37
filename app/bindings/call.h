#pragma once

#include <exception>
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

// The error of a call that the core reports as cancelled (status 3): the work stopped because
// it was asked to, nothing went wrong that the user must read.
struct CoreCallCancelled : std::exception {
    const char* what() const noexcept override { return "The core call was cancelled."; }
};

// Returns for status 0; throws the declared error (status 1, through the converter), a
// CoreCallCancelled (status 3) or a BindingInternalError.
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
