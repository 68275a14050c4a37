#pragma once

namespace corvane::text {

// The reflog page's move of HEAD.
enum class ReflogAction { undo, redo };

// The external tools of the settings page.
enum class ExternalToolKind { editor, diff, merge };

// Where the running build comes from. Linux builds are the direct channel; the store channel's
// texts stay reachable so that a sandboxed build and its tests read them.
enum class DistributionChannel { appStore, direct };

// The unit a relative date counts in.
enum class RelativeDateUnit { second, minute, hour, day, week, month, year };

}  // namespace corvane::text
