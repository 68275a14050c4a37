#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::core::sha1 {

using Digest = std::array<std::uint8_t, 20>;

// The SHA-1 of the bytes, as git uses it for the trailing checksum of its index file.
Digest digest(std::string_view bytes);

// The SHA-1 of bytes that arrive in pieces, so that a large file is hashed without holding it.
class Hasher {
  public:
    void update(std::string_view bytes);
    Digest finish();

  private:
    std::uint32_t m_state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    unsigned char m_block[64] = {};
    std::size_t m_buffered = 0;
    std::uint64_t m_total = 0;
};

}  // namespace corvane::core::sha1
