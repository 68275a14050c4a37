#include "git/command_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::core::command_log {
namespace {

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        bytes[index] = static_cast<char>('a' + index % 26);
    }
    return bytes;
}

TEST(BoundedOutputCapture, RendersAroundItsBoundaries) {
    struct Row {
        std::size_t total;
        std::size_t chunk;
        std::string marker;
    };
    const Row rows[] = {
        {0, 1, ""},
        {8192, 8192, ""},
        {8193, 8193, ""},
        {16384, 16384, ""},
        {16384, 1000, ""},
        {16385, 16385, "\n... 1 bytes omitted ...\n"},
        {16385, 7, "\n... 1 bytes omitted ...\n"},
        {5 * 1024 * 1024 + 3, 16384,
         "\n... " + std::to_string(5 * 1024 * 1024 + 3 - 16384) + " bytes omitted ...\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.total << " bytes in chunks of " << row.chunk);
        const std::string bytes = pattern(row.total);
        BoundedOutputCapture capture;
        for (std::size_t offset = 0; offset < bytes.size(); offset += row.chunk) {
            capture.push(std::string_view(bytes).substr(offset, row.chunk));
        }
        EXPECT_EQ(capture.total(), row.total);
        const std::string rendered = capture.render();
        if (row.marker.empty()) {
            EXPECT_EQ(rendered, bytes);
        } else {
            EXPECT_EQ(rendered,
                      bytes.substr(0, 8192) + row.marker + bytes.substr(bytes.size() - 8192));
        }
    }
}

TEST(BoundedOutputCapture, DiscardedCaptureRendersEmptyButKeepsCounting) {
    BoundedOutputCapture capture;
    capture.push(pattern(100));
    capture.discard();
    capture.push(pattern(20000));
    EXPECT_EQ(capture.render(), "");
    EXPECT_EQ(capture.total(), 20100u);
    EXPECT_TRUE(capture.omitted());
}

TEST(CommandLogMasking, OutputTexts) {
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"empty", "", ""},
        {"plain lines keep their endings", "one\r\ntwo\n\r\n", "one\r\ntwo\n\r\n"},
        {"authorization header with CRLF", "> Authorization: Bearer abc.def\r\nnext\n",
         "> Authorization:***\r\nnext\n"},
        {"prefixed header in mixed case", "Proxy-AUTHORIZATION: Basic dXNlcjpwYQ==\n",
         "Proxy-Authorization:***\n"},
        {"second header occurrence on the line", "authorization: a authorization: b",
         "Authorization:***"},
        {"cookie header", "=> Send header: Cookie: session=s3cr3t; other=1\r\n",
         "=> Send header: Cookie:***\r\n"},
        {"set-cookie header", "< Set-Cookie: id=42; Path=/\n", "< Set-Cookie:***\n"},
        {"private token header", "Private-Token: glpat-xyz\n", "Private-Token:***\n"},
        {"user info in URL", "fatal: https://alice:hunter2@example.com/repo.git?ref=main#top\n",
         "fatal: https://***@example.com/repo.git?ref=main#top\n"},
        {"at sign in path only", "https://example.com/@scope/pkg",
         "https://example.com/@scope/pkg"},
        {"password after a user name with a blank",
         "fatal: unable to access 'https://Ann Lee:hunter2@example.com/r.git/': 403\n",
         "fatal: unable to access 'https://***@example.com/r.git/': 403\n"},
        {"user name with a blank and no path",
         "fatal: repository 'https://Ann Lee:hunter2@example.com' not found\n",
         "fatal: repository 'https://***@example.com' not found\n"},
        {"free-text API key header", "X-Api-Key: k3y-value\r\nnext\n", "X-Api-Key:***\r\nnext\n"},
        {"API key header in a curl trace",
         "12:00:00.000000 http.c:700 => Send header: x-api-key: k3y\n",
         "12:00:00.000000 http.c:700 => Send header: x-api-key:***\n"},
        {"token header after a trace mark", "> X-Auth-Token: abc\n", "> X-Auth-Token:***\n"},
        {"API key header a server sends", "remote: X-Api-Key: v\r\nremote: done\n",
         "remote: X-Api-Key:***\r\nremote: done\n"},
        {"private token header a server sends", "remote: Private-Token: v\n",
         "remote: Private-Token:***\n"},
        {"header a server sends after progress", "remote: Counting: 50%\rremote: X-Api-Key: v\n",
         "remote: Counting: 50%\rremote: X-Api-Key:***\n"},
        {"author lines are no secret headers",
         "Author: Ann <a@example.com>\nCo-authored-by: Bo <b@example.com>\n",
         "Author: Ann <a@example.com>\nCo-authored-by: Bo <b@example.com>\n"},
        {"a secret word inside a message is no header", "error: key does not contain a section\n",
         "error: key does not contain a section\n"},
        {"token query keys",
         "https://h/p?access_token=abc&page=2&&X-Amz-Signature=ff&empty_secret=#frag=token=1",
         "https://h/p?access_token=***&page=2&&X-Amz-Signature=***&empty_secret=***#frag=token=1"},
        {"value with equals signs", "u?client_secret=a=b=c&x", "u?client_secret=***&x"},
        {"token words", "use --token=abc or password=pw\tand\u00a0token=t",
         "use --token=*** or password=***\tand\u00a0token=***"},
        {"invalid UTF-8", "bad \xff byte", "bad \xef\xbf\xbd byte"},
        {"secret settings in the list form",
         "user.name=Ann\nhttp.https://h/.extraheader=X-Api-Key: k1\r\ncredential.helper=\n",
         "user.name=Ann\nhttp.https://h/.extraheader=***\r\ncredential.helper=***\n"},
        {"secret settings after an origin and a scope",
         "local\tfile:.git/config\tCredential.Helper=!f() { echo password=p; }; f\n",
         "local\tfile:.git/config\tCredential.Helper=***\n"},
        {"secret settings in the blank form",
         "http.extraheader X-Api-Key: k1\nsendemail.smtppass p\n",
         "http.extraheader ***\nsendemail.smtppass ***\n"},
        {"secret settings in the null form",
         std::string("file:a b\0http.extraheader\nX-Api-Key: k1\nmore\0user.name\nAnn\0", 59),
         std::string("file:a b\0http.extraheader\n***\0user.name\nAnn\0", 44)},
        {"a key without a value", "http.extraheader\nnext=line\n", "http.extraheader\nnext=line\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(redact_output_text(row.input), row.expected);
    }
}

