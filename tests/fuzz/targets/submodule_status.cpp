// `git submodule status` and the other listings the submodule views read: the ".gitmodules"
// path declarations of `config -z --get-regexp`, the gitlink entries of `ls-tree -z` and
// `ls-files --stage -z`, and the commits between two submodule commits.
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "repository/submodule_management.h"
#include "repository/submodule_records.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace repository = core::repository;
using InvalidStatus = core::GitCoreError::InvalidStatus;
using InvalidRefs = core::GitCoreError::InvalidRefs;
using InvalidPath = core::GitCoreError::InvalidPath;
using InvalidOperation = core::GitCoreError::InvalidOperation;
using InvalidHistory = core::GitCoreError::InvalidHistory;

// Offers each input to four parsers behind the submodule views and checks the ids, names, paths
// and subjects they hand back. Two of the parsers take a parameter for the form of the input and
// are tried with both values. No parser's refusal stops the others, and read answers true as soon
// as one call has accepted the bytes. The samples hold one kind of listing each, so a given sample
// is mostly foreign to the other parsers.
void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("status", printed(rich, {"submodule", "status", "--", "modules/library"}));
    corpus.add("status-all", printed(rich, {"submodule", "status"}));
    corpus.add("declarations", printed(rich, {"config", "-z", "--file", ".gitmodules",
                                              "--get-regexp", "^submodule\\..*\\.path$"}));
    corpus.add("tree-entry", printed(rich, {"ls-tree", "-z", "HEAD", "--", "modules/library"}));
    corpus.add("index-entry",
               printed(rich, {"ls-files", "--stage", "-z", "--", "modules/library"}));
    // HEAD~3 is an ancestor of HEAD, so the left side is empty and the sample marks its commits
    // with ">" only. A record is the mark, the id, a NUL, the subject and another NUL.
    corpus.add("commits",
               printed(rich, {"log", "--left-right", "--format=%m%H%x00%s%x00", "HEAD~3...HEAD"}));
    // A plain clone leaves submodules uninitialized, which status shows with a leading "-".
    test::TempRepo uninitialized = test::TempRepo::clone(rich.path().string());
    corpus.add("status-uninitialized", printed(uninitialized, {"submodule", "status"}));
}

// 40 digits are a SHA-1 id and 64 a SHA-256 id; letters pass in either case.
bool hex_id(std::string_view oid) {
    return (oid.size() == 40 || oid.size() == 64) &&
           oid.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

bool read(std::string_view bytes) {
    bool parsed = false;
    // The id length is an argument of the parser, so the same bytes are read once for each object
    // format, and the id returned must have just the length asked for.
    for (const std::size_t length : {40u, 64u}) {
        const auto record = repository::submodule_management::parse_status_line(bytes, length);
        if (const auto* status = parsed_or_refused<InvalidStatus>(record)) {
            require(status->oid.size() == length && hex_id(status->oid),
                    "a submodule commit that is not a full id");
            parsed = true;
        }
    }
    const auto declarations = repository::parse_gitmodules_entries(bytes);
    if (const auto* records =
            parsed_or_refused<InvalidRefs, InvalidPath, InvalidOperation, InvalidHistory>(
                declarations)) {
        for (const repository::SubmodulePathRecord& declared : *records) {
            require(!declared.name.empty() && !declared.path.empty(),
                    "a declaration without a name or path");
        }
        parsed = true;
    }
    for (const bool index_form : {false, true}) {
        const auto entry = repository::parse_gitlink_entry(bytes, index_form);
        if (const auto* oid =
                parsed_or_refused<InvalidRefs, InvalidPath, InvalidOperation, InvalidHistory>(
                    entry)) {
            // Two levels: the outer pointer says that the input was accepted, the inner value may
            // still be empty. An accepted input without an id counts as parsed.
            require(!*oid || hex_id(**oid), "a gitlink commit that is not a full id");
            parsed = true;
        }
    }
    const auto commits = repository::parse_submodule_commits(bytes);
    if (const auto* listed =
            parsed_or_refused<InvalidRefs, InvalidPath, InvalidOperation, InvalidHistory>(
                commits)) {
        for (const repository::SubmoduleCommit& commit : *listed) {
            require(hex_id(commit.oid) && core::text::is_valid_utf8(commit.subject),
                    "a commit without a full id or with a subject that is not UTF-8");
        }
        parsed = true;
    }
    return parsed;
}

// Space, "-", "+" and "U" are the state marks of a status line, "<" and ">" the sides of the
// commit log, and the tab stands before the path in tree and index entries.
const TargetRegistration registration({
    .name = "submodule_status",
    .make_corpus = make_corpus,
    .read = read,
    .separators = " -+U<>\t."sv,
});

}  // namespace
}  // namespace corvane::fuzz
