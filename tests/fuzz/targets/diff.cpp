// git's unified diff through the diff parser, whole and cut at a read limit. The document's
// positions are UTF-16 offsets into its text that the views select and scroll by.
#include "changes/diff.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/diff_checks.h"
#include "fuzz/fuzz.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace diff = core::diff;
using InvalidDiff = core::GitCoreError::InvalidDiff;

// The caller's arguments go in last, so revisions such as `v1 v3` stand behind the pinned options.
std::vector<std::string> diff_command(std::initializer_list<std::string> more) {
    std::vector<std::string> command = diff::pinned_diff_command();
    diff::push_diff_options(command, 3, false);
    command.insert(command.end(), more);
    return command;
}

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("worktree", printed(rich, diff_command({})));
    corpus.add("staged", printed(rich, diff_command({"--cached", "-M"})));
    corpus.add("history", printed(rich, diff_command({"v1", "v3", "-M"})));
    corpus.add("binary", printed(rich, diff_command({"--binary", "v1", "v3"})));
    test::TempRepo lines;
    // Bytes, characters and UTF-16 units count differently here: the fourth line takes 10 bytes
    // but 7 units, as the ü is two bytes and one unit and the emoji four bytes and two units. The
    // third line is not valid UTF-8.
    lines.write("text.txt", "one\r\ntwo\nthree \xff\xfe\nf\xc3\xbc\x6e\x66 \xf0\x9f\x98\x80\nlast");
    lines.commit_all("Base");
    // The two emoji differ only in their last byte and share the first half of their surrogate
    // pair. The last line gains its line end, so only the old side lacks one.
    lines.write("text.txt", "one\r\n2\nthree \xff\nf\xc3\xbc\x6e\x66 \xf0\x9f\x98\x81\nlast\n");
    corpus.add("line-ends-and-characters", printed(lines, diff_command({})));
    std::vector<std::string> zero = diff::pinned_diff_command();
    diff::push_diff_options(zero, 0, true);
    corpus.add("zero-context", printed(lines, zero));
}

bool read(std::string_view bytes) {
    bool parsed = false;
    // Every input is parsed in both ways, and one accepted parse is enough for the result.
    for (const bool truncated : {false, true}) {
        const auto document = diff::parse_unified_diff(bytes, truncated);
        if (const auto* read = parsed_or_refused<InvalidDiff>(document)) {
            check_diff_document(*read, bytes, truncated);
            parsed = true;
        }
    }
    return parsed;
}

const TargetRegistration registration({
    .name = "diff",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "@+- \\,"sv,
    .bounded_inputs = 15000,
});

}  // namespace
}  // namespace corvane::fuzz
