#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core::patch {

// The git apply options that match the diff options a patch was made with.
void push_apply_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                        bool ignore_whitespace);

// A working file after a one-hunk patch was applied to it in reverse, with every line that the
// patch kept taken byte for byte from the file as it was before. git apply writes the whole
// file through the working tree's conversions, which can give lines that nobody chose other
// line endings; the lines it restored stay as git wrote them. Nothing when the files do not
// line up with the patch.
std::optional<std::string> keep_untouched_lines(std::string_view before, std::string_view written,
                                                std::string_view reverse_patch);

}  // namespace corvane::core::patch
