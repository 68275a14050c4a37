#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "support/temp_repo.h"

namespace corvane::test {

inline std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// A parent repository and the upstream repository its submodules are cloned from.
struct SubmoduleFixture {
    SubmoduleFixture() {
        upstream.commit_file("lib.txt", "1\n", "lib one");
        upstream.commit_file("lib.txt", "2\n", "lib two");
    }

    std::string url() const { return upstream.path().string(); }

    // Adds a submodule of the upstream at `path` and commits it.
    void add(const std::string& path) const {
        parent.git({"submodule", "add", "--quiet", url(), path});
        parent.commit_all("add " + path);
    }

    // A commit made in the submodule's checkout; its object id.
    std::string commit_inside(const std::string& path, const std::string& message) const {
        const std::filesystem::path checkout = parent / path;
        write_file(checkout / (message + ".txt"), message);
        git(checkout, {"add", "--all"});
        git(checkout, {"commit", "--quiet", "-m", message});
        return without_line_end(git(checkout, {"rev-parse", "HEAD"}));
    }

    // What "git submodule status" says of each path: its first character and the commit id.
    std::map<std::string, std::pair<char, std::string>> git_status() const {
        std::istringstream lines(parent.git({"submodule", "status"}));
        std::map<std::string, std::pair<char, std::string>> status;
        for (std::string line; std::getline(lines, line);) {
            const auto space = line.find(' ', 1);
            std::string rest = line.substr(space + 1);
            status[rest.substr(0, rest.find(" ("))] = {line[0], line.substr(1, space - 1)};
        }
        return status;
    }

    TempRepo upstream;
    TempRepo parent;
};

}  // namespace corvane::test
