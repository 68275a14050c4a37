#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_ffi.h"

namespace corvane::bindings {

// Paths and names cross the interface as bytes.
inline std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Bytes that came back from the interface, as text.
inline std::string text_of(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

// A successful call's status with nothing in its buffer.
inline CoreCallStatus empty_status() {
    return CoreCallStatus{0, CoreBuffer{0, 0, nullptr}};
}

}  // namespace corvane::bindings
