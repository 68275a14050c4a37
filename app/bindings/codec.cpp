/*
 * Reads and writes the byte stream in which values cross between application and core: integers
 * with the highest byte first, strings and byte arrays as a 32-bit count followed by their bytes.
 * Reading moves one CoreBufferReader forward, so values must be read in the order they were
 * written. Reading past the end or leaving bytes over throws BindingInternalError, while a
 * negative or oversized count ends the process. Top-level text carries no count, as the buffer's
 * own length gives its size.
 */
#include "bindings/codec.h"

#include <sys/mman.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "bindings/call.h"

namespace corvane::bindings {

namespace {

const char* describe(BindingInternalError::Kind kind) {
    switch (kind) {
        case BindingInternalError::bufferOverflow:
            return "Reading the requested value would read past the end of the buffer";
        case BindingInternalError::incompleteData:
            return "The buffer still has data after lifting its containing value";
        case BindingInternalError::unexpectedOptionalTag:
            return "Unexpected optional tag; should be 0 or 1";
        case BindingInternalError::unexpectedEnumCase:
            return "Raw enum value doesn't match any cases";
        case BindingInternalError::unexpectedNullPointer:
            return "Raw pointer value was null";
        case BindingInternalError::unexpectedCallStatusCode:
            return "Unexpected CoreCallStatus code";
        case BindingInternalError::unexpectedCallError:
            return "CALL_ERROR but no errorClass specified";
        case BindingInternalError::unexpectedStaleHandle:
            return "The object in the handle map has been dropped already";
        case BindingInternalError::corePanic:
            break;
    }
    return "";
}

}  // namespace

// The message is used for corePanic alone; for the other kinds it is dropped in favour of the
// fixed text.
BindingInternalError::BindingInternalError(Kind kind, std::string message)
    : m_kind(kind), m_description(kind == corePanic ? std::move(message) : describe(kind)) {}

void CoreBufferReader::overflow() {
    throw BindingInternalError(BindingInternalError::bufferOverflow);
}

std::vector<std::uint8_t> CoreBufferReader::nextBytes(std::int64_t count) {
    // The bytes are copied, so the result stays valid after the buffer is released.
    const std::uint8_t* start = claimBytes(count);
    return std::vector<std::uint8_t>(start, start + count);
}

const std::uint8_t* CoreBufferReader::claimBytes(std::int64_t count) {
    // Subtracting from INT64_MAX avoids the overflow that adding count to the offset could cause.
    // A count that passes here but exceeds the bytes left still throws bufferOverflow in claim.
    if (count < 0 || count > INT64_MAX - m_offset) {
        fatalError("a byte count to read is negative or too large");
    }
    return claim(count);
}

void writeInt32(std::int32_t value, std::vector<std::uint8_t>& bytes) {
    auto v = static_cast<std::uint32_t>(value);
    // The order nextInt32 expects: 258 is appended as 0, 0, 1, 2.
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                  static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void writeInt64(std::int64_t value, std::vector<std::uint8_t>& bytes) {
    auto v = static_cast<std::uint64_t>(value);
    // The high half goes first, so that the two halves form the single big-endian value nextInt64
    // loads.
    writeInt32(static_cast<std::int32_t>(v >> 32), bytes);
    writeInt32(static_cast<std::int32_t>(v), bytes);
}

void writeCount(std::size_t count, std::vector<std::uint8_t>& bytes) {
    if (count > INT32_MAX) {
        fatalError("a length or count to write exceeds 2147483647");
    }
    writeInt32(static_cast<std::int32_t>(count), bytes);
}

void adviseHugePages(const void* data, std::size_t bytes) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    // Below this a block spans few huge pages, and most of it may already be faulted in.
    constexpr std::size_t smallest = std::size_t{8} << 20;
    if (data == nullptr || bytes < smallest) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down to 2 MiB boundaries, so the advice covers only
    // whole huge pages inside the block. A block from 3 MiB to 12 MiB is advised from 4 MiB to 12
    // MiB.
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (last > first) {
        // Only advice: a kernel without transparent huge pages refuses it, and nothing changes.
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

std::size_t readCount(CoreBufferReader& reader) {
    std::int32_t count = reader.nextInt32();
    if (count < 0) {
        fatalError("a length or count read from the core is negative");
    }
    return static_cast<std::size_t>(count);
}

std::string decodeUtf8(const std::uint8_t* data, std::size_t size) {
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(size);
    std::size_t i = 0;
    auto continuation = [&](std::size_t at) { return at < size && (data[at] & 0xC0) == 0x80; };
    while (i < size) {
        std::uint8_t first = data[i];
        if (first < 0x80) {
            // A run of ASCII goes over in one piece, eight bytes tested at a time: texts of
            // megabytes are mostly ASCII.
            std::size_t end = i + 1;
            // The mask tests the top bit of all eight bytes, which is clear only in ASCII, so byte
            // order does not matter. memcpy allows an unaligned load, and the bound keeps it
            // inside the input.
            for (std::uint64_t word = 0; end + 8 <= size; end += 8) {
                std::memcpy(&word, data + end, 8);
                if ((word & 0x8080808080808080ULL) != 0) {
                    break;
                }
            }
            // Takes the up to seven ASCII bytes left before the end or before the byte that
            // stopped the word loop.
            while (end < size && data[end] < 0x80) {
                ++end;
            }
            text.append(reinterpret_cast<const char*>(data + i), end - i);
            i = end;
            continue;
        }
        // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they
        // get width 0, as stray continuation bytes do.
        std::size_t width = first >= 0xC2 && first <= 0xDF   ? 2
                            : first >= 0xE0 && first <= 0xEF ? 3
                            : first >= 0xF0 && first <= 0xF4 ? 4
                                                             : 0;
        // The longest valid start of a sequence becomes one replacement character.
        std::size_t valid = 0;
        if (width != 0) {
            valid = 1;
            bool second_ok = i + 1 < size;
            if (second_ok) {
                std::uint8_t second = data[i + 1];
                // Four lead bytes narrow the range of the second: E0 and F0 to exclude overlong
                // forms, ED to exclude surrogates, F4 to stay within U+10FFFF. ED A0 80 therefore
                // fails at its second byte and yields three replacement characters, one per byte.
                std::uint8_t low = first == 0xE0 ? 0xA0 : first == 0xF0 ? 0x90 : 0x80;
                std::uint8_t high = first == 0xED ? 0x9F : first == 0xF4 ? 0x8F : 0xBF;
                second_ok = second >= low && second <= high;
            }
            if (second_ok) {
                valid = 2;
                while (valid < width && continuation(i + valid)) {
                    ++valid;
                }
            }
        }
        if (width != 0 && valid == width) {
            text.append(reinterpret_cast<const char*>(data + i), width);
            i += width;
        } else {
            text.append(REPLACEMENT);
            // Skips just the bytes that were replaced, and at least one, so the loop always
            // advances. For E2 82 41, valid is 2: one replacement character stands for E2 82, and
            // 41 is then read as the letter A.
            i += valid == 0 ? 1 : valid;
        }
    }
    return text;
}

std::string FfiConverterString::read(CoreBufferReader& reader) {
    std::size_t length = readCount(reader);
    // Decoded where it lies in the buffer: a copy first would double the work for a large text.
    const std::uint8_t* bytes = reader.claimBytes(static_cast<std::int64_t>(length));
    return decodeUtf8(bytes, length);
}

void FfiConverterString::write(const std::string& value, std::vector<std::uint8_t>& bytes) {
    // The count is in bytes, not characters.
    writeCount(value.size(), bytes);
    bytes.insert(bytes.end(), value.begin(), value.end());
}

std::vector<std::uint8_t> FfiConverterData::read(CoreBufferReader& reader) {
    std::size_t length = readCount(reader);
    return reader.nextBytes(static_cast<std::int64_t>(length));
}

void FfiConverterData::write(const std::vector<std::uint8_t>& value,
                             std::vector<std::uint8_t>& bytes) {
    writeCount(value.size(), bytes);
    bytes.insert(bytes.end(), value.begin(), value.end());
}

std::vector<std::uint8_t> FfiConverterData::lift(CoreBuffer buffer) {
    return liftFromBuffer<std::vector<std::uint8_t>>(buffer, &FfiConverterData::read);
}

CoreBuffer FfiConverterData::lower(const std::vector<std::uint8_t>& value) {
    // The count is written even though the value fills the whole buffer, because lift reads it
    // back through read. Three bytes of data make a buffer of seven.
    std::vector<std::uint8_t> bytes;
    write(value, bytes);
    return coreBufferFromBytes(bytes.data(), bytes.size());
}

void checkLiftable(const CoreBuffer& buffer) {
    // Null data is refused even with length 0: a value in stream form takes at least one byte.
    if (buffer.data == nullptr || static_cast<std::int64_t>(buffer.len) < 0) {
        fatalError("a buffer to lift has no data or a negative length");
    }
}

void checkFullyRead(const CoreBufferReader& reader) {
    // Bytes left over mean that the reader and the core disagree about the layout, so the value
    // just read cannot be relied on.
    if (reader.offset() < reader.size()) {
        throw BindingInternalError(BindingInternalError::incompleteData);
    }
}

CoreBuffer coreBufferFromBytes(const std::uint8_t* data, std::size_t size) {
    ensureInterfaceInitialized();
    // Checked before the cast below, which would otherwise change the length.
    if (size > INT32_MAX) {
        fatalError("a buffer of more than 2147483647 bytes cannot cross the interface");
    }
    CoreCallStatus status = emptyCallStatus();
    CoreBuffer buffer = corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(size), data}, &status);
    checkCallStatusOrStop(status);
    return buffer;
}

CoreBuffer coreBufferFromText(const std::string& text) {
    return coreBufferFromBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string textFromBuffer(CoreBuffer buffer) {
    // A result without data is read as empty text, unlike in checkLiftable, and the buffer is
    // still handed back.
    if (buffer.data == nullptr) {
        releaseCoreBuffer(buffer);
        return {};
    }
    std::string text = decodeUtf8(buffer.data, static_cast<std::size_t>(buffer.len));
    releaseCoreBuffer(buffer);
    return text;
}

}  // namespace corvane::bindings
