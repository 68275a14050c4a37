#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "corvane_ffi.h"

namespace corvane::core::interface {

// A core object the application holds by handle: the handle is the object's address, and every
// handle value held by the application or by a running call is one unit of `strong`. The last
// release destroys the object on the releasing thread.
class HandleObject {
  public:
    explicit HandleObject(const char* type_name) : m_type_name(type_name) {}
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;
    virtual ~HandleObject() = default;

    const char* type_name() const { return m_type_name; }
    std::uint64_t strong_count() const { return m_strong.load(); }

  private:
    friend std::uint64_t new_handle(std::unique_ptr<HandleObject> object);
    friend void acquire(HandleObject& object);
    friend bool release(HandleObject& object);

    std::atomic<std::uint64_t> m_strong{1};
    const char* m_type_name;
};

// Hands a new object to the application: one reference, owned by the caller.
std::uint64_t new_handle(std::unique_ptr<HandleObject> object);
template <class T>
std::uint64_t new_handle(std::unique_ptr<T> object) {
    return new_handle(std::unique_ptr<HandleObject>(std::move(object)));
}

// The object of a live handle of the given type. Sanitizer builds check the handle against the
// registry of live handles and stop on an unknown or released one, or one of another type.
HandleObject& object_of(std::uint64_t handle, const char* type_name);

// One more reference; the process ends if the count would pass the signed 64-bit range.
void acquire(HandleObject& object);
// One reference less; true when it was the last one and the object was destroyed.
bool release(HandleObject& object);

// Objects handed out by `new_handle` and not yet destroyed. Zero once the application released
// every handle and no call holds one; the leak checks of the tests read it.
std::int64_t live_handle_count();

std::uint64_t clone_handle(std::uint64_t handle, const char* type_name, CoreCallStatus* status);
void free_handle(std::uint64_t handle, const char* type_name, CoreCallStatus* status);

// One reference taken over from the application for the duration of a call; released when the
// call ends, whatever its outcome.
template <class T>
class Reference {
  public:
    Reference(std::uint64_t handle, const char* type_name)
        : m_object(&static_cast<T&>(object_of(handle, type_name))) {}
    Reference(Reference&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Reference& operator=(Reference&&) = delete;
    ~Reference() {
        if (m_object != nullptr) {
            release(*m_object);
        }
    }

    T& get() const { return *m_object; }

  private:
    T* m_object;
};

}  // namespace corvane::core::interface
