/*
 * Guards the border between application and core: it checks incoming buffers, releases them, and
 * turns failures into call statuses or, for callbacks, statuses into failure texts. Capacity zero
 * means there is no heap storage to free, whatever the pointer holds. A buffer that breaks the
 * rules is left unread and unfreed. The two exported buffer functions run inside `run_frame`, so a
 * broken rule thrown there reaches the caller as status 2.
 */
#include "interface/frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane::core::interface {

namespace {

// The buffer rules every buffer that reaches the core must keep; empty when it keeps them.
const char* buffer_rule_broken(const CoreBuffer& buffer) {
    if (buffer.data == nullptr) {
        if (buffer.capacity != 0) {
            return "a buffer without data has a non-zero capacity";
        }
        if (buffer.len != 0) {
            return "a buffer without data has a non-zero length";
        }
        return nullptr;
    }
    // Equality is allowed: length 5 passes with capacity 5, not with 4. Data with zero length and
    // capacity passes too, since an empty `Writer` hands out just that.
    if (buffer.len > buffer.capacity) {
        return "the buffer's length exceeds its capacity";
    }
    return nullptr;
}

}  // namespace

void set_internal_failure(CoreCallStatus* status, std::string_view message) {
    status->code = 2;
    status->error_buf = text_buffer(message);
}

void set_declared_error(CoreCallStatus* status, CoreBuffer error) {
    status->code = 1;
    status->error_buf = error;
}

ArgumentBuffer::~ArgumentBuffer() {
    // A destructor must not throw, so a broken buffer is skipped silently here; `check` reports it
    // when the argument is read. Capacity zero may come with the static address used for empty
    // results, which must not reach `free`.
    if (buffer_rule_broken(m_buffer) != nullptr || m_buffer.capacity == 0) {
        return;
    }
    // Wipes the whole capacity, not just the length, and must come before the release.
    if (m_secret) {
        wipe(m_buffer.data, static_cast<std::size_t>(m_buffer.capacity));
    }
    free_buffer_storage(m_buffer.data);
}

void ArgumentBuffer::check() const {
    if (const char* broken = buffer_rule_broken(m_buffer)) {
        throw InterfaceFailure(broken);
    }
}

std::string ArgumentBuffer::text() const {
    check();
    if (m_buffer.len == 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(m_buffer.data),
                       static_cast<std::size_t>(m_buffer.len));
}

bool lift_bool_argument(std::string_view name, std::int8_t byte) {
    if (byte != 0 && byte != 1) {
        throw InterfaceFailure("Failed to convert arg '" + std::string(name) +
                               "':\nunexpected byte for Boolean");
    }
    return byte == 1;
}

void callback_table_missing(const char* callback_name) {
    std::fprintf(stderr,
                 "core interface: a %s was released before its callback table was "
                 "registered\n",
                 callback_name);
    std::abort();
}

// Code 0 returns at once. Code 2 with the text "disk full" gives "Callback interface failure: disk
// full"; a missing or unreadable text gives the default wording.
std::optional<std::string> callback_failure(CoreCallStatus& status) {
    if (status.code == 0) {
        return std::nullopt;
    }
    // A buffer that breaks the rules is neither read nor freed.
    const bool sound = buffer_rule_broken(status.error_buf) == nullptr;
    std::string text;
    if (sound && status.error_buf.len > 0) {
        text.assign(reinterpret_cast<const char*>(status.error_buf.data),
                    static_cast<std::size_t>(status.error_buf.len));
    }
    // The text was copied above, so the storage can go. This precedes the test for code 1, so that
    // return does not leak the buffer.
    if (sound && status.error_buf.capacity > 0) {
        free_buffer_storage(status.error_buf.data);
    }
    if (status.code == 1) {
        // A callback method declares no error, so a declared one cannot be read as anything.
        return std::string("Callback interface method returned unexpected error");
    }
    return "Callback interface failure: " +
           (text.empty() ? std::string("The application failed the callback") : text);
}

}  // namespace corvane::core::interface

using namespace corvane::core::interface;

extern "C" CoreBuffer corvane_ffi_core_buffer_from_bytes(BorrowedBytes bytes,
                                                         CoreCallStatus* status) {
    return run_frame<CoreBuffer>(status, [&]() -> CoreBuffer {
        // Null with length zero is accepted and gives an empty buffer.
        if (bytes.data == nullptr && bytes.len != 0) {
            throw InterfaceFailure("borrowed bytes without data have a non-zero length");
        }
        if (bytes.len < 0) {
            throw InterfaceFailure("bytes length negative or overflowed: " +
                                   std::to_string(bytes.len));
        }
        Writer writer;
        writer.write_bytes(bytes.data, static_cast<std::size_t>(bytes.len));
        CoreBuffer buffer = writer.finish();
        // Ten bytes first get the writer's minimum of 64; the shrink leaves capacity 10. The
        // length test keeps `realloc` away from the static address of an empty result.
        if (buffer.len != 0) {
            // Exactly as many bytes as asked for, so that a secret's copy can be wiped whole.
            void* exact = std::realloc(buffer.data, buffer.len);
            // If shrinking fails, the old block is still valid and keeps its larger capacity.
            if (exact != nullptr) {
                buffer.data = static_cast<std::uint8_t*>(exact);
                buffer.capacity = buffer.len;
            }
        }
        return buffer;
    });
}

extern "C" void corvane_ffi_core_buffer_free(CoreBuffer buffer, CoreCallStatus* status) {
    run_frame<void>(status, [&] {
        if (const char* broken = buffer_rule_broken(buffer)) {
            throw InterfaceFailure(broken);
        }
        if (buffer.capacity > 0) {
            free_buffer_storage(buffer.data);
        }
    });
}

extern "C" uint32_t corvane_ffi_contract_version(void) {
    return CONTRACT_VERSION;
}
