/*
 * Hashes bytes with SHA-1 as they arrive. update gathers them into 64-byte blocks and hands each
 * full one to compress, which folds it into the five state words; finish pads the rest, appends
 * the length in bits and writes the state out big-endian. digest runs both over one view. finish
 * does not reset the state, so a Hasher serves one message.
 */
#include "base/sha1.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvane::core::sha1 {
namespace {

std::uint32_t load_big_endian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// One round on a rolling 16-word schedule; the five state words rotate through the arguments
// instead of being moved, which keeps them in registers.
template <int Round>
inline void round_step(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                       std::uint32_t& e, std::uint32_t (&w)[16]) {
    std::uint32_t word;
    if constexpr (Round < 16) {
        word = w[Round];
    } else {
        // Modulo 16, the offsets 13, 8, 2 and 0 pick the words 3, 8, 14 and 16 rounds back. Round
        // 16 reads w[13], w[8], w[2] and w[0], then overwrites w[0], the oldest.
        word = std::rotl(
            w[(Round + 13) & 15] ^ w[(Round + 8) & 15] ^ w[(Round + 2) & 15] ^ w[Round & 15], 1);
        w[Round & 15] = word;
    }
    std::uint32_t f;
    std::uint32_t k;
    if constexpr (Round < 20) {
        // Takes the bit of c where b is 1 and the bit of d where it is 0.
        f = d ^ (b & (c ^ d));
        k = 0x5A827999u;
    } else if constexpr (Round < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
    } else if constexpr (Round < 60) {
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDCu;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
    }
    e += std::rotl(a, 5) + f + k + word;
    b = std::rotl(b, 30);
}

// Unrolls the 80 rounds at compile time. After five steps each variable is back in its first role,
// so the next instantiation takes a to e in plain order.
template <int Round>
inline void rounds_from(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                        std::uint32_t& e, std::uint32_t (&w)[16]) {
    if constexpr (Round < 80) {
        round_step<Round>(a, b, c, d, e, w);
        round_step<Round + 1>(e, a, b, c, d, w);
        round_step<Round + 2>(d, e, a, b, c, w);
        round_step<Round + 3>(c, d, e, a, b, w);
        round_step<Round + 4>(b, c, d, e, a, w);
        rounds_from<Round + 5>(a, b, c, d, e, w);
    }
}

void compress(std::uint32_t (&state)[5], const unsigned char* block) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = load_big_endian(block + 4 * i);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    rounds_from<0>(a, b, c, d, e, w);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

Digest digest(std::string_view bytes) {
    Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

void Hasher::update(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    m_total += size;
    if (m_buffered > 0) {
        const std::size_t taken = std::min(size, sizeof m_block - m_buffered);
        std::memcpy(m_block + m_buffered, data, taken);
        m_buffered += taken;
        data += taken;
        size -= taken;
        if (m_buffered < sizeof m_block) {
            return;
        }
        compress(m_state, m_block);
        m_buffered = 0;
    }
    for (; size >= sizeof m_block; data += sizeof m_block, size -= sizeof m_block) {
        compress(m_state, data);
    }
    // Fewer than 64 bytes are left here, so m_buffered stays below 64 between calls and finish has
    // room for its 0x80 byte.
    std::memcpy(m_block, data, size);
    m_buffered = size;
}

Digest Hasher::finish() {
    unsigned char tail[128] = {};
    std::memcpy(tail, m_block, m_buffered);
    tail[m_buffered] = 0x80;
    // The 0x80 byte and the 8-byte length need nine bytes: 55 buffered bytes still fit one block,
    // 56 need two.
    const std::size_t tail_size = m_buffered + 9 <= 64 ? 64 : 128;
    const std::uint64_t bit_count = m_total * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tail_size - 1 - i] = static_cast<unsigned char>(bit_count >> (8 * i));
    }
    for (std::size_t offset = 0; offset < tail_size; offset += 64) {
        compress(m_state, tail + offset);
    }
    Digest result{};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            result[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
        }
    }
    return result;
}

}  // namespace corvane::core::sha1
