/*
 * Writes the whole history as one fast-import stream in memory and feeds it to a single git
 * process. Marks stand in for commit ids, so each commit can name its parents before any id
 * exists.
 */
#pragma once

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_in_session.h"

namespace corvane::bench {

// A main line of `commits` commits, a minute apart from `firstTime` on; every 50th merges a side
// branch of two commits, whose ref then goes, as a merged branch's would.
inline void buildMergedHistory(const std::filesystem::path& root, std::size_t commits,
                               long long firstTime) {
    runInSessionOrExit({"git", "init", "-q", "-b", "main", root.string()});
    std::ostringstream stream;
    std::size_t mark = 0;
    std::size_t previous = 0;
    const auto commit = [&](std::size_t from, std::size_t merge, std::size_t index,
                            const std::string& branch) {
        // Marks count from 1, which leaves 0 free to mean "no parent".
        ++mark;
        const long long time = firstTime + static_cast<long long>(mark) * 60;
        stream << "commit refs/heads/" << branch << "\nmark :" << mark
               << "\nauthor A U Thor <a@example.com> " << time
               << " +0000\ncommitter A U Thor <a@example.com> " << time << " +0000\n";
        const std::string subject = branch + " change " + std::to_string(index);
        stream << "data " << subject.size() << "\n" << subject << "\n";
        // A new side branch needs this too: its ref still holds the previous side's tip, which
        // would otherwise become the parent.
        if (from != 0) {
            stream << "from :" << from << "\n";
        }
        if (merge != 0) {
            stream << "merge :" << merge << "\n";
        }
        const std::string content = std::to_string(index) + "\n";
        stream << "M 100644 inline " << branch << "/file" << index % 100 << ".txt\ndata "
               << content.size() << "\n"
               << content << "\n\n";
        return mark;
    };
    std::size_t made = 0;
    while (made < commits) {
        // At made = 49 this writes side 49, side 50 and main 49, then goes on at 52. Side commits
        // count towards `commits`, and a closing merge can overshoot it by up to two.
        if (made % 50 == 49 && previous != 0) {
            const std::size_t side1 = commit(previous, 0, made, "side");
            const std::size_t side2 = commit(side1, 0, made + 1, "side");
            // fast-import takes the tree from the first parent only, so the side's files don't
            // appear on main.
            previous = commit(previous, side2, made, "main");
            made += 3;
        } else {
            previous = commit(previous, 0, made, "main");
            made += 1;
        }
    }
    runInSessionOrExit({"git", "-C", root.string(), "fast-import", "--quiet"}, stream.str());
    // The import writes objects and refs only; this fills the index and working tree.
    runInSessionOrExit({"git", "-C", root.string(), "reset", "-q", "--hard", "main"});
    runInSessionOrExit({"git", "-C", root.string(), "branch", "-D", "side"});
}

}  // namespace corvane::bench
