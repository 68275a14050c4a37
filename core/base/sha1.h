#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane::core::sha1 {

using Digest = std::array<std::uint8_t, 20>;

// The SHA-1 of the bytes, as git uses it for the trailing checksum of its index file.
Digest digest(std::string_view bytes);

}  // namespace corvane::core::sha1
