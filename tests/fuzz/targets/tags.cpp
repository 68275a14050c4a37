// `for-each-ref` of the tags in the tag listing's eight-field format.
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/tag_records.h"
#include "support/lines.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace history = core::history;

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("tags", printed(rich, {"for-each-ref", std::string(history::TAG_RECORD_FORMAT),
                                      "refs/tags"}));
    test::TempRepo other;
    other.commit_file("a.txt", "a\n", "Base");
    other.git({"tag", "-a", "on-tree", "-m", "A tag of a tree", "HEAD^{tree}"});
    other.git({"tag", "-a", "on-tag", "-m", "A tag of a tag", "on-tree"});
    other.git({"tag", "caf\xe9", "HEAD"});
    corpus.add(
        "tags-of-trees-and-tags",
        printed(other, {"for-each-ref", std::string(history::TAG_RECORD_FORMAT), "refs/tags"}));
}

// A repository's tags; one without tags gets them in a clone, annotated and lightweight by
// turns, on its newest commits with their subjects as messages.
void make_real_corpus(const CorpusWriter& corpus, const std::filesystem::path& repository) {
    const std::vector<std::string> format = {"for-each-ref", "--count=40",
                                             std::string(history::TAG_RECORD_FORMAT), "refs/tags"};
    if (const std::string tags = printed_in(repository, format); !tags.empty()) {
        corpus.add("tags", tags);
        return;
    }
    const test::TempRepo clone =
        test::TempRepo::clone("file://" + repository.string(), {"--quiet", "--no-tags"});
    const std::vector<std::string> commits = test::lines_of(
        clone.git({"log", "--first-parent", "--max-count=12", "--format=%H %s", "HEAD"}));
    for (std::size_t index = 0; index < commits.size(); ++index) {
        const std::string name = "v0." + std::to_string(commits.size() - index);
        if (index % 2 == 0) {
            clone.git(
                {"tag", "-a", name, "-m", commits[index].substr(41), commits[index].substr(0, 40)});
        } else {
            clone.git({"tag", name, commits[index].substr(0, 40)});
        }
    }
    corpus.add("tagged-clone", clone.git(format));
}

bool read(std::string_view bytes) {
    const auto tags = history::parse_tag_records(bytes);
    auto* parsed = parsed_or_refused<core::GitCoreError::InvalidTag>(tags);
    if (parsed == nullptr) {
        return false;
    }
    for (const history::TagInfo& tag : *parsed) {
        require(!tag.name.empty() && tag.full_name == "refs/tags/" + tag.name,
                "a tag whose name is not its reference's");
        require(history::validate_tag_oid(tag.oid) && history::validate_tag_oid(tag.target_oid),
                "a tag without full object ids");
        require(tag.kind == history::TagKind::annotated || tag.target_oid == tag.oid,
                "a lightweight tag that names another object");
        require(
            core::text::is_valid_utf8(tag.display_name) && core::text::is_valid_utf8(tag.message),
            "text of a tag that is not UTF-8");
    }
    std::vector<history::TagInfo> sorted = *parsed;
    history::sort_tags(sorted);
    require(sorted.size() == parsed->size(), "sorting lost tags");
    return true;
}

const TargetRegistration registration({
    .name = "tags",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = "/-"sv,
});

}  // namespace
}  // namespace corvane::fuzz
