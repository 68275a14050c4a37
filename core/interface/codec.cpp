#include "interface/codec.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/huge_pages.h"

namespace corvane::core::interface {

namespace {

constexpr std::size_t MAX_LENGTH = INT32_MAX;
// From this capacity on, a writer's block grows at once to at least MAPPED_ROOM, and then
// fourfold.
constexpr std::size_t LARGE_GROWTH = std::size_t{1} << 20;
// Above the allocator's largest threshold for mapping a block by itself (32 MiB), and as large
// as a thread's heap: a block this size is always a mapping of its own, whose room costs address
// space only until it is written and which later growth remaps instead of copying.
constexpr std::size_t MAPPED_ROOM = std::size_t{64} << 20;

// Storage for empty results: a non-null address that is never read or freed.
std::uint8_t EMPTY_STORAGE = 0;

std::atomic<std::int64_t> live_buffers{0};

std::uint64_t read_big_endian(const std::uint8_t* bytes, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

bool continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

void throw_invalid_enum_value(std::string_view name, std::int32_t index) {
    throw InterfaceFailure("Invalid " + std::string(name) +
                           " enum value: " + std::to_string(index));
}

const std::uint8_t* Reader::take(std::size_t count) {
    if (m_remaining < count) {
        throw InterfaceFailure("not enough bytes remaining in buffer (" +
                               std::to_string(m_remaining) + " < " + std::to_string(count) + ")");
    }
    const std::uint8_t* start = m_data;
    m_data += count;
    m_remaining -= count;
    return start;
}

bool Reader::read_bool() {
    std::uint8_t byte = *take(1);
    if (byte > 1) {
        throw InterfaceFailure("unexpected byte for Boolean");
    }
    return byte == 1;
}

std::uint8_t Reader::read_uint8() {
    return *take(1);
}

std::uint32_t Reader::read_uint32() {
    return static_cast<std::uint32_t>(read_big_endian(take(4), 4));
}

std::int32_t Reader::read_int32() {
    return static_cast<std::int32_t>(read_uint32());
}

std::uint64_t Reader::read_uint64() {
    return read_big_endian(take(8), 8);
}

std::int64_t Reader::read_int64() {
    return static_cast<std::int64_t>(read_uint64());
}

std::size_t Reader::read_count() {
    std::int32_t count = read_int32();
    if (count < 0) {
        throw InterfaceFailure("out of range integral type conversion attempted");
    }
    return static_cast<std::size_t>(count);
}

std::string Reader::read_string() {
    std::size_t length = read_count();
    const std::uint8_t* bytes = take(length);
    std::string text(reinterpret_cast<const char*>(bytes), length);
    if (std::string error = utf8_error(text); !error.empty()) {
        throw InterfaceFailure(error);
    }
    return text;
}

std::string Reader::read_data() {
    std::size_t length = read_count();
    // Like any sequence of bytes: a run that ends early fails at its first missing byte.
    if (m_remaining < length) {
        take(m_remaining);
        take(1);
    }
    const std::uint8_t* bytes = take(length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

bool Reader::read_option_tag() {
    std::uint8_t tag = *take(1);
    if (tag > 1) {
        throw InterfaceFailure("unexpected tag byte for Option");
    }
    return tag == 1;
}

Writer::~Writer() {
    std::free(m_data);
}

void Writer::grow(std::size_t extra) {
    std::size_t wanted = m_size + extra;
    std::size_t capacity = m_capacity < 64 ? 64 : m_capacity;
    // A large block is given mapped room at once: grown in steps from the heap, each move
    // copied what was written into pages faulted in anew, and a result of a million records,
    // tens of megabytes, moved several times. Room reserved and never written is never faulted
    // in.
    while (capacity < wanted) {
        capacity = capacity < LARGE_GROWTH ? 2 * capacity : std::max(4 * capacity, MAPPED_ROOM);
    }
    void* grown = std::realloc(m_data, capacity);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    m_data = static_cast<std::uint8_t*>(grown);
    m_capacity = capacity;
    huge_pages::advise(m_data, m_capacity);
}

void Writer::write_bytes(const void* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    reserve(size);
    std::memcpy(m_data + m_size, data, size);
    m_size += size;
}

void Writer::write_count(std::size_t count) {
    if (count > MAX_LENGTH) {
        throw InterfaceFailure("out of range integral type conversion attempted");
    }
    write_uint32(static_cast<std::uint32_t>(count));
}

void Writer::write_string(std::string_view value) {
    write_count(value.size());
    write_bytes(value.data(), value.size());
}

CoreBuffer Writer::finish() {
    CoreBuffer buffer{};
    if (m_data == nullptr) {
        buffer.data = &EMPTY_STORAGE;
        return buffer;
    }
    buffer.capacity = m_capacity;
    buffer.len = m_size;
    buffer.data = m_data;
    live_buffers.fetch_add(1, std::memory_order_relaxed);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    return buffer;
}

void free_buffer_storage(std::uint8_t* data) {
    live_buffers.fetch_sub(1, std::memory_order_relaxed);
    std::free(data);
}

std::int64_t live_buffer_count() {
    return live_buffers.load(std::memory_order_relaxed);
}

CoreBuffer text_buffer(std::string_view text) {
    Writer writer;
    writer.write_bytes(text.data(), text.size());
    return writer.finish();
}

std::string utf8_error(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t size = text.size();
    std::size_t i = 0;
    auto invalid = [&](std::size_t length) {
        return "invalid utf-8 sequence of " + std::to_string(length) + " bytes from index " +
               std::to_string(i);
    };
    auto incomplete = [&] {
        return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    };
    while (i < size) {
        std::uint8_t first = bytes[i];
        if (first < 0x80) {
            ++i;
            continue;
        }
        std::size_t width = first >= 0xC2 && first <= 0xDF   ? 2
                            : first >= 0xE0 && first <= 0xEF ? 3
                            : first >= 0xF0 && first <= 0xF4 ? 4
                                                             : 0;
        if (width == 0) {
            return invalid(1);
        }
        if (i + 1 >= size) {
            return incomplete();
        }
        std::uint8_t second = bytes[i + 1];
        bool second_ok = continuation(second);
        if (first == 0xE0) {
            second_ok = second >= 0xA0 && second <= 0xBF;
        } else if (first == 0xED) {
            second_ok = second >= 0x80 && second <= 0x9F;
        } else if (first == 0xF0) {
            second_ok = second >= 0x90 && second <= 0xBF;
        } else if (first == 0xF4) {
            second_ok = second >= 0x80 && second <= 0x8F;
        }
        if (!second_ok) {
            return invalid(1);
        }
        for (std::size_t k = 2; k < width; ++k) {
            if (i + k >= size) {
                return incomplete();
            }
            if (!continuation(bytes[i + k])) {
                return invalid(k);
            }
        }
        i += width;
    }
    return {};
}

void wipe(void* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return;
    }
    volatile auto* bytes = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

}  // namespace corvane::core::interface
