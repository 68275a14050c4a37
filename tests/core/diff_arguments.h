#pragma once

#include <string>
#include <vector>

namespace corvane::test {

// The diff command line the core pins, so that user configuration cannot change the output,
// followed by `extra`.
inline std::vector<std::string> pinned_diff_arguments(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"-c",
                                  "diff.suppressBlankEmpty=false",
                                  "diff",
                                  "--no-ext-diff",
                                  "--no-color",
                                  "--src-prefix=a/",
                                  "--dst-prefix=b/"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace corvane::test
