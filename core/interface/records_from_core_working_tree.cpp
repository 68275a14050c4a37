/*
 * Converts the core's previews of a prepared discard or ignore into the records the application
 * receives, and the application's choice of ignore rule back into the core's enum.
 */
#include "interface/records_from_core_working_tree.h"

#include "interface/records_from_core.h"

namespace corvane::core::interface {

DiscardPreview from_core(const discard::DiscardPreview& preview) {
    return {
        .token = preview.token,
        .diff = from_core(preview.diff),
        .removed_additions = preview.removed_additions,
        .restored_deletions = preview.restored_deletions,
    };
}

IgnorePreview from_core(const ignore::IgnorePreview& preview) {
    return {.token = preview.token, .patterns = preview.patterns};
}

ignore::IgnoreRuleKind to_core(IgnoreRuleKind value) {
    switch (value) {
        case IgnoreRuleKind::ExactPaths:
            return ignore::IgnoreRuleKind::exact_paths;
        case IgnoreRuleKind::Extensions:
            return ignore::IgnoreRuleKind::extensions;
        case IgnoreRuleKind::ContainingDirectories:
            break;
    }
    // ContainingDirectories leaves the switch by its break and is answered here, so a value that
    // matches no case also becomes containing_directories.
    return ignore::IgnoreRuleKind::containing_directories;
}

}  // namespace corvane::core::interface
