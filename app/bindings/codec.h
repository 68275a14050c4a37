#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "corvane_ffi.h"

namespace corvane::bindings {

// The error of the binding machinery: a result the core sent that cannot be read, or a call
// status that makes no sense.
class BindingInternalError : public std::exception {
  public:
    enum Kind {
        bufferOverflow,
        incompleteData,
        unexpectedOptionalTag,
        unexpectedEnumCase,
        unexpectedNullPointer,
        unexpectedCallStatusCode,
        unexpectedCallError,
        unexpectedStaleHandle,
        corePanic,
    };

    explicit BindingInternalError(Kind kind, std::string message = {});

    Kind kind() const { return m_kind; }
    const std::string& errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

  private:
    Kind m_kind;
    std::string m_description;
};

// The read position over one buffer the core handed over, read in place.
class CoreBufferReader {
  public:
    CoreBufferReader(const std::uint8_t* data, std::int64_t size) : m_data(data), m_size(size) {}

    // Inline: a result of a million records reads several million of these.
    std::int8_t nextInt8() { return static_cast<std::int8_t>(*claim(1)); }
    std::uint8_t nextUInt8() { return *claim(1); }
    // Big-endian, loaded at once.
    std::int32_t nextInt32() {
        std::uint32_t value = 0;
        std::memcpy(&value, claim(4), 4);
        return static_cast<std::int32_t>(fromBigEndian(value));
    }
    std::int64_t nextInt64() {
        std::uint64_t value = 0;
        std::memcpy(&value, claim(8), 8);
        return static_cast<std::int64_t>(fromBigEndian(value));
    }
    std::vector<std::uint8_t> nextBytes(std::int64_t count);
    // The next `count` bytes where they are in the buffer, valid while the buffer is.
    const std::uint8_t* claimBytes(std::int64_t count);

    std::int64_t offset() const { return m_offset; }
    // Room to reserve for `count` elements: never more than the bytes left could hold, so that
    // a forged count cannot make the application allocate.
    std::size_t reservation(std::size_t count) const {
        auto left = static_cast<std::size_t>(m_size - m_offset);
        return count < left ? count : left;
    }
    std::int64_t size() const { return m_size; }

  private:
    template <class Value>
    static Value fromBigEndian(Value value) {
        if constexpr (std::endian::native == std::endian::little) {
            return std::byteswap(value);
        } else {
            return value;
        }
    }
    const std::uint8_t* claim(std::int64_t width) {
        if (m_size - m_offset < width) {
            overflow();
        }
        const std::uint8_t* start = m_data + m_offset;
        m_offset += width;
        return start;
    }
    [[noreturn]] static void overflow();

    const std::uint8_t* m_data;
    std::int64_t m_size;
    std::int64_t m_offset = 0;
};

// Appending the byte-stream forms; a length or count beyond Int32 stops the program.
void writeInt32(std::int32_t value, std::vector<std::uint8_t>& bytes);
void writeInt64(std::int64_t value, std::vector<std::uint8_t>& bytes);
void writeCount(std::size_t count, std::vector<std::uint8_t>& bytes);

// Inline: a result of a million records with optional numbers reads millions of these.
inline bool readOptionTag(CoreBufferReader& reader) {
    switch (reader.nextInt8()) {
        case 0:
            return false;
        case 1:
            return true;
        default:
            throw BindingInternalError(BindingInternalError::unexpectedOptionalTag);
    }
}
// A negative count stops the program before anything is allocated.
std::size_t readCount(CoreBufferReader& reader);

// Asks the kernel to back a large block about to be written whole, such as the records of a
// result of a million lines, with huge pages where it can: faulting in small pages one by one
// costs more than decoding the records. Smaller blocks are left as they are.
void adviseHugePages(const void* data, std::size_t bytes);

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decodeUtf8(const std::uint8_t* data, std::size_t size);

struct FfiConverterBool {
    static bool read(CoreBufferReader& reader) { return reader.nextInt8() != 0; }
    static void write(bool value, std::vector<std::uint8_t>& bytes) {
        bytes.push_back(value ? 1 : 0);
    }
};
struct FfiConverterUInt8 {
    static std::uint8_t read(CoreBufferReader& reader) { return reader.nextUInt8(); }
    static void write(std::uint8_t value, std::vector<std::uint8_t>& bytes) {
        bytes.push_back(value);
    }
};
struct FfiConverterUInt32 {
    static std::uint32_t read(CoreBufferReader& reader) {
        return static_cast<std::uint32_t>(reader.nextInt32());
    }
    static void write(std::uint32_t value, std::vector<std::uint8_t>& bytes) {
        writeInt32(static_cast<std::int32_t>(value), bytes);
    }
};
struct FfiConverterInt32 {
    static std::int32_t read(CoreBufferReader& reader) { return reader.nextInt32(); }
    static void write(std::int32_t value, std::vector<std::uint8_t>& bytes) {
        writeInt32(value, bytes);
    }
};
struct FfiConverterUInt64 {
    static std::uint64_t read(CoreBufferReader& reader) {
        return static_cast<std::uint64_t>(reader.nextInt64());
    }
    static void write(std::uint64_t value, std::vector<std::uint8_t>& bytes) {
        writeInt64(static_cast<std::int64_t>(value), bytes);
    }
};
struct FfiConverterInt64 {
    static std::int64_t read(CoreBufferReader& reader) { return reader.nextInt64(); }
    static void write(std::int64_t value, std::vector<std::uint8_t>& bytes) {
        writeInt64(value, bytes);
    }
};
struct FfiConverterString {
    static std::string read(CoreBufferReader& reader);
    static void write(const std::string& value, std::vector<std::uint8_t>& bytes);
};
struct FfiConverterData {
    static std::vector<std::uint8_t> read(CoreBufferReader& reader);
    static void write(const std::vector<std::uint8_t>& value, std::vector<std::uint8_t>& bytes);
    static std::vector<std::uint8_t> lift(CoreBuffer buffer);
    static CoreBuffer lower(const std::vector<std::uint8_t>& value);
};

void checkLiftable(const CoreBuffer& buffer);
void checkFullyRead(const CoreBufferReader& reader);
void releaseCoreBuffer(CoreBuffer buffer);

// Reads exactly one value from a buffer the core handed over. The buffer is released whether
// the read succeeds or fails.
template <class T>
T liftFromBuffer(CoreBuffer buffer, T (*read)(CoreBufferReader&)) {
    checkLiftable(buffer);
    CoreBufferReader reader(buffer.data, static_cast<std::int64_t>(buffer.len));
    try {
        T value = read(reader);
        checkFullyRead(reader);
        releaseCoreBuffer(buffer);
        return value;
    } catch (const BindingInternalError&) {
        releaseCoreBuffer(buffer);
        throw;
    }
}

// A new core-owned buffer with a copy of the bytes, for exactly one call.
CoreBuffer coreBufferFromBytes(const std::uint8_t* data, std::size_t size);
// A top-level String argument: the text's UTF-8 bytes without length or terminator.
CoreBuffer coreBufferFromText(const std::string& text);
// A top-level String result, released on every path.
std::string textFromBuffer(CoreBuffer buffer);

}  // namespace corvane::bindings
