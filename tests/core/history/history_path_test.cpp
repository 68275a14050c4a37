/*
 * Checks how the text of a path filter becomes a list of terms or an error, and how a single path
 * becomes a git pathspec. The pathspec tests work as a pair: one pins the exact text, the other
 * gives such texts to git ls-files in a temporary repository, so a text that looks right but
 * selects the wrong files still fails. Parsing and pathspec building are tested apart: no parsed
 * term is passed on to pathspec here.
 */
#include "history/history_path.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_repo.h"

namespace corvane::core::history_path {
namespace {

using namespace std::string_literals;

using Match = HistoryPathMatch;
using Terms = std::vector<std::string>;

// A failing row leaves terms empty, and they are not compared then. The error is only the last
// part of the key: "empty" stands for "history.path_error.empty".
struct FilterRow {
    std::string name;
    HistoryPathFilter filter;
    Terms terms;
    // The error kind, empty when the filter parses.
    std::string error = {};
};

// The braces fill the filter's fields by position: text, mode, ignore case, follow. The last two
// are both bool, so swapping them would still compile.
HistoryPathFilter in(std::string text, HistoryPathMatch mode = HistoryPathMatch::exact) {
    return {std::move(text), mode, false, false};
}

HistoryPathFilter follow(std::string text, HistoryPathMatch mode, bool ignore_case) {
    return {std::move(text), mode, ignore_case, true};
}

// For 2 this gives "t0;t1;". The trailing separator lets a caller append further terms directly,
// and the parser must not count it as an empty term.
std::string numbered_terms(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "t" + std::to_string(index) + ";";
    }
    return text;
}

TEST(HistoryPathFilter, ParsesTerms) {
    using enum HistoryPathMatch;
    // Escapes are undone twice, by the compiler and then by the parser: "a\\\"b\\\\c" reaches the
    // parser as a\"b\\c and comes out as a"b\c. The s suffix keeps the bytes after the NUL, which
    // a plain literal would lose. Two rows fix the order of checks: 16385 characters break both
    // limits but must report the input limit, and 4096 characters between spaces pass because
    // trimming comes before the length check.
    const std::vector<FilterRow> rows = {
        {"repeated term dropped", in("a;b;a"), {"a", "b"}},
        {"line feed separates", in("a\nb"), {"a", "b"}},
        {"outer white space trimmed", in(" \t a b\xC2\xA0 ;\xE3\x80\x80 c "), {"a b", "c"}},
        {"quotes keep spaces and semicolons", in("\" x;y \""), {" x;y "}},
        {"escaped semicolon", in("a\\;b;c"), {"a;b", "c"}},
        {"escaped quote and backslash", in("a\\\"b\\\\c"), {"a\"b\\c"}},
        {"escaped space is trimmed like any other", in("a\\ "), {"a\\"}},
        {"other backslash stays", in("a\\x"), {"a\\x"}},
        {"trailing backslash stays", in("a\\"), {"a\\"}},
        {"escaped line feed is literal", in("a\\\nb"), {"a\nb"}},
        {"quoted line feed", in("\"a\nb\""), {"a\nb"}},
        {"only separators", in(" ; ;\n ;"), {}, "empty"},
        {"empty input", in(""), {}, "empty"},
        {"exact strips leading dot slash", in("./src;src;././lib"), {"src", "lib"}},
        {"dot slash alone", in("./"), {"."}},
        {"contains keeps dot slash", in("./src", contains), {"./src"}},
        {"glob double star component", in("docs/**/guide.md", glob), {"docs/**/guide.md"}},
        {"glob double star inside a component", in("docs/a**", glob), {}, "glob"},
        {"glob keeps single stars", in("src/*.cpp", glob), {"src/*.cpp"}},
        {"filename with slash", in("a/b", filename), {}, "filename"},
        {"filename", in("main.cpp", filename), {"main.cpp"}},
        {"drive letter path", in("C:/x"), {}, "invalid_path"},
        {"drive letter backslash", in("C:\\x"), {}, "invalid_path"},
        {"drive letter alone", in("C:"), {"C:"}},
        {"absolute path", in("/etc/passwd"), {}, "invalid_path"},
        {"parent component", in("a/../b"), {}, "invalid_path"},
        {"parent alone", in(".."), {}, "invalid_path"},
        {"dotted name is no parent", in("a/..b"), {"a/..b"}},
        {"NUL byte", in("a\0b"s), {}, "invalid_path"},
        {"open quote", in("\"a;b"), {}, "quotes"},
        {"input limit", in(std::string(16385, 'a')), {}, "input_limit"},
        {"term limit", in(std::string(4097, 'a')), {}, "term_limit"},
        {"largest term", in(" " + std::string(4096, 'a') + " "), {std::string(4096, 'a')}},
        {"follow one exact term", follow("src/a.c", exact, false), {"src/a.c"}},
        {"follow contains", follow("a.c", contains, false), {}, "follow_options"},
        {"follow ignoring case", follow("a.c", exact, true), {}, "follow_options"},
        {"follow two terms", follow("a.c;b.c", exact, false), {}, "follow_options"},
    };
    for (const FilterRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = parse_path_filter(row.filter);
        if (row.error.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(*result, row.terms);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      GitCoreError::InvalidHistory{"history.path_error." + row.error});
        }
    }
}

TEST(HistoryPathFilter, CountLimit) {
    auto thirty_two = parse_path_filter(in(numbered_terms(32)));
    ASSERT_TRUE(thirty_two) << thirty_two.error();
    EXPECT_EQ(thirty_two->size(), 32U);
    // Duplicates are dropped before the limit applies: these are 34 items, t0 to t31 followed by
    // t0 and t31 again, and 32 terms remain.
    auto repeated = parse_path_filter(in(numbered_terms(32) + "t0;t31"));
    ASSERT_TRUE(repeated) << repeated.error();
    EXPECT_EQ(repeated->size(), 32U);
    EXPECT_EQ(parse_path_filter(in(numbered_terms(33))).error(),
              GitCoreError::InvalidHistory{"history.path_error.count_limit"});
}

TEST(Pathspec, Texts) {
    struct Row {
        std::string path;
        Match match;
        bool ignore_case;
        std::string expected;
    };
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
    // The names tell two readings apart: axb.txt would match a*b if the star were not escaped,
    // deep is only a folder, which contains finds and filename does not, and top.c lies at the
    // root, where *.c must find it and leave out src/deep/name.c.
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
        const std::string pathspec_text = pathspec(row.path, row.match, row.ignore_case);
        SCOPED_TRACE(pathspec_text);
        // Run from src, a pathspec without the top magic would be taken relative to that folder
        // and miss top.c. --full-name prints the paths from the root, where ls-files would
        // otherwise give them relative to src.
        std::istringstream listing(
            repo.git({"-C", "src", "ls-files", "--full-name", "--", pathspec_text}));
        std::vector<std::string> matched;
        for (std::string line; std::getline(listing, line);) {
            matched.push_back(line);
        }
        EXPECT_EQ(matched, row.expected);
    }
}

}  // namespace
}  // namespace corvane::core::history_path
