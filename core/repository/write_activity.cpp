/*
 * Keeps one atomic count for the whole process, raised and lowered by scope objects and read
 * without a lock.
 */
#include "repository/write_activity.h"

namespace corvane::core::write_activity {

std::uint64_t active_git_write_count() {
    return ACTIVE_WRITES.load();
}

WriteActivityScope::WriteActivityScope() {
    ACTIVE_WRITES.fetch_add(1);
}

WriteActivityScope::~WriteActivityScope() {
    ACTIVE_WRITES.fetch_sub(1);
}

}  // namespace corvane::core::write_activity
