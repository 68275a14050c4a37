#pragma once

namespace corvane::core::command {

// The nice value of every git child and of its scheduling group, below the application's: each
// child leads a session of its own, and with it a scheduling group that would otherwise weigh
// as much as the whole application.
inline constexpr int child_nice = 10;

}  // namespace corvane::core::command
