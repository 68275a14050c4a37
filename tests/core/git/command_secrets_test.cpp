/*
 * Runs real git commands in throwaway repositories through GitCommandRunner and checks what the
 * runner keeps of them: the logged command line, both output streams and the error text. The tests
 * pair two demands: known secret fragments must be absent, and the key, the mask or a plain value
 * must still be readable, so that hiding everything or printing nothing would fail too. Most tests
 * are tables of argument lists, run one by one against settings stored beforehand, with the log
 * entry read straight after its run. The last test builds its settings from seeded random choices
 * and works out by itself which of them have to be masked.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "git/command.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

// Secret settings written and read through the runner: neither the log nor an error text may
// show a value, in any of the forms git prints settings in.

namespace corvane::core::command {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view API_KEY = "X-Api-Key: k3y-s3cret";
constexpr std::string_view HELPER = "!f() { echo username=ann; echo password=hunter2; }; f";
// These are the fragments searched for, not whole values: the first is part of API_KEY, the second
// part of HELPER, and the third comes from literals inside the tests. A fragment that no longer
// occurs in the values written would let the checks pass without testing anything, so change them
// together.
const std::vector<std::string> SECRETS = {"k3y-s3cret", "hunter2", "0ther-s3cret"};

// Looks for plain substrings, so a fragment is found wherever it stands, also inside quotes or in
// the middle of a line. EXPECT lets the loop go on and report further fragments in the same text.
void expect_no_secret(std::string_view text) {
    for (const auto& secret : SECRETS) {
        EXPECT_EQ(text.find(secret), std::string_view::npos) << text;
    }
}

struct Row {
    const char* name;
    std::vector<std::string> arguments;
    // A text the masked log must still show, so that the test sees the setting was printed.
    std::string shown;
};

TEST(CommandLogSecrets, SecretSettingsAreMaskedInEveryForm) {
    test::TempRepo repo;
    test::TempDir home;
    // Nothing creates this file up front: the "file" row among the writes makes git create it, and
    // the "file" row among the reads depends on that.
    const fs::path file = home / "extra.config";
    const std::string helper_key = "credential.https://example.com.helper";
    // These commands carry the secret in their own arguments and print no setting, so the text to
    // be shown has to come from the command line. In the --replace-all row the last argument is
    // git's value pattern, and it holds a secret as well, so masking the value alone would not be
    // enough. The "-c" row keeps the key as typed, with its capital H.
    const std::vector<Row> writes = {
        {"blank form", {"config", "http.extraHeader", std::string(API_KEY)}, "http.extraHeader"},
        {"add", {"config", "--add", "http.extraHeader", "X-Api-Key: 0ther-s3cret"}, "--add"},
        {"replace all with a value pattern",
         {"config", "--replace-all", helper_key, std::string(HELPER), "hunter2"},
         helper_key},
        {"global", {"config", "--global", "credential.helper", std::string(HELPER)}, "--global"},
        {"file",
         {"config", "--file", file.string(), "http.extraheader", std::string(API_KEY)},
         file.string()},
        {"pair after -c",
         {"-c", "http.extraHeader=" + std::string(API_KEY), "config", "--get", "core.bare"},
         "http.extraHeader=***"},
    };
    // Here the secrets come back on standard output. Git prints section and variable names in
    // lower case, hence "extraheader" although the key was written as "extraHeader". The separator
    // varies with the form: "=" in listings, a blank for --get-regexp, a newline with --null, and
    // no key at all for --get and --get-all, where the command line alone tells that the value is
    // secret.
    const std::vector<Row> reads = {
        {"list", {"config", "--list"}, "http.extraheader=***"},
        {"list with origins", {"config", "--show-origin", "--list"}, "http.extraheader=***"},
        {"get-regexp", {"config", "--get-regexp", "extraheader|helper"}, "http.extraheader ***"},
        {"get-all", {"config", "--get-all", "http.extraHeader"}, "***"},
        {"get of a helper", {"config", "--get", helper_key}, "***"},
        {"null list with origins",
         {"config", "--null", "--list", "--show-origin"},
         "http.extraheader\n***"},
        {"file", {"config", "--file", file.string(), "--list"}, "http.extraheader=***"},
    };
    auto runner = GitCommandRunner::default_runner();
    // Git looks for the per-user configuration under HOME, so the --global row writes into the
    // temporary directory and not into the settings of whoever runs the tests.
    const EnvironmentPairs environment = {{"HOME", home.path().string()}};
    // The order matters: the reads find only what the writes have stored in the repository, the
    // temporary home and the extra file.
    for (const auto& rows : {writes, reads}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            auto result =
                runner.run_with_environment(command::Initiator::user_action, repo.path(),
                                            row.arguments, std::nullopt, false, {0}, environment);
            ASSERT_TRUE(result.has_value()) << result.error().message();
            // The front entry is taken as that of the run just made, so no other command may go
            // through this runner between the run and this line.
            const auto entry = runner.log()->snapshot_entries().front();
            expect_no_secret(entry.display_command);
            expect_no_secret(entry.stdout_text);
            expect_no_secret(entry.stderr_text);
            // Command line and output are searched as one text because a write shows its key in
            // the first and a read in the second.
            EXPECT_NE((entry.display_command + entry.stdout_text).find(row.shown),
                      std::string::npos)
                << entry.display_command << "\n"
                << entry.stdout_text;
        }
    }
    // The values really are there, for git.
    EXPECT_NE(repo.git({"config", "--get-all", "http.extraheader"}).find("k3y-s3cret"),
              std::string::npos);
}

TEST(CommandLogSecrets, ErrorTextsMaskSecrets) {
    test::TempRepo repo;
    repo.git({"config", "http.extraHeader", std::string(API_KEY)});
    auto runner = GitCommandRunner::default_runner();
    // With GIT_TRACE git repeats its command line, value included, on its standard error.
    auto traced = runner.run_with_environment(
        command::Initiator::user_action, repo.path(),
        {"config", "--add", "http.extraHeader", "X-Api-Key: 0ther-s3cret"}, std::nullopt, false,
        {1}, {{"GIT_TRACE", "1"}});
    // Git itself succeeds with exit 0, but 1 is the only exit accepted, so the run is reported as
    // failed and its standard error becomes the message.
    ASSERT_FALSE(traced.has_value());
    // get_if gives null if the error is of another kind, and the assertion below then ends the
    // test before the pointer is used. The pointer refers into the result, which has to stay alive
    // as long as it is read.
    const auto* failed = std::get_if<GitCoreError::CommandFailed>(&traced.error().value());
    ASSERT_NE(failed, nullptr);
    // Finding the trace line with its key proves that git did repeat the command; without it, the
    // absence of the value would mean little.
    EXPECT_NE(failed->message.find("trace: built-in: git config --add http.extraHeader"),
              std::string::npos)
        << failed->message;
    expect_no_secret(failed->command);
    expect_no_secret(failed->message);
    expect_no_secret(runner.log()->snapshot_entries().front().stderr_text);

    // An exit the caller does not accept, with nothing on standard error: the output becomes
    // the message.
    auto refused = runner.run(command::Initiator::automatic, repo.path(),
                              {"config", "--get-all", "http.extraHeader"}, std::nullopt, true, {1});
    // The --add above took effect although its run counted as failed, so this output holds two
    // header values, and both have to be masked.
    ASSERT_FALSE(refused.has_value());
    failed = std::get_if<GitCoreError::CommandFailed>(&refused.error().value());
    ASSERT_NE(failed, nullptr);
    expect_no_secret(failed->command);
    expect_no_secret(failed->message);
    EXPECT_NE(failed->message.find("***"), std::string::npos) << failed->message;
    expect_no_secret(runner.log()->snapshot_entries().front().stdout_text);
}

// Like expect_no_secret, but the caller names the fragments, and a failure also tells which one
// was found.
void expect_absent(std::string_view text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        EXPECT_EQ(text.find(secret), std::string_view::npos) << secret << " in\n" << text;
    }
}

// Keys whose subsection holds a blank or "=", and values of two lines: git's listings part key
// and value by the first separator after the variable name, and a value's further lines start
// no record.
TEST(CommandLogSecrets, ListingsAreMaskedByGitsRecordGrammar) {
    test::TempRepo repo;
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"http.https://h/?a=b.extraheader", "X-Api-Key: s3cret-1"},
        {"http.https://a b/.extraheader", "X-A: ok\nX-Api-Key: s3cret-2"},
        {"credential.helper", "!f() { echo username=ann;\n echo password=s3cret-3; }; f"},
        {"sendemail.smtppass", "s3cret-4"},
        {"github.token", "s3cret-5"},
        {"user.name", "Ann Example"},
    };
    for (const auto& [key, value] : settings) {
        repo.git({"config", "--add", key, value});
    }
    // "X-Api-Key" and "username=ann" are not secret in themselves. They are listed because the
    // whole value has to go, not just the part that looks like a password.
    const std::vector<std::string> secrets = {"s3cret", "X-Api-Key", "username=ann"};
    struct ListingRow {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> shown;
    };
    // Line-based forms show one mask for each line of a value, so a value of two lines becomes
    // "***\n***\n"; with --null the whole value becomes a single mask ended by NUL. Scope and
    // origin come before the key and have to be skipped to find it, and in the null form the
    // origin ends with a NUL too, so a NUL does not always end a record. The explicit lengths keep
    // these NULs in the expected text, since a string built from the bare literal would stop at
    // the first one: 29 characters of key, a newline, three asterisks and the NUL make 34.
    const std::vector<ListingRow> rows = {
        {"list",
         {"config", "--list"},
         {"http.https://h/?a=b.extraheader=***\n", "http.https://a b/.extraheader=***\n***\n",
          "credential.helper=***\n***\n", "user.name=Ann Example\n"}},
        {"list with origins",
         {"config", "--show-origin", "--list"},
         {"file:.git/config\thttp.https://a b/.extraheader=***\n***\n",
          "file:.git/config\tuser.name=Ann Example\n"}},
        {"list with scopes",
         {"config", "--show-scope", "--list"},
         {"local\thttp.https://h/?a=b.extraheader=***\n", "local\tuser.name=Ann Example\n"}},
        {"list with scopes and origins",
         {"config", "--show-scope", "--show-origin", "--list"},
         {"local\tfile:.git/config\tcredential.helper=***\n***\n"}},
        {"null list",
         {"config", "--null", "--list"},
         {std::string("http.https://a b/.extraheader\n***\0", 34),
          std::string("user.name\nAnn Example\0", 22)}},
        {"null list with origins",
         {"config", "-z", "--show-origin", "--list"},
         {std::string("file:.git/config\0http.https://h/?a=b.extraheader\n***\0", 53)}},
        {"get-regexp",
         {"config", "--get-regexp", "."},
         {"http.https://a b/.extraheader ***\n***\n", "sendemail.smtppass ***\n",
          "user.name Ann Example\n"}},
        {"null get-regexp",
         {"config", "--null", "--get-regexp", "."},
         {std::string("http.https://a b/.extraheader\n***\0", 34)}},
        {"get-urlmatch",
         {"config", "--get-urlmatch", "http", "https://h/?a=b"},
         {"http.extraheader ***\n"}},
        {"var", {"var", "-l"}, {"github.token=***\n", "user.name=Ann Example\n"}},
    };
    auto runner = GitCommandRunner::default_runner();
    for (const ListingRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = runner.run(command::Initiator::automatic, repo.path(), row.arguments,
                                 std::nullopt, true, {0});
        ASSERT_TRUE(result.has_value()) << result.error().message();
        const auto entry = runner.log()->snapshot_entries().front();
        expect_absent(entry.display_command + entry.stdout_text + entry.stderr_text, secrets);
        // The expected pieces are looked for one at a time, so neither the order of the settings
        // nor other lines in the output matter.
        for (const std::string& shown : row.shown) {
            EXPECT_NE(entry.stdout_text.find(shown), std::string::npos) << shown << " in\n"
                                                                        << entry.stdout_text;
        }
    }
}

// Git's messages about a value of the wrong type quote the value.
TEST(CommandLogSecrets, ErrorTextsQuotingASecretValueAreMasked) {
    test::TempRepo repo;
    repo.git({"config", "foo.password", "s3cret value"});
    repo.git({"config", "foo.plain", "plain value"});
    struct ErrorRow {
        const char* name;
        std::vector<std::string> arguments;
    };
    // In the rows that read, the command line holds no value, so the secret can come only from
    // git's message. The pattern row does not name the key either: "^foo\\." tells nothing about a
    // password, and the key is known only from what git prints. The last row has the value in its
    // arguments as well.
    const std::vector<ErrorRow> rows = {
        {"boolean", {"config", "--type=bool", "--get", "foo.password"}},
        {"boolean by option", {"config", "--bool", "--get", "foo.password"}},
        {"number", {"config", "--type=int", "--get", "foo.password"}},
        {"color", {"config", "--type=color", "--get", "foo.password"}},
        {"key found by a pattern", {"config", "--type=bool", "--get-regexp", "^foo\\."}},
        {"value written", {"config", "--type=color", "foo.password", "s3cret value"}},
    };
    auto runner = GitCommandRunner::default_runner();
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = runner.run(command::Initiator::user_action, repo.path(), row.arguments,
                                 std::nullopt, false, {0});
        ASSERT_FALSE(result.has_value());
        const auto* failed = std::get_if<GitCoreError::CommandFailed>(&result.error().value());
        ASSERT_NE(failed, nullptr) << result.error().message();
        // An empty message would pass the search for secrets without showing that anything was
        // masked.
        EXPECT_FALSE(failed->message.empty());
        const auto entry = runner.log()->snapshot_entries().front();
        expect_absent(failed->command + failed->message + entry.display_command +
                          entry.stdout_text + entry.stderr_text,
                      {"s3cret"});
    }
    // A value quoted for a key that is no secret stays readable.
    auto plain =
        runner.run(command::Initiator::automatic, repo.path(),
                   {"config", "--type=bool", "--get", "foo.plain"}, std::nullopt, true, {0});
    // This is the counterpart of the rows above: the same kind of failure for "foo.plain" must
    // keep both value and key, or the message would no longer help the user.
    ASSERT_FALSE(plain.has_value());
    EXPECT_NE(plain.error().message().find("'plain value' for 'foo.plain'"), std::string::npos)
        << plain.error().message();
}

// A "-c" pair whose key is secret shows the key and the mask, in the log and in errors.
TEST(CommandLogSecrets, SecretConfigurationPairsAreMaskedInCommandLines) {
    test::TempRepo repo;
    struct PairRow {
        std::string pair;
        std::string shown;
    };
    // The blank after each mask shows that the value is hidden up to the end of its argument:
    // "foo.password=s3cret 2" must not become "*** 2". That row is also shown without quotes,
    // although its value held a blank, so quoting goes by the masked text; the keys with a URL in
    // them still get quotes. In the fourth row the "=" inside "?a=b" belongs to the key, and the
    // mask starts after the later one.
    const std::vector<PairRow> rows = {
        {"github.token=s3cret-1", "-c github.token=*** "},
        {"foo.password=s3cret 2", "-c foo.password=*** "},
        {"sendemail.smtppass=s3cret-3", "-c sendemail.smtppass=*** "},
        {"http.https://h/?a=b.extraheader=X-Api-Key: s3cret-4",
         "-c 'http.https://h/?a=b.extraheader=***' "},
        {"http.https://a b/.extraheader=s3cret-5", "-c 'http.https://a b/.extraheader=***' "},
        {"foo.Api-Key=s3cret-6", "-c foo.Api-Key=*** "},
    };
    auto runner = GitCommandRunner::default_runner();
    for (const PairRow& row : rows) {
        SCOPED_TRACE(row.pair);
        // Exit 1: the key asked for does not exist, so the run fails with the pair in its text.
        auto result =
            runner.run(command::Initiator::automatic, repo.path(),
                       {"-c", row.pair, "config", "--get", "no.such"}, std::nullopt, true, {0});
        ASSERT_FALSE(result.has_value());
        const auto* failed = std::get_if<GitCoreError::CommandFailed>(&result.error().value());
        ASSERT_NE(failed, nullptr) << result.error().message();
        EXPECT_NE(failed->command.find(row.shown), std::string::npos) << failed->command;
        const auto entry = runner.log()->snapshot_entries().front();
        // Log and error must show the same command text, which is why the search below covers
        // failed->command and leaves out display_command.
        EXPECT_EQ(entry.display_command, failed->command);
        expect_absent(failed->command + failed->message + entry.stdout_text + entry.stderr_text,
                      {"s3cret"});
    }
}

// Random settings in every listing form and as "-c" pairs, compared with a model that knows
// which of the settings it wrote are secret.
TEST(CommandLogSecrets, SeededListingsShowEveryPlainValueAndNoSecretOne) {
    struct Name {
        std::string name;
        // Secret in any section, or only in this one.
        bool secret;
        std::string only_in;
    };
    const std::vector<std::string> sections = {"alpha", "b-2", "http", "credential", "github"};
    const std::vector<Name> names = {
        {"password", true, ""},
        {"token", true, ""},
        {"apikey", true, ""},
        {"secretkey", true, ""},
        {"accesskey", true, ""},
        {"passphrase", true, ""},
        {"auth", true, ""},
        {"credentials", true, ""},
        {"smtppass", true, ""},
        {"extraheader", true, ""},
        {"helper", true, "credential"},
        {"name", false, ""},
        {"path", false, ""},
        {"depth", false, ""},
        {"url", false, ""},
    };
    // An empty entry gives a key of two parts, such as "http.token". The others put dots, blanks
    // and "=" inside the key: "http.a b=c.d.token" has its variable name after the last dot.
    const std::vector<std::string> subsections = {"",        "plain",          "a b",  "a=b", "a.b",
                                                  "a b=c.d", "https://h/?a=b", "x y.z"};
    const std::vector<std::vector<std::string>> forms = {
        {"config", "--list"},
        {"config", "--show-origin", "--list"},
        {"config", "--show-scope", "--list"},
        {"config", "--null", "--list"},
        {"config", "--get-regexp", "."},
        {"config", "-z", "--show-scope", "--show-origin", "--get-regexp", "."},
        {"var", "-l"},
    };
    auto runner = GitCommandRunner::default_runner();
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Gives an index from 0 to size - 1. The size must not be 0, because the unsigned
        // subtraction would wrap around. The generator's sequence is fixed by the standard but the
        // distribution's is not, so a seed repeats the same settings only with the same standard
        // library.
        const auto pick = [&](std::size_t size) {
            return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
        };
        test::TempRepo repo;
        std::vector<std::string> secret_values;
        std::vector<std::string> plain_values;
        std::vector<std::string> pairs;
        // pick(6) gives 0 to 5, so a repository gets 4 to 9 settings.
        const int count = 4 + static_cast<int>(pick(6));
        for (int index = 0; index < count; ++index) {
            const std::string section = sections[pick(sections.size())];
            const Name& name = names[pick(names.size())];
            const std::string subsection = subsections[pick(subsections.size())];
            std::string key = section + "." + (subsection.empty() ? "" : subsection + ".");
            // Half of the keys get a capital first letter, "password" becoming "Password", as the
            // case of a variable name must not decide whether it is masked. The arithmetic needs
            // names that start with a lower-case letter.
            key += pick(2) == 0 ? name.name
                                : std::string(1, name.name[0] - 'a' + 'A') + name.name.substr(1);
            // Seed and index make each marker unique, for example "v2q3". The "e" put after it
            // closes the number, so that "v1q1e" could not be found inside "v1q10e".
            const std::string marker = "v" + std::to_string(seed) + "q" + std::to_string(index);
            const bool two_lines = pick(3) == 0;
            std::string value = marker + "e" + (pick(2) == 0 ? " with blanks" : "");
            if (two_lines) {
                value += "\nsecond-" + marker + "e";
            }
            // The same key can be drawn twice in one repository. With --add both values stay,
            // while a plain write would replace the first, and a plain value expected in the
            // listings would be gone.
            repo.git({"config", "--add", key, value});
            pairs.push_back(key + "=" + value);
            // "credential.helper" counts as secret, but "alpha.helper" does not, because only_in
            // names another section; its value is then expected to stay readable.
            const bool secret = name.secret && (name.only_in.empty() || name.only_in == section);
            if (secret) {
                secret_values.push_back(marker + "e");
                if (two_lines) {
                    secret_values.push_back("second-" + marker + "e");
                }
            } else {
                plain_values.push_back(marker + "e");
            }
        }
        for (const auto& form : forms) {
            SCOPED_TRACE(form.back());
            auto result = runner.run(command::Initiator::automatic, repo.path(), form, std::nullopt,
                                     true, {0});
            ASSERT_TRUE(result.has_value()) << result.error().message();
            const auto entry = runner.log()->snapshot_entries().front();
            expect_absent(entry.display_command + entry.stdout_text + entry.stderr_text,
                          secret_values);
            // A masker that hid too much would fail here: the marker of each plain value has to
            // appear in every listing form.
            for (const std::string& value : plain_values) {
                EXPECT_NE(entry.stdout_text.find(value), std::string::npos) << value << " in\n"
                                                                            << entry.stdout_text;
            }
        }
        // The pairs repeat the stored settings, plain ones included, as "-c" arguments. The key
        // asked for does not exist, so the run fails and the error text can be searched along with
        // the log entry.
        for (const std::string& pair : pairs) {
            SCOPED_TRACE(pair);
            auto result =
                runner.run(command::Initiator::automatic, repo.path(),
                           {"-c", pair, "config", "--get", "no.such"}, std::nullopt, true, {0});
            ASSERT_FALSE(result.has_value());
            const auto entry = runner.log()->snapshot_entries().front();
            expect_absent(result.error().message() + entry.display_command + entry.stdout_text +
                              entry.stderr_text,
                          secret_values);
        }
    }
}

}  // namespace
}  // namespace corvane::core::command
