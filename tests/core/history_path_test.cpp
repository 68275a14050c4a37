/*
 * Checks the git pathspec built from a path, a match mode and a case flag, first as text and then
 * by what git selects with it. The text table fixes the magic words and the escaping for each
 * mode. The second test commits a small tree and passes the built pathspecs to ls-files, so a text
 * that looks right but matches the wrong files is caught too.
 */
#include "history_path.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_repo.h"

namespace corvane::core::history_path {
namespace {

using Match = HistoryPathMatch;

TEST(Pathspec, Texts) {
    struct Row {
        std::string path;
        Match match;
        bool ignore_case;
        std::string expected;
    };
    // Exact mode needs no escaping because of "literal". The contains and filename modes put a
    // backslash before *, ?, [, ] and \, so typed wildcards match themselves, while glob mode
    // passes the pattern on unchanged.
    const Row rows[] = {
        {"src/a b.txt", Match::exact, false, ":(top,literal)src/a b.txt"},
        {"src/*.txt", Match::exact, true, ":(top,literal,icase)src/*.txt"},
        {"a*b", Match::contains, true, ":(top,icase)*a\\*b*"},
        {"x?[y]\\", Match::contains, false, ":(top)*x\\?\\[y\\]\\\\*"},
        {"*.c", Match::filename, false, ":(top,glob)**/*\\*.c*"},
        {"name", Match::filename, true, ":(top,glob,icase)**/*name*"},
        {"src/**/*.c", Match::glob, false, ":(top,glob)src/**/*.c"},
        {"*.C", Match::glob, true, ":(top,glob,icase)*.C"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(pathspec(row.path, row.match, row.ignore_case), row.expected);
    }
}

// Git itself decides what each pathspec matches, from a subfolder to show the anchoring.
TEST(Pathspec, MatchesInRealGit) {
    corvane::test::TempRepo repo;
    // axb.txt is there to catch a missing escape: an unescaped a*b would match it as well as
    // a*b.txt.
    for (const char* name : {"src/Alpha.txt", "docs/alpha-notes.md", "a*b.txt", "axb.txt",
                             "src/deep/name.c", "top.c"}) {
        repo.write(name, "x\n");
    }
    repo.commit_all("files");
    struct Row {
        std::string path;
        Match match;
        bool ignore_case;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"src/Alpha.txt", Match::exact, false, {"src/Alpha.txt"}},
        {"SRC/alpha.TXT", Match::exact, true, {"src/Alpha.txt"}},
        {"SRC/alpha.TXT", Match::exact, false, {}},
        {"alpha", Match::contains, true, {"docs/alpha-notes.md", "src/Alpha.txt"}},
        {"a*b", Match::contains, false, {"a*b.txt"}},
        {"deep", Match::contains, false, {"src/deep/name.c"}},
        {"deep", Match::filename, false, {}},
        {"nam", Match::filename, false, {"src/deep/name.c"}},
        {"a*b", Match::filename, false, {"a*b.txt"}},
        {"*.c", Match::glob, false, {"top.c"}},
        {"**/*.c", Match::glob, false, {"src/deep/name.c", "top.c"}},
        {"SRC/*.TXT", Match::glob, true, {"src/Alpha.txt"}},
    };
    for (const Row& row : rows) {
        const std::string spec = pathspec(row.path, row.match, row.ignore_case);
        SCOPED_TRACE(spec);
        // Run from src, a pathspec without "top" would be taken relative to that folder.
        // --full-name prints paths from the root, as the table has them.
        std::istringstream listing(repo.git({"-C", "src", "ls-files", "--full-name", "--", spec}));
        std::vector<std::string> matched;
        for (std::string line; std::getline(listing, line);) {
            matched.push_back(line);
        }
        EXPECT_EQ(matched, row.expected);
    }
}

}  // namespace
}  // namespace corvane::core::history_path
