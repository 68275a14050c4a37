/*
 * Turns the status of a core call into a plain return, an exception or a fatal stop, and checks
 * once per process that the core matches the application. Releasing an error buffer is itself a
 * core call, so checkCallStatus, releaseCoreBuffer and checkCallStatusOrStop call each other in a
 * circle, which ends once a release reports status 0.
 */
#include "bindings/call.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "bindings/compatibility.h"

namespace corvane::bindings {

void fatalError(std::string_view message) {
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

std::uint8_t checkInterfaceCompatibility() {
    if (corvane_ffi_contract_version() != expectedContractVersion) {
        return 1;
    }
    for (std::size_t i = 0; i < expectedChecksumCount; ++i) {
        if (expectedChecksums[i].function() != expectedChecksums[i].expected) {
            return 2;
        }
    }
    // Reached only after version and checksums have matched, so a mismatched core is never given
    // the callback tables.
    registerCallbackTables();
    return 0;
}

void ensureInterfaceInitialized() {
    // The first caller runs the check while other threads wait for its result. Nothing the check
    // calls may come back here, since re-entering a static's initializer is undefined.
    static const std::uint8_t state = checkInterfaceCompatibility();
    switch (state) {
        case 0:
            return;
        case 1:
            fatalError("contract version mismatch: try cleaning and rebuilding your project");
        default:
            fatalError("API checksum mismatch: try cleaning and rebuilding your project");
    }
}

void releaseCoreBuffer(CoreBuffer buffer) {
    ensureInterfaceInitialized();
    CoreCallStatus status = emptyCallStatus();
    corvane_ffi_core_buffer_free(buffer, &status);
    checkCallStatusOrStop(status);
}

void checkCallStatus(CoreCallStatus& status, ErrorConverter converter) {
    switch (static_cast<std::uint8_t>(status.code)) {
        case 0:
            return;
        case 1:
            // A null converter means the call declares no error of its own, so status 1 then
            // counts as a binding failure.
            if (converter != nullptr) {
                converter(status.error_buf);
            }
            releaseCoreBuffer(status.error_buf);
            throw BindingInternalError(BindingInternalError::unexpectedCallError);
        case 2: {
            // The text is copied out first, because the bytes must not be read after the release.
            std::string message =
                status.error_buf.len > 0 && status.error_buf.data != nullptr
                    ? decodeUtf8(status.error_buf.data,
                                 static_cast<std::size_t>(status.error_buf.len))
                    : std::string("The core failed unexpectedly without a message");
            releaseCoreBuffer(status.error_buf);
            throw BindingInternalError(BindingInternalError::corePanic, std::move(message));
        }
        case 3:
            releaseCoreBuffer(status.error_buf);
            throw CoreCallCancelled();
        default:
            throw BindingInternalError(BindingInternalError::unexpectedCallStatusCode);
    }
}

std::string currentExceptionText() {
    try {
        // Rethrows the exception in flight to learn its type. Outside a catch block this would end
        // the process.
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "The callback threw an exception that carries no text";
    }
}

void checkCallStatusOrStop(CoreCallStatus& status) {
    try {
        checkCallStatus(status, nullptr);
    } catch (const BindingInternalError& error) {
        fatalError(error.errorDescription());
    }
}

}  // namespace corvane::bindings
