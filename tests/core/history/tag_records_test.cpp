/*
 * Checks that git's tag listing is parsed into TagInfo values and that listings which do not fit
 * are refused. The tests build their input with record(), or by hand for the shorter listing of
 * name and ID, and pass it to the parser as one string, so no repository takes part. A parse
 * result holds either a value or a GitCoreError, so success is asserted before the list is read.
 * The last two tests cover sorting a finished list and checking an object ID on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "history/tag_records.h"

namespace corvane::core::history {
namespace {

// IDs of 40 and of 64 characters are both accepted; the tree ID takes the longer form so that one
// listing covers the two.
const std::string commit_a(40, 'a');
const std::string commit_b(40, 'b');
const std::string tree_c(64, 'c');

// One record as for-each-ref prints it with the listing's format.
std::string record(const std::vector<std::string>& fields) {
    // A NUL ends each field, the last one included, so an empty field still holds its place and a
    // message may contain newlines.
    std::string out;
    for (const std::string& field : fields) {
        out += field;
        out.push_back('\0');
    }
    return out + "\n";
}

// The fields are reference name, object ID, object type, peeled ID, peeled type, time and message.
// A lightweight tag has empty peeled fields, so its own ID and type become the target.
TEST(TagRecords, ReadsEachKindOfTag) {
    const std::string output =
        record({"refs/tags/v1", commit_b, "tag", commit_a, "commit", "1700000000",
                "Release one\n\nNotes\n\n"}) +
        record({"refs/tags/light", commit_a, "commit", "", "", "1700000001", ""}) +
        record({"refs/tags/tree", tree_c, "tree", "", "", "", ""});
    auto tags = parse_tag_records(output);
    ASSERT_TRUE(tags) << tags.error();
    ASSERT_EQ(tags->size(), 3u);
    // Newlines at the end of the message are dropped; the blank line inside it stays.
    EXPECT_EQ((*tags)[0],
              (TagInfo{"refs/tags/v1", "v1", text::ShownName("v1"), commit_b, commit_a, "commit",
                       TagKind::annotated, "Release one\n\nNotes", 1700000000}));
    EXPECT_EQ((*tags)[1], (TagInfo{"refs/tags/light", "light", text::ShownName("light"), commit_a,
                                   commit_a, "commit", TagKind::lightweight, "", 1700000001}));
    EXPECT_EQ((*tags)[2].target_type, "tree");
    // An empty time field is no error and reads as 0, unlike the letters refused further down.
    EXPECT_EQ((*tags)[2].created_at, 0);
    EXPECT_TRUE(parse_tag_records("")->empty());
}

TEST(TagRecords, KeepsNameBytesThatAreNotUtf8) {
    // The literal is split because a hex escape swallows the hex digits after it: unsplit, the 1
    // would become part of the escape.
    auto tags =
        parse_tag_records(record({"refs/tags/v\xff"
                                  "1",
                                  commit_a, "commit", "", "", "1", ""}));
    ASSERT_TRUE(tags) << tags.error();
    ASSERT_EQ(tags->size(), 1u);
    EXPECT_EQ((*tags)[0].full_name,
              "refs/tags/v\xff"
              "1");
    EXPECT_EQ((*tags)[0].name,
              "v\xff"
              "1");
    EXPECT_EQ((*tags)[0].display_name.text(),
              "v\\xFF"
              "1");
}

TEST(TagRecords, RefusesMalformedOutput) {
    struct Row {
        const char* name;
        std::string output;
        std::string message;
    };
    // This valid record ends in the NUL of its empty message and a newline. The first row cuts
    // both and puts back the newline, leaving six terminated fields instead of seven.
    const std::string good = record({"refs/tags/a", commit_a, "commit", "", "", "1", ""});
    const std::vector<Row> rows = {
        {"field count off by one", good.substr(0, good.size() - 2) + "\n",
         "tag records have an unexpected field count"},
        {"letters for a time", record({"refs/tags/a", commit_a, "commit", "", "", "soon", ""}),
         "tag timestamp is not an integer"},
        {"short object id", record({"refs/tags/a", "abc", "commit", "", "", "1", ""}),
         "tag record is missing identity fields"},
        {"not a tag reference", record({"refs/heads/a", commit_a, "commit", "", "", "1", ""}),
         "tag record is missing identity fields"},
        {"empty type", record({"refs/tags/a", commit_a, "", "", "", "1", ""}),
         "tag record is missing identity fields"},
        {"annotated without target", record({"refs/tags/a", commit_a, "tag", "", "", "1", ""}),
         "annotated tag is missing its peeled target"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto tags = parse_tag_records(row.output);
        ASSERT_FALSE(tags);
        EXPECT_EQ(tags.error(), GitCoreError::InvalidTag{row.message});
    }
}

TEST(TagRecords, ReadsReferencesAndNamesATagOfTheSameObject) {
    // The lengths are given because the literals contain a NUL, where a plain conversion to string
    // would stop: 11 characters and the NUL make 12. The second line shows that a line may also
    // end in CR LF.
    const std::string listing = std::string("refs/tags/a\0", 12) + commit_a + '\0' + '\n' +
                                std::string("refs/tags/dir/b\0", 16) + commit_a + '\0' + "\r\n";
    auto references = parse_tag_references(listing);
    ASSERT_TRUE(references) << references.error();
    EXPECT_EQ(*references, (std::vector<TagReference>{{"refs/tags/a", commit_a},
                                                      {"refs/tags/dir/b", commit_a}}));
    auto object = parse_tag_records(
        record({"refs/tags/a", commit_b, "tag", commit_a, "commit", "7", "Note\n"}));
    ASSERT_TRUE(object) << object.error();
    // The names come from the reference and everything else from the parsed object, so the result
    // has commit_b as its ID although the reference carries commit_a.
    EXPECT_EQ(tag_of_reference((*references)[1], object->front()),
              (TagInfo{"refs/tags/dir/b", "dir/b", text::ShownName("dir/b"), commit_b, commit_a,
                       "commit", TagKind::annotated, "Note", 7}));
    for (const std::string& malformed :
         {std::string("refs/tags/a\n"), std::string("refs/tags/a\0abc\0\n", 17),
          std::string("refs/heads/a\0", 13) + commit_a + '\0',
          std::string("refs/tags/\0", 11) + commit_a + '\0'}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(parse_tag_references(malformed));
    }
}

TEST(TagRecords, SortsNewestFirstThenByLowerCasedName) {
    std::vector<TagInfo> tags = {{.name = "beta", .created_at = 5},
                                 {.name = "Alpha", .created_at = 5},
                                 {.name = "old", .created_at = 1},
                                 {.name = "new", .created_at = 9}};
    // At equal times "alpha" goes before "beta". The input has them the other way round, so
    // sorting by time alone could leave them wrong.
    sort_tags(tags);
    std::vector<std::string> names;
    for (const TagInfo& tag : tags) {
        names.push_back(tag.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"new", "Alpha", "beta", "old"}));
}

TEST(TagRecords, ValidatesTagObjectIds) {
    EXPECT_TRUE(validate_tag_oid(commit_a));
    EXPECT_TRUE(validate_tag_oid(std::string(64, 'F')));
    EXPECT_EQ(validate_tag_oid(std::string(41, 'a')).error(),
              GitCoreError::InvalidTag{"tag object ID has an invalid format"});
}

}  // namespace
}  // namespace corvane::core::history
