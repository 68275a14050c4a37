/*
 * Defines a handle object that adds only its name to HandleObject.
 */
#pragma once

#include "interface/handles.h"

namespace corvane::core::interface::probe {

class Probe final : public HandleObject {
  public:
    Probe() : HandleObject("Probe") {}
};

}  // namespace corvane::core::interface::probe
