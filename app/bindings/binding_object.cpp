/*
 * Releases and duplicates one core reference through the function pointers given at construction,
 * each time after the compatibility check.
 */
#include "bindings/binding_object.h"

#include "bindings/call.h"

namespace corvane::bindings {

BindingObject::~BindingObject() {
    // Zero means there is no core object to release.
    if (m_handle == 0) {
        return;
    }
    ensureInterfaceInitialized();
    CoreCallStatus status = emptyCallStatus();
    m_free(m_handle, &status);
    checkCallStatusOrStop(status);
}

std::uint64_t BindingObject::cloneHandle() const {
    ensureInterfaceInitialized();
    CoreCallStatus status = emptyCallStatus();
    std::uint64_t handle = m_clone(m_handle, &status);
    checkCallStatusOrStop(status);
    return handle;
}

}  // namespace corvane::bindings
