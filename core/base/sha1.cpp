#include "base/sha1.h"

#include <bit>
#include <cstring>

namespace corvane::core::sha1 {
namespace {

std::uint32_t load_big_endian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void compress(std::uint32_t (&state)[5], const unsigned char* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = load_big_endian(block + 4 * i);
    }
    for (int i = 16; i < 80; ++i) {
        w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    const auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
        const std::uint32_t next = std::rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    };
    for (int i = 0; i < 20; ++i) {
        step((b & c) | (~b & d), 0x5A827999u, w[i]);
    }
    for (int i = 20; i < 40; ++i) {
        step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
    }
    for (int i = 40; i < 60; ++i) {
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
    }
    for (int i = 60; i < 80; ++i) {
        step(b ^ c ^ d, 0xCA62C1D6u, w[i]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

Digest digest(std::string_view bytes) {
    std::uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t full = bytes.size() / 64 * 64;
    for (std::size_t offset = 0; offset < full; offset += 64) {
        compress(state, data + offset);
    }
    unsigned char tail[128] = {};
    const std::size_t rest = bytes.size() - full;
    std::memcpy(tail, data + full, rest);
    tail[rest] = 0x80;
    const std::size_t tail_size = rest + 9 <= 64 ? 64 : 128;
    const std::uint64_t bit_count = std::uint64_t{bytes.size()} * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tail_size - 1 - i] = static_cast<unsigned char>(bit_count >> (8 * i));
    }
    for (std::size_t offset = 0; offset < tail_size; offset += 64) {
        compress(state, tail + offset);
    }
    Digest result{};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            result[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
        }
    }
    return result;
}

}  // namespace corvane::core::sha1
