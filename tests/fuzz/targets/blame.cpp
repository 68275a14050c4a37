// `git blame --line-porcelain` through the blame parser, whole and cut at a read limit.
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/file_history.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace file_history = core::file_history;

void make_corpus(const CorpusWriter& corpus) {
    add_blames(corpus, "--line-porcelain");
    corpus.add("binary-file",
               printed(rich_repository(), {"blame", "--line-porcelain", "--no-textconv", "--root",
                                           "--diff-algorithm=myers", "HEAD", "--", "binary.bin"}));
}

// Holds for either way of reading, cut or whole: a binary file's document has no lines at all, and
// the line count stays within the parser's own limit.
void check_document(const file_history::BlameDocument& document) {
    require(document.lines.size() <= file_history::max_blame_lines, "more lines than the limit");
    require(!document.is_binary || document.lines.empty(), "lines of a binary file");
    for (const file_history::BlameLine& line : document.lines) {
        require(line.oid.size() == 40 || line.oid.size() == 64, "a line without a full commit id");
        // Git names lines not yet committed with an id of zeros only. The length check above has
        // to come first, because an empty id would also count as having no other digit.
        require(line.uncommitted == (line.oid.find_first_not_of('0') == std::string::npos),
                "an uncommitted line told wrongly");
        require(core::text::is_valid_utf8(line.content) && core::text::is_valid_utf8(line.author) &&
                    core::text::is_valid_utf8(line.summary),
                "text of a line that is not UTF-8");
    }
}

// The same bytes are read as a whole and as a cut blame; either reading may be refused, and one
// that parses is enough for true.
bool read(std::string_view bytes) {
    bool parsed = false;
    for (const bool truncated : {false, true}) {
        const auto document = file_history::parse_blame_porcelain(bytes, truncated);
        if (const auto* read = parsed_or_refused<core::GitCoreError::InvalidHistory,
                                                 core::GitCoreError::InvalidPath>(document)) {
            check_document(*read);
            // Checked one way only: a document read as whole may also say that it is truncated.
            require(!truncated || read->is_truncated, "a cut blame that does not say so");
            parsed = true;
        }
    }
    // An input that opens with a quote is also tried as a quoted path, whose outcome does not
    // count in the result.
    if (bytes.starts_with('"')) {
        const auto path = file_history::unquote_git_path(bytes);
        if (const std::string* unquoted =
                parsed_or_refused<core::GitCoreError::InvalidPath>(path)) {
            // Strictly shorter, since the quotes alone take two bytes: the three bytes `"a"` give
            // one.
            require(unquoted->size() < bytes.size(), "an unquoted path longer than its quoting");
        }
    }
    return parsed;
}

const TargetRegistration registration({
    .name = "blame",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "\t\"\\ "sv,
});

}  // namespace
}  // namespace corvane::fuzz
