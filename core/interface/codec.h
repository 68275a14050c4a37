#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "corvane_ffi.h"

namespace corvane::core::interface {

// A malformed argument or a value that cannot be written. Only the exported call frame sees it:
// it ends the call with status 2 before the operation runs, or before a result is handed over.
class InterfaceFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_invalid_enum_value(std::string_view name, std::int32_t index);

// Reads one byte-stream value in place from an argument buffer.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_remaining(size) {}

    bool read_bool();
    std::uint8_t read_uint8();
    std::uint32_t read_uint32();
    std::int32_t read_int32();
    std::uint64_t read_uint64();
    std::int64_t read_int64();
    // Checked UTF-8.
    std::string read_string();
    // Raw bytes, read byte by byte as a sequence of UInt8.
    std::string read_data();
    // An optional value's tag: whether the value follows.
    bool read_option_tag();
    // A sequence's element count.
    std::size_t read_count();
    // Room to reserve for `count` elements: never more than the bytes left could hold, so that
    // a forged count cannot make the core allocate.
    std::size_t reservation(std::size_t count) const {
        return count < m_remaining ? count : m_remaining;
    }

    std::size_t remaining() const { return m_remaining; }

  private:
    const std::uint8_t* take(std::size_t count);

    const std::uint8_t* m_data;
    std::size_t m_remaining;
};

// Appends byte-stream values to storage that becomes a result buffer without a copy.
class Writer {
  public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    // Inline: a result of a million records writes several million of these.
    void write_bool(bool value) { write_uint8(value ? 1 : 0); }
    void write_uint8(std::uint8_t value) {
        reserve(1);
        m_data[m_size++] = value;
    }
    // Big-endian, stored at once: byte stores through the buffer may alias the writer's own
    // fields, which made the compiler reload them after every byte.
    void write_uint32(std::uint32_t value) {
        reserve(4);
        const std::uint32_t stored = big_endian(value);
        std::memcpy(m_data + m_size, &stored, 4);
        m_size += 4;
    }
    void write_int32(std::int32_t value) { write_uint32(static_cast<std::uint32_t>(value)); }
    void write_uint64(std::uint64_t value) {
        reserve(8);
        const std::uint64_t stored = big_endian(value);
        std::memcpy(m_data + m_size, &stored, 8);
        m_size += 8;
    }
    void write_int64(std::int64_t value) { write_uint64(static_cast<std::uint64_t>(value)); }
    void write_string(std::string_view value);
    void write_data(std::string_view value) { write_string(value); }
    void write_count(std::size_t count);
    void write_bytes(const void* data, std::size_t size);

    // Hands the storage over as a core-owned buffer.
    CoreBuffer finish();

  private:
    template <class Value>
    static Value big_endian(Value value) {
        if constexpr (std::endian::native == std::endian::little) {
            return std::byteswap(value);
        } else {
            return value;
        }
    }
    void reserve(std::size_t extra) {
        if (m_capacity - m_size < extra) {
            grow(extra);
        }
    }
    void grow(std::size_t extra);

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// A buffer holding exactly the given bytes (a top-level String result).
CoreBuffer text_buffer(std::string_view text);

// Releases the storage of a buffer that `Writer::finish` handed out.
void free_buffer_storage(std::uint8_t* data);

// Buffers handed out by `Writer::finish` and not yet released, by the application or the core.
// Zero once every buffer of finished calls went back; the leak checks of the tests read it.
std::int64_t live_buffer_count();

// Checks UTF-8 as the interface's readers do; the message names the first bad sequence.
// Empty when the bytes are valid.
std::string utf8_error(std::string_view bytes);

// Overwrites memory that held a secret, in a way the compiler may not drop.
void wipe(void* data, std::size_t size);

}  // namespace corvane::core::interface
