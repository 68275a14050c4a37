#include "changes/patch.h"

namespace corvane::core::patch {

void push_apply_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                        bool ignore_whitespace) {
    // A hunk made without context lines is refused by git apply unless it is told to expect it.
    if (context_lines == 0) {
        arguments.emplace_back("--unidiff-zero");
    }
    if (ignore_whitespace) {
        arguments.emplace_back("--ignore-whitespace");
    }
}

}  // namespace corvane::core::patch
