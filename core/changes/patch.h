#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::core::patch {

// The git apply options that match the diff options a patch was made with.
void push_apply_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                        bool ignore_whitespace);

}  // namespace corvane::core::patch