TEST(CommandLogMasking, DisplayCommands) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"extraHeader inside -c",
         {"-c", "http.extraHeader=Authorization: Bearer abc", "fetch"},
         "/usr/bin/git --no-pager -c http.extraHeader=*** fetch"},
        {"URL-scoped extraHeader",
         {"-c", "http.https://example.com/.extraHeader=Cookie: a=b", "fetch"},
         "/usr/bin/git --no-pager -c http.https://example.com/.extraHeader=*** fetch"},
        {"URL-scoped extraHeader with user info",
         {"-c", "http.https://u:p@example.com/.extraheader=PRIVATE-TOKEN: x"},
         "/usr/bin/git --no-pager -c http.https://***@example.com/.extraheader=***"},
        {"credential helper",
         {"-c", "credential.https://h.helper=!f() { echo password=x; }; f"},
         "/usr/bin/git --no-pager -c credential.https://h.helper=***"},
        {"token flag masks the next argument",
         {"x", "--token", "secret value", "y"},
         "/usr/bin/git --no-pager x --token *** y"},
        {"flag in capitals", {"--PASSWORD", "pw"}, "/usr/bin/git --no-pager --PASSWORD ***"},
        {"two flags in a row",
         {"--token", "--token", "visible"},
         "/usr/bin/git --no-pager --token *** visible"},
        {"flag last masks nothing", {"push", "--token"}, "/usr/bin/git --no-pager push --token"},
        {"flag with its value", {"--token=abc"}, "/usr/bin/git --no-pager --token=***"},
        {"URL argument",
         {"clone", "https://bob:tok@h.example/r.git", "/tmp/r"},
         "/usr/bin/git --no-pager clone https://***@h.example/r.git /tmp/r"},
        {"URL argument with a blank in its user name",
         {"clone", "https://Ann Lee:tok@h.example/r.git"},
         "/usr/bin/git --no-pager clone https://***@h.example/r.git"},
        {"empty argument", {"log", "", "x"}, "/usr/bin/git --no-pager log  x"},
        {"blank and apostrophe",
         {"commit", "-m", "it's done"},
         "/usr/bin/git --no-pager commit -m 'it'\\''s done'"},
        {"configuration value after a secret key",
         {"config", "--file", "/tmp/c", "--replace-all", "http.extraHeader", "X-Api-Key: k", "old"},
         "/usr/bin/git --no-pager config --file /tmp/c --replace-all http.extraHeader *** ***"},
        {"secret key outside a configuration command",
         {"log", "--grep", "credential.helper", "main"},
         "/usr/bin/git --no-pager log --grep credential.helper main"},
        {"invalid UTF-8 shows each such byte and is quoted",
         {"add", "a\xfe"},
         "/usr/bin/git --no-pager add 'a\\xFE'"},
        {"pairs with secret keys",
         {"-c", "github.token=t", "-c", "foo.password=p w", "-c", "sendemail.smtppass=s", "-c",
          "user.name=Ann", "log"},
         "/usr/bin/git --no-pager -c github.token=*** -c foo.password=*** -c "
         "sendemail.smtppass=*** -c user.name=Ann log"},
        {"pair whose subsection holds an equals sign",
         {"-c", "http.https://h/?a=b.extraheader=X-Key: k", "fetch"},
         "/usr/bin/git --no-pager -c 'http.https://h/?a=b.extraheader=***' fetch"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(display_command("/usr/bin/git", row.arguments), row.expected);
    }
}

