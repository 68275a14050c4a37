// `git reflog -z` of HEAD and of every reference.
#include "history/reflog.h"
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/history.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace reflog = core::reflog;

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("head", printed(rich, reflog::reflog_arguments(reflog::max_reflog_limit, false)));
    corpus.add("all", printed(rich, reflog::reflog_arguments(reflog::max_reflog_limit, true)));
}

bool read(std::string_view bytes) {
    const auto entries = reflog::parse_reflog(bytes);
    const auto* parsed = parsed_or_refused<core::GitCoreError::InvalidHistory>(entries);
    if (parsed == nullptr) {
        return false;
    }
    for (const reflog::ReflogEntry& entry : *parsed) {
        require(core::history::validate_commit_oid(entry.oid).has_value(),
                "an entry without a full object id");
        require(
            core::text::is_valid_utf8(entry.selector) && core::text::is_valid_utf8(entry.action),
            "text of an entry that is not UTF-8");
    }
    return true;
}

const TargetRegistration registration({
    .name = "reflog",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "@{} +-:"sv,
});

}  // namespace
}  // namespace corvane::fuzz
