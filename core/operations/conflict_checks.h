#pragma once

#include <string_view>

#include "git/error.h"

namespace corvane::core::repository {
class Repository;
}

namespace corvane::core::conflict_checks {

// Whether an unmerged path's working file is still what git left there: one side's content, or
// the conflicted merge of its stages with markers of any label. A missing file has nothing to
// lose and counts as written; a link or a file too large to compare does not.
Result<bool> is_as_written(const repository::Repository& repository, std::string_view path);

// Whether the working file still holds a conflict marker line: exactly the marker size (the
// path's conflict-marker-size attribute, else 7) of '<', '=', '>' or '|', followed by a space or
// the end of the line.
Result<bool> markers_remain(const repository::Repository& repository, std::string_view path);

}  // namespace corvane::core::conflict_checks
