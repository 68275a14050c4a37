// The line-range log (`log -L`): every commit's nine fields, NUL-framed, with the patch of the
// range, as a line history page reads it.
#include <algorithm>

#include "fuzz/corpus_repositories.h"
#include "fuzz/diff_checks.h"
#include "fuzz/fuzz.h"
#include "history/history.h"
#include "history/revision_reading.h"
#include "support/lines.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace revision_reading = core::revision_reading;
using Error = core::GitCoreError;

// The log of lines `range` of `path` at `revision`, with the options a line history page runs.
std::string line_log(const std::filesystem::path& repository, const std::string& range,
                     const std::string& path, const std::string& revision, int count = 20) {
    // The settings that a user's configuration could change are pinned, such as the `a/` and `b/`
    // prefixes and the space that starts an empty context line. The format puts a NUL before each
    // of the nine fields and one after the last, so a commit's frame has ten NULs and the patch
    // text follows the tenth.
    return printed_in(
        repository,
        {"-c", "diff.suppressBlankEmpty=false", "log", "--no-color", "--no-ext-diff",
         "--no-textconv", "--src-prefix=a/", "--dst-prefix=b/", "--no-show-signature",
         "--format=format:%x00%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D%"
         "x00",
         "--max-count=" + std::to_string(count), "-L", range + ":" + path, revision, "--"});
}

void make_corpus(const CorpusWriter& corpus) {
    const std::filesystem::path& rich = rich_repository().path();
    corpus.add("merged-lines", line_log(rich, "1,5", "a.txt", "v3"));
    corpus.add("renamed-file", line_log(rich, "1,1", "dir/renamed b.txt", "topic"));
    corpus.add("binary-file", line_log(rich, "1,1", "binary.bin", "v3"));
    // git writes a name with a tab in quotes and with an escape in the patch headers, so this
    // input exercises quoted paths.
    corpus.add("awkward-name", line_log(rich, "1,1", "tab\tname.txt", "v3"));
    corpus.add("no-final-line-feed", line_log(rich, "1,1", "no-newline.txt", "v3"));
}

// A few lines at the start and in the middle of the files the newest commits changed.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    std::vector<std::string> files;
    // The log names a file once for each commit that changed it, so repeated names are dropped;
    // the first four distinct ones are kept, newest commit first.
    for (const std::string& file :
         test::lines_of(printed_in(repository, {"log", "--max-count=10", "--format=", "--name-only",
                                                "--diff-filter=AM", "--no-renames", "HEAD"}))) {
        if (std::ranges::find(files, file) == files.end() && files.size() < 4) {
            files.push_back(file);
        }
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        // The lines are counted in the version at HEAD because the ranges below are also given for
        // HEAD.
        const std::size_t lines =
            test::lines_of(printed_in(repository, {"show", "HEAD:" + files[index]})).size();
        // git numbers lines from 1, and a file of one line would give a middle of 0.
        if (lines < 2) {
            continue;
        }
        // A file of 9 lines gives 4 and so the range `4,6`. A file of 2 lines gives `1,3`, whose
        // end git cuts to the last line.
        const std::size_t middle = lines / 2;
        // Four commits instead of the default 20 keep the entries from a real history small.
        corpus.add("start-" + std::to_string(index),
                   line_log(repository, "1,3", files[index], "HEAD", 4));
        corpus.add("middle-" + std::to_string(index),
                   line_log(repository, std::to_string(middle) + "," + std::to_string(middle + 2),
                            files[index], "HEAD", 4));
    }
}

// A refusal with one of the two named errors makes the input count as not parsed; an accepted one
// has each of its entries checked.
bool read(std::string_view bytes) {
    const auto entries = revision_reading::parse_line_history(bytes);
    const auto* parsed = parsed_or_refused<Error::InvalidHistory, Error::InvalidDiff>(entries);
    if (parsed == nullptr) {
        return false;
    }
    for (const revision_reading::LineHistoryEntry& entry : *parsed) {
        // A root commit has no parents, and `all_of` over an empty list holds, so it passes on its
        // own id alone.
        require(core::history::validate_commit_oid(entry.commit.oid).has_value() &&
                    std::ranges::all_of(
                        entry.commit.parents,
                        [](const std::string& parent) {
                            return core::history::validate_commit_oid(parent).has_value();
                        }),
                "a commit or parent without its full object id");
        // Each entry carries only its own part of the log, so its diff is checked against the
        // whole input rather than against a slice cut out here.
        check_diff_document(entry.diff, bytes, false);
    }
    return true;
}

const TargetRegistration registration({
    .name = "line_history",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = "@+- ,"sv,
    .bounded_inputs = 15000,
});

}  // namespace
}  // namespace corvane::fuzz
