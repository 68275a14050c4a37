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

// Checks the tag record parser and the sort that follows it. Inputs start from tags made here or
// from those of a given repository, and mutate_record alters single fields while it keeps the
// record structure, so that changed inputs get past the field count and reach the checks of the
// values. read then compares the fields of each parsed tag with each other and sorts a copy of the
// list.
void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("tags", printed(rich, {"for-each-ref", std::string(history::TAG_RECORD_FORMAT),
                                      "refs/tags"}));
    test::TempRepo other;
    other.commit_file("a.txt", "a\n", "Base");
    // The two annotated tags form a chain, on-tag to on-tree to a tree, so neither leads to a
    // commit.
    other.git({"tag", "-a", "on-tree", "-m", "A tag of a tree", "HEAD^{tree}"});
    other.git({"tag", "-a", "on-tag", "-m", "A tag of a tag", "on-tree"});
    // The byte 0xe9 with nothing after it is not UTF-8, which gives a tag whose raw name and
    // display name must differ.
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
        // Newest first: with 12 commits, index 0 becomes v0.12 and index 11 becomes v0.1.
        const std::string name = "v0." + std::to_string(commits.size() - index);
        if (index % 2 == 0) {
            // A line is a 40-digit id, a space and the subject, so the subject starts at 41. This
            // relies on SHA-1 ids.
            clone.git(
                {"tag", "-a", name, "-m", commits[index].substr(41), commits[index].substr(0, 40)});
        } else {
            clone.git({"tag", name, commits[index].substr(0, 40)});
        }
    }
    corpus.add("tagged-clone", clone.git(format));
}

// Changes one field of one record and keeps the NULs that count the fields, which most changes
// anywhere break: a byte replaced or put in (never a NUL), the field emptied, the time set to a
// number at the edge of its range, or the field set to the same field of another record.
void mutate_record(std::string& bytes, Random& random) {
    // Eight fields have seven NULs between them, so the pieces repeat every seven: the last field
    // of a record, its newline and the first field of the next record share one piece.
    constexpr std::size_t fields_per_record = 7;
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find('\0', start);
        // At the last piece end is npos, and the huge length is cut to what is left. Empty input
        // still gives one empty piece, so the modulo below never divides by zero.
        fields.push_back(bytes.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    const std::size_t chosen = random() % fields.size();
    std::string& field = fields[chosen];
    const auto any_byte = [&] { return static_cast<char>(1 + random() % 255); };
    switch (random() % 4) {
        case 0:
            if (!field.empty()) {
                field[random() % field.size()] = any_byte();
            }
            break;
        case 1:
            // The position may equal the size, which appends; one to four copies of a single byte
            // go in.
            field.insert(random() % (field.size() + 1), std::string(1 + random() % 4, any_byte()));
            break;
        case 2:
            field.clear();
            break;
        default:
            // Piece 5 of a record is the time, as is 12 in the second (12 % 7 = 5). The edges are
            // the limits of a signed 64-bit number, one past the upper limit, and spellings on
            // which number readers differ.
            if (chosen % fields_per_record == 5) {
                constexpr std::string_view edges[] = {"-9223372036854775808",
                                                      "9223372036854775807",
                                                      "9223372036854775808",
                                                      "-0",
                                                      "+1",
                                                      "0x10"};
                field = edges[random() % std::size(edges)];
            } else if (fields.size() > fields_per_record) {
                // With 15 pieces there are 2 whole records, so the highest index taken is 1 * 7 +
                // 6 = 13. The draw may hit the chosen record itself and change nothing.
                const std::size_t records = fields.size() / fields_per_record;
                field =
                    fields[(random() % records) * fields_per_record + chosen % fields_per_record];
            }
            break;
    }
    bytes.clear();
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // The separator is built with a length because a plain "\0" literal would convert to an
        // empty string and join the fields.
        bytes += (index == 0 ? "" : std::string(1, '\0')) + fields[index];
    }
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
        // Only an annotated tag is an object of its own; a lightweight one is just a reference, so
        // both ids must be equal.
        require(tag.kind == history::TagKind::annotated || tag.target_oid == tag.oid,
                "a lightweight tag that names another object");
        require(core::text::is_valid_utf8(tag.display_name.text()) &&
                    core::text::is_valid_utf8(tag.message),
                "text of a tag that is not UTF-8");
    }
    std::vector<history::TagInfo> sorted = *parsed;
    history::sort_tags(sorted);
    // Only the count is compared here; the order that sort_tags gives is not checked.
    require(sorted.size() == parsed->size(), "sorting lost tags");
    return true;
}

const TargetRegistration registration({
    .name = "tags",
    .make_corpus = make_corpus,
    .make_real_corpus = make_real_corpus,
    .read = read,
    .separators = "/-"sv,
    .mutate_structure = mutate_record,
});

}  // namespace
}  // namespace corvane::fuzz
