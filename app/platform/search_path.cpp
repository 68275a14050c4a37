#include "platform/search_path.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace corvane::platform {

void keepAbsoluteSearchPath() {
    const char* search = std::getenv("PATH");
    if (search == nullptr) {
        return;
    }
    std::string kept;
    std::string_view rest = search;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (folder.starts_with('/')) {
            if (!kept.empty()) {
                kept.push_back(':');
            }
            kept.append(folder);
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    if (kept == search) {
        return;
    }
    // An empty PATH would again mean the working directory; without one, lookups take the
    // system's default folders.
    if (kept.empty()) {
        ::unsetenv("PATH");
    } else {
        ::setenv("PATH", kept.c_str(), 1);
    }
}

}  // namespace corvane::platform
