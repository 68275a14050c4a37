/*
 * Keeps the objects the application holds as plain 64-bit numbers. `new_handle` gives up C++
 * ownership and returns the address, `object_of` turns it back into a reference, and `acquire` and
 * `release` move the count that decides when the object is deleted. Checked builds also keep a
 * registry under a mutex, filled on creation and emptied just before deletion.
 */
#include "interface/handles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "interface/frame.h"

#if defined(__SANITIZE_ADDRESS__) || defined(CORVANE_HANDLE_REGISTRY)
#define CORVANE_CHECK_HANDLES 1
#include <mutex>
#include <unordered_map>
#endif

namespace corvane::core::interface {

namespace {

std::atomic<std::int64_t> live_handles{0};

#ifdef CORVANE_CHECK_HANDLES
// Live handles with their type. Handles are addresses, so a released one may come back for a
// new object; until then any use of it is a fault of the caller, stopped here.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, const char*> live;
};

// Allocated once and never deleted, so handles released while the process shuts down still find a
// usable registry.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

[[noreturn]] void stop_on_handle(std::uint64_t handle, const char* type_name, const char* what) {
    std::fprintf(stderr, "core interface: %s handle %llu used as %s\n", what,
                 static_cast<unsigned long long>(handle), type_name);
    std::abort();
}
#endif

// Takes the base pointer on purpose: `object_of` casts the number back to `HandleObject*`, so it
// must be the address of that base.
std::uint64_t address_of(HandleObject* object) {
    return reinterpret_cast<std::uintptr_t>(object);
}

}  // namespace

std::uint64_t new_handle(std::unique_ptr<HandleObject> object) {
    std::uint64_t handle = address_of(object.get());
#ifdef CORVANE_CHECK_HANDLES
    {
        std::lock_guard lock(registry().mutex);
        registry().live[handle] = object->type_name();
    }
#endif
    // The count is only a statistic that orders no other memory, so relaxed ordering is enough.
    live_handles.fetch_add(1, std::memory_order_relaxed);
    // Ownership is given up last; if the registry insert throws, the unique pointer still frees
    // the object.
    object.release();
    return handle;
}

HandleObject& object_of(std::uint64_t handle, const char* type_name) {
#ifdef CORVANE_CHECK_HANDLES
    // The lock covers the lookup only, so the caller must hold a reference for as long as it uses
    // the result.
    std::lock_guard lock(registry().mutex);
    auto found = registry().live.find(handle);
    if (found == registry().live.end()) {
        stop_on_handle(handle, type_name, "unknown or released");
    }
    if (std::strcmp(found->second, type_name) != 0) {
        stop_on_handle(handle, type_name, found->second);
    }
#else
    (void)type_name;
#endif
    return *reinterpret_cast<HandleObject*>(static_cast<std::uintptr_t>(handle));
}

void acquire(HandleObject& object) {
    if (object.m_strong.fetch_add(1) > static_cast<std::uint64_t>(INT64_MAX)) {
        std::abort();
    }
}

bool release(HandleObject& object) {
    if (object.m_strong.fetch_sub(1) != 1) {
        return false;
    }
#ifdef CORVANE_CHECK_HANDLES
    {
        // Erased before the delete: once the memory is free, another thread could register a new
        // object at the same address, and a later erase would remove that entry.
        std::lock_guard lock(registry().mutex);
        registry().live.erase(address_of(&object));
    }
#endif
    delete &object;
    live_handles.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

std::int64_t live_handle_count() {
    return live_handles.load(std::memory_order_relaxed);
}

std::uint64_t clone_handle(std::uint64_t handle, const char* type_name, CoreCallStatus*) {
    // The number stays the same and the count grows: a new object has 1, a clone makes it 2, and
    // two `free_handle` calls are then needed to destroy it.
    acquire(object_of(handle, type_name));
    return handle;
}

void free_handle(std::uint64_t handle, const char* type_name, CoreCallStatus* status) {
    run_frame<void>(status, [&] { release(object_of(handle, type_name)); });
}

}  // namespace corvane::core::interface