TEST(CommandLogMasking, SettingsListingsRecordByRecord) {
    struct Row {
        const char* name;
        SettingsListing listing;
        bool starts_inside_record;
        std::string input;
        std::string expected;
    };
    const SettingsListing list{};
    const SettingsListing pairs{.separator = ' '};
    const SettingsListing origins{.prefix_fields = 1};
    const SettingsListing null_list{.null_ended = true};
    const std::vector<Row> rows = {
        {"a value of two lines", list, false,
         "http.https://a b/.extraheader=X-A: ok\nX-Key: k\nuser.name=Ann\n",
         "http.https://a b/.extraheader=***\n***\nuser.name=Ann\n"},
        {"blank form", pairs, false, "http.https://h/?a=b.extraheader X: k\nuser.name Ann B\n",
         "http.https://h/?a=b.extraheader ***\nuser.name Ann B\n"},
        {"a line without the origin field starts no record", origins, false,
         "file:c\tfoo.token=a\nfoo.name=b\nfile:c\tfoo.name=c\n",
         "file:c\tfoo.token=***\n***\nfile:c\tfoo.name=c\n"},
        {"a value that begins with a line feed", list, false, "foo.token=\nk\nfoo.bar\n",
         "foo.token=\n***\nfoo.bar\n"},
        {"a key without a value", list, false, "foo.token\nfoo.name=v\n",
         "foo.token\nfoo.name=v\n"},
        {"text that begins inside a value", list, true, "Key: k\n more\nuser.name=Ann",
         "***\n***\nuser.name=Ann"},
        {"null form", null_list, false,
         std::string("local\0http.a b.extraheader\nX: k\nl2\0user.name\nAnn\0", 49),
         std::string("local\0http.a b.extraheader\n***\0user.name\nAnn\0", 45)},
        {"null form beginning inside a value", null_list, true,
         std::string("k\0user.name\nAnn\0", 16), std::string("***\0user.name\nAnn\0", 18)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mask_settings_listing(row.input, row.listing, row.starts_inside_record),
                  row.expected);
    }
}

// One rule says which names hold secrets, for configuration variables and URL query keys.
TEST(CommandLogMasking, SecretNamesAreOneRuleForSettingsAndQueries) {
    struct Row {
        std::string name;
        bool secret;
    };
    const std::vector<Row> rows = {
        {"password", true},
        {"Password", true},
        {"passwd", true},
        {"smtppass", true},
        {"token", true},
        {"access_token", true},
        {"oauth-token", true},
        {"secret", true},
        {"client_secret", true},
        {"secretKey", true},
        {"secret_key", true},
        {"accesskey", true},
        {"AWSAccessKeyId", true},
        {"apikey", true},
        {"X-Api-Key", true},
        {"passphrase", true},
        {"auth", true},
        {"X-Auth", true},
        {"authorization", true},
        {"credential", true},
        {"credentials", true},
        {"X-Amz-Credential", true},
        {"signature", true},
        {"X-Amz-Signature", true},
        {"sig", true},
        {"key", true},
        {"privatekey", true},
        {"name", false},
        {"url", false},
        {"page", false},
        {"monkey", false},
        {"keys", false},
        {"signingkey", false},
        {"username", false},
        {"ref", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_secret_name(row.name), row.secret);
        // Configuration names hold no underscores.
        std::string variable = row.name;
        std::ranges::replace(variable, '_', '-');
        EXPECT_EQ(is_secret_key("section." + variable), row.secret);
        EXPECT_EQ(is_secret_key("section.sub section=x." + variable), row.secret);
        EXPECT_EQ(redact_query(row.name + "=v&page=2"),
                  row.name + (row.secret ? "=***" : "=v") + "&page=2");
    }
    // Extra headers are secret in settings only, helpers only in their own section.
    EXPECT_TRUE(is_secret_key("http.https://h/.extraHeader"));
    EXPECT_FALSE(is_secret_name("extraheader"));
    EXPECT_TRUE(is_secret_key("credential.https://h.helper"));
    EXPECT_FALSE(is_secret_key("merge.helper"));
    EXPECT_FALSE(is_secret_key("password"));
    EXPECT_FALSE(is_secret_key("a b.password"));
}

