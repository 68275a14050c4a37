#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/call.h"

namespace corvane::bindings {

// One exported session function called the C way with one malformed argument.
struct LiftFailureRow {
    const char* argument;
    std::function<void(std::uint64_t handle, CoreCallStatus* status)> call;
};

inline CoreBuffer bytes_buffer(const std::vector<std::uint8_t>& bytes) {
    return coreBufferFromBytes(bytes.data(), bytes.size());
}

inline CoreBuffer text_buffer(const std::string& text) {
    return coreBufferFromText(text);
}

// A well-formed record followed by one byte too many.
template <class Converter, class Value>
CoreBuffer with_junk(const Value& value) {
    std::vector<std::uint8_t> bytes;
    Converter::write(value, bytes);
    bytes.push_back(0);
    return bytes_buffer(bytes);
}

// The frame's message for the row's call on a new reference of the session, or "" when the
// frame did not refuse it.
inline std::string frame_refusal(const RepositorySession& session, const LiftFailureRow& row) {
    CoreCallStatus status = emptyCallStatus();
    std::uint64_t handle = corvane_ffi_fn_clone_repositorysession(session.handle(), &status);
    checkCallStatusOrStop(status);
    row.call(handle, &status);
    if (status.code != 2) {
        return "";
    }
    std::string message(reinterpret_cast<const char*>(status.error_buf.data),
                        static_cast<std::size_t>(status.error_buf.len));
    CoreCallStatus release = emptyCallStatus();
    corvane_ffi_core_buffer_free(status.error_buf, &release);
    return message;
}

}  // namespace corvane::bindings
