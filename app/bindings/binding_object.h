#pragma once

#include <cstdint>

#include "corvane_ffi.h"

namespace corvane::bindings {

struct UnsafeFromHandle {};
// An instance without a core object, for subclasses that replace every operation they use.
struct NoHandle {};

// The base of every binding class: one reference to one core object, released when the
// instance is destroyed. Each call passes the core a reference of its own (cloneHandle), so
// instances may be used from any thread at once.
class BindingObject {
  public:
    using CloneFunction = uint64_t (*)(uint64_t, CoreCallStatus*);
    using FreeFunction = void (*)(uint64_t, CoreCallStatus*);

    BindingObject(std::uint64_t handle, CloneFunction clone, FreeFunction free)
        : m_handle(handle), m_clone(clone), m_free(free) {}
    BindingObject(const BindingObject&) = delete;
    BindingObject& operator=(const BindingObject&) = delete;
    virtual ~BindingObject();

    // A new reference for one call; any failure stops the program.
    std::uint64_t cloneHandle() const;
    std::uint64_t handle() const { return m_handle; }

  private:
    std::uint64_t m_handle;
    CloneFunction m_clone;
    FreeFunction m_free;
};

}  // namespace corvane::bindings