TEST(CommandLogMasking, DecodesInvalidSequencesByMaximalSubpart) {
    struct Row {
        std::string bytes;
        std::string text;
    };
    const std::string r = "\xef\xbf\xbd";
    const Row rows[] = {
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xe2\x82", r},
        {"\xe2\x82x", r + "x"},
        {"\xed\xa0\x80", r + r + r},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xc0\xaf", r + r},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(output_text(row.bytes), row.text);
    }
}

TEST(SubcommandName, SkipsGlobalOptions) {
    struct Row {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{"-c", "core.quotepath=false", "status"}, "status"},
        {{"--no-optional-locks", "-C", "/r", "--git-dir=/r/.git", "log", "-1"}, "log"},
        {{"--version"}, "git"},
        {{"-C", "/r"}, "git"},
        {{}, "git"},
        {{"--namespace", "x", ""}, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(command::subcommand_name(row.arguments), row.expected);
    }
}

GitCommandLogInput input_named(std::string source) {
    GitCommandLogInput input;
    input.source = std::move(source);
    input.outcome = GitCommandOutcome::succeeded;
    return input;
}

TEST(GitCommandLog, KeepsTheLatestTwoHundredNewestFirst) {
    GitCommandLog log;
    for (int index = 0; index < 201; ++index) {
        log.record_entry(input_named("status"));
    }
    const auto entries = log.snapshot_entries();
    ASSERT_EQ(entries.size(), 200u);
    EXPECT_EQ(entries.front().id, 201u);
    EXPECT_EQ(entries.back().id, 2u);
    EXPECT_EQ(log.revision(), 201u);
}

TEST(GitCommandLog, ClearRaisesRevisionOnlyWhenSomethingWasRemoved) {
    GitCommandLog log;
    log.clear_entries();
    EXPECT_EQ(log.revision(), 0u);
    log.record_entry(input_named("fetch"));
    log.clear_entries();
    EXPECT_EQ(log.revision(), 2u);
    EXPECT_TRUE(log.snapshot_entries().empty());
    log.record_entry(input_named("push"));
    EXPECT_EQ(log.snapshot_entries().at(0).id, 2u);
}

TEST(GitCommandLog, StoresMaskedBoundedTextsAndTimes) {
    GitCommandLog log;
    GitCommandLogInput input = input_named("fetch");
    input.display_command = display_command("git", std::vector<std::string>{"fetch"});
    input.started_at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1500));
    input.elapsed = std::chrono::microseconds(2999);
    input.exit_code = 0;
    input.stdout_capture.push(pattern(20000));
    input.stdout_bytes = 20000;
    input.stderr_capture.push("Authorization: Basic abc\n");
    input.stderr_bytes = 25;
    log.record_entry(std::move(input));

    const auto entry = log.snapshot_entries().at(0);
    EXPECT_EQ(entry.display_command, "git --no-pager fetch");
    EXPECT_EQ(entry.started_at_milliseconds, 1500u);
    EXPECT_EQ(entry.duration_milliseconds, 2u);
    EXPECT_EQ(entry.stdout_bytes, 20000u);
    EXPECT_NE(entry.stdout_text.find("\n... 3616 bytes omitted ...\n"), std::string::npos);
    EXPECT_EQ(entry.stderr_text, "Authorization:***\n");
}

// Unique, and in the order of the ring: the views list the entries by their place and select
// them by their number, so a later number never stands before an earlier one.
TEST(GitCommandLog, ConcurrentWritersGetUniqueIdsInTheRingsOrder) {
    GitCommandLog log;
    {
        std::vector<std::jthread> writers;
        for (int thread = 0; thread < 4; ++thread) {
            writers.emplace_back([&log] {
                for (int index = 0; index < 50; ++index) {
                    log.record_entry(input_named("log"));
                }
            });
        }
    }
    auto entries = log.snapshot_entries();
    ASSERT_EQ(entries.size(), 200u);
    std::vector<std::uint64_t> ids;
    for (const auto& entry : entries) {
        ids.push_back(entry.id);
    }
    EXPECT_TRUE(std::ranges::is_sorted(ids, std::ranges::greater{})) << "newest first";
    std::ranges::sort(ids);
    EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());
    EXPECT_EQ(ids.back(), 200u);
}

}  // namespace
}  // namespace corvane::core::command_log
