#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "bindings/call.h"
#include "bindings/codec.h"

namespace corvane::bindings {

// The application's callback objects that the core holds by handle. Handles are odd, never 0,
// never handed out twice; one object may sit under several handles, each entry holding its own
// reference. get, clone and remove expect the caller to hold `lock`.
template <class Callback>
class CallbackHandleMap {
  public:
    std::uint64_t insert(std::shared_ptr<Callback> callback) {
        std::lock_guard guard(lock);
        std::uint64_t handle = nextHandle();
        m_map.emplace(handle, std::move(callback));
        return handle;
    }

    std::shared_ptr<Callback> get(std::uint64_t handle) const {
        auto found = m_map.find(handle);
        if (found == m_map.end()) {
            throw BindingInternalError(BindingInternalError::unexpectedStaleHandle);
        }
        return found->second;
    }

    std::uint64_t clone(std::uint64_t handle) {
        std::shared_ptr<Callback> callback = get(handle);
        std::uint64_t cloned = nextHandle();
        m_map.emplace(cloned, std::move(callback));
        return cloned;
    }

    std::shared_ptr<Callback> remove(std::uint64_t handle) {
        auto found = m_map.find(handle);
        if (found == m_map.end()) {
            throw BindingInternalError(BindingInternalError::unexpectedStaleHandle);
        }
        std::shared_ptr<Callback> callback = std::move(found->second);
        m_map.erase(found);
        return callback;
    }

    std::mutex lock;

  private:
    std::uint64_t nextHandle() {
        std::uint64_t handle = m_currentHandle;
        if (handle >= UINT64_MAX - 1) {
            fatalError("the callback handle counter is exhausted");
        }
        m_currentHandle = handle + 2;
        return handle;
    }

    std::unordered_map<std::uint64_t, std::shared_ptr<Callback>> m_map;
    std::uint64_t m_currentHandle = 1;
};

}  // namespace corvane::bindings
