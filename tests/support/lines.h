#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

// The lines of `text` without their line feeds, as std::getline reads them.
std::vector<std::string> lines_of(std::string_view text);

}  // namespace corvane::test
