// `git reflog -z` of HEAD and of every reference, by number and by date. The times of a dated
// listing are read by pairing it with its own entries, which pairs every entry.
#include "history/reflog.h"
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/history.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace reflog = core::reflog;

// Makes four listings, `head` and `all`, each by number and by date, from the arguments that the
// reflog code itself builds.
void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    for (const bool all : {false, true}) {
        const std::vector<std::string> scope = reflog::reflog_scope(all);
        const std::string name = all ? "all" : "head";
        corpus.add(name, printed(rich, reflog::reflog_arguments(reflog::max_reflog_limit, scope)));
        corpus.add(name + "-dated",
                   printed(rich, reflog::reflog_arguments(reflog::max_reflog_limit, scope, true)));
    }
}

// Works on a copy because the times are written into the entries in place; the untouched `parsed`
// is what the result is compared with.
void read_times(std::string_view bytes, const std::vector<reflog::ReflogEntry>& parsed) {
    std::vector<reflog::ReflogEntry> entries = parsed;
    const auto paired = reflog::add_reflog_times(entries, bytes);
    if (parsed_or_refused<core::GitCoreError::InvalidHistory>(paired) == nullptr) {
        // A refusal must leave no entry half filled, so the whole list is compared, times
        // included.
        require(entries == parsed, "entries changed by a dated listing that was refused");
        return;
    }
    // Both sides come from the same bytes, so once the listing is accepted there is no reason for
    // the pairing to fail.
    require(*paired, "a listing that does not pair with its own entries");
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // The timestamp is left out of this comparison, as it is the one thing pairing may change.
        require(entries[index].oid == parsed[index].oid &&
                    entries[index].selector == parsed[index].selector &&
                    entries[index].action == parsed[index].action,
                "pairing with the dated listing changed more than the times");
    }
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
        // Dated listings come through here too, and even for those the time stays 0 until
        // `read_times` pairs them.
        require(entry.timestamp == 0, "a time read from a listing by number");
    }
    read_times(bytes, *parsed);
    // A listing whose times were refused still counts as parsed, because its entries were read.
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
