#pragma once

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "corvane_ffi.h"
#include "interface/codec.h"

namespace corvane::core::interface {

inline constexpr std::uint32_t CONTRACT_VERSION = 30;

// Status 2 with the message as raw UTF-8 bytes.
void set_internal_failure(CoreCallStatus* status, std::string_view message);
// Status 1 with the encoded declared error.
void set_declared_error(CoreCallStatus* status, CoreBuffer error);

// Runs one exported call. Failures become status 2 with their own text, or "Unknown panic!"
// when they carry none; a failure while reporting one escapes the noexcept and ends the process,
// as does running out of memory.
template <class R, class Body>
R run_frame(CoreCallStatus* status, Body&& body) noexcept {
    auto report = [&](std::string_view message) {
        set_internal_failure(status,
                             message.empty() ? std::string_view("Unknown panic!") : message);
    };
    try {
        if constexpr (std::is_void_v<R>) {
            body();
            return;
        } else {
            return body();
        }
    } catch (const std::bad_alloc&) {
        std::abort();
    } catch (const std::exception& failure) {
        report(failure.what());
    } catch (...) {
        report({});
    }
    if constexpr (!std::is_void_v<R>) {
        return R{};
    }
}

// An argument buffer the call took over. Its storage is released when the call ends, on every
// path, also when an earlier argument failed to lift; a secret's bytes are wiped first.
class ArgumentBuffer {
  public:
    ArgumentBuffer(CoreBuffer buffer, bool secret) : m_buffer(buffer), m_secret(secret) {}
    ArgumentBuffer(const ArgumentBuffer&) = delete;
    ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;
    ~ArgumentBuffer();

    // A top-level String: the bytes as they are.
    std::string text() const;

    // Exactly one value read by `read`; a failure names the argument.
    template <class Read>
    auto lift(std::string_view name, Read&& read) const {
        check();
        Reader reader(m_buffer.data, static_cast<std::size_t>(m_buffer.len));
        try {
            auto value = read(reader);
            if (reader.remaining() != 0) {
                throw InterfaceFailure("junk data left in buffer after lifting (count: " +
                                       std::to_string(reader.remaining()) + ")");
            }
            return value;
        } catch (const InterfaceFailure& failure) {
            throw InterfaceFailure("Failed to convert arg '" + std::string(name) + "':\n" +
                                   failure.what());
        }
    }

  private:
    // Refuses a buffer that breaks the buffer rules, as the buffer release does.
    void check() const;

    CoreBuffer m_buffer;
    bool m_secret;
};

bool lift_bool_argument(std::string_view name, std::int8_t byte);

// A callback object reached the core before the application registered its table: the
// application broke the interface check's order, and its object could never be released.
[[noreturn]] void callback_table_missing(const char* callback_name);

// Empty when the application took a callback, else the failure its status reports. Frees the
// status's error buffer.
std::optional<std::string> callback_failure(CoreCallStatus& status);

// Wipes a lifted secret when the call ends.
class WipeOnExit {
  public:
    explicit WipeOnExit(std::string& text) : m_text(text) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { wipe(m_text.data(), m_text.size()); }

  private:
    std::string& m_text;
};

}  // namespace corvane::core::interface
