#pragma once

#include "changes/discard_preparation.h"
#include "changes/ignore.h"
#include "interface/core_generated.h"

// The records of the two-phase working-tree edits.
namespace corvane::core::interface {

DiscardPreview from_core(const discard::DiscardPreview& preview);
IgnorePreview from_core(const ignore::IgnorePreview& preview);

ignore::IgnoreRuleKind to_core(IgnoreRuleKind value);

}  // namespace corvane::core::interface
