#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/forged_signature.h"
#include "core/git_stand_in.h"
#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "core/submodule_fixture.h"
#include "git/program_guard.h"
#include "history/reflog.h"
#include "repository/commit.h"
#include "repository/repository.h"
#include "support/http_git_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

// A repository is untrusted: what the application reads by itself runs none of the programs the
// repository's own configuration names, and the user's own filters keep working.

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

constexpr const char* hook_names[] = {"pre-commit",  "prepare-commit-msg",    "commit-msg",
                                      "post-commit", "reference-transaction", "post-index-change"};

// The programs that ran, by the names they left in `folder`.
std::vector<std::string> ran_programs(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// A program that leaves its name in the marker folder and then passes its input on, quoted for
// a configuration file (where ";" would start a comment).
std::string marking(const fs::path& markers, std::string_view name, std::string_view then = "cat") {
    return "\"sh -c 'touch " + (markers / std::string(name)).string() + "; " + std::string(then) +
           "' --\"";
}

// The same for "git config", which quotes by itself.
std::string unquoted(const std::string& value) {
    return value.substr(1, value.size() - 2);
}

void install_marker_hooks(const fs::path& hooks, const fs::path& markers) {
    fs::create_directories(hooks);
    for (const char* name : hook_names) {
        const fs::path hook = hooks / name;
        test::write_file(hook, "#!/bin/sh\ntouch '" + (markers / name).string() + "'\n");
        fs::permissions(hook, fs::perms::owner_all);
    }
}

// Rewrites a file with the same bytes, a second later than the index knows: git must look at
// its content, through the file's filter.
void make_stat_stale(const test::TempRepo& repo, const std::string& name) {
    const std::string bytes = repo.read(name);
    repo.write(name, bytes);
    fs::last_write_time(repo / name, fs::last_write_time(repo / name) + std::chrono::seconds(2));
}

// Filters defined in the repository's configuration directly, through include.path and through
// includeIf, a failing long-running filter, a textconv and an external diff, every hook and a
// file-system monitor: none of them runs while the session opens, refreshes three times and
// shows, diffs, previews and blames every file. The files read as unchanged.
TEST(UntrustedRepository, AutomaticReadsRunNoProgramOfTheRepository) {
    test::TempDir markers;
    test::TempRepo repo;
    repo.write(".gitattributes",
               "direct.txt filter=direct diff=shown\nincluded.txt filter=included\n"
               "conditional.txt filter=odd=name\nprocessed.txt filter=processed\n");
    for (const char* name : {"direct.txt", "included.txt", "conditional.txt", "processed.txt"}) {
        repo.write(name, std::string(name) + "\nline two\n");
    }
    repo.commit_all("Base");
    repo.write("direct.txt", "direct.txt\nchanged\n");

    const std::string config =
        repo.read(".git/config") +
        "[filter \"direct\"]\n\tclean = " + marking(markers.path(), "clean") +
        "\n\tsmudge = " + marking(markers.path(), "smudge") +
        "\n\trequired = true\n"
        "[filter \"processed\"]\n\tprocess = " +
        marking(markers.path(), "process", "exit 1") +
        "\n[diff \"shown\"]\n\ttextconv = " + marking(markers.path(), "textconv") +
        "\n\tcommand = " + marking(markers.path(), "diff-command") +
        "\n[diff]\n\texternal = " + marking(markers.path(), "external") +
        "\n[include]\n\tpath = included.cfg\n"
        "[includeIf \"gitdir:" +
        (repo / ".git").string() +
        "\"]\n"
        "\tpath = " +
        (repo / "conditional.cfg").string() + "\n";
    repo.write(".git/config", config);
    repo.write(".git/included.cfg", "[filter \"included\"]\n\tclean = " +
                                        marking(markers.path(), "included-clean") + "\n");
    repo.write("conditional.cfg", "[filter \"odd=name\"]\n\tclean = " +
                                      marking(markers.path(), "conditional-clean") + "\n");
    const fs::path monitor = test::write_script(
        markers, "monitor", "touch '" + (markers / "fsmonitor").string() + "'\nexit 1\n");
    repo.git({"config", "core.fsmonitor", monitor.string()});
    install_marker_hooks(repo / ".git/hooks", markers.path());
    // The monitor script itself is not a marker.
    const auto ran = [&] {
        std::vector<std::string> names = ran_programs(markers.path());
        std::erase(names, "monitor");
        return names;
    };
    ASSERT_EQ(ran(), std::vector<std::string>{});

    for (const char* name : {"direct.txt", "included.txt", "conditional.txt", "processed.txt"}) {
        make_stat_stale(repo, name);
    }
    // Without GIT_CONFIG variables status reads refresh a private copy of the index, which git
    // writes (and would announce to a post-index-change hook).
    const test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", nullptr);
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    for (int refresh = 0; refresh < 4; ++refresh) {
        auto status = session->status();
        ASSERT_TRUE(status) << status.error();
        std::vector<std::string> changed;
        for (const auto& file : status->files) {
            changed.push_back(file.path);
        }
        std::ranges::sort(changed);
        // Content as it is: only the file that really changed, and the untracked include.
        EXPECT_EQ(changed, (std::vector<std::string>{"conditional.cfg", "direct.txt"}));
    }
    for (const char* name : {"direct.txt", "included.txt", "conditional.txt", "processed.txt"}) {
        SCOPED_TRACE(name);
        for (const bool staged : {false, true}) {
            auto diff = session->diff(name, staged, false, 1 << 20);
            ASSERT_TRUE(diff) << diff.error();
        }
        auto history = session->file_history(name, std::nullopt, false);
        ASSERT_TRUE(history) << history.error();
        EXPECT_TRUE((*history)->blame_with_local_changes());
        auto preview = session->file_preview_query()->metadata("HEAD", name, true);
        EXPECT_TRUE(preview) << preview.error();
    }
    EXPECT_EQ(ran(), std::vector<std::string>{});

    // Git on its own runs them.
    test::git_result(repo.path(), {"status"});
    const std::vector<std::string> after = ran();
    for (const char* name : {"conditional-clean", "fsmonitor", "included-clean", "process"}) {
        EXPECT_NE(std::ranges::find(after, name), after.end())
            << name << " did not run; ran: " << ::testing::PrintToString(after);
    }
}

// A repository that shows signatures in every listing and names its own signature programs,
// with a forged signature in HEAD's reflog: reading the reflog starts none of them and lists
// what git lists without signatures. Git's own reflog starts the program.
TEST(UntrustedRepository, ReflogStartsNoSignatureProgram) {
    test::TempDir markers;
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    test::commit_forged_signature(repo);
    repo.git({"config", "log.showSignature", "true"});
    for (const char* key : {"gpg.program", "gpg.ssh.program", "gpg.x509.program"}) {
        const fs::path program =
            test::write_script(markers, std::string(key) + "-script",
                               "touch '" + (markers / key).string() + "'\nexit 1\n");
        repo.git({"config", key, program.string()});
    }
    const auto ran = [&] {
        std::vector<std::string> names = ran_programs(markers.path());
        std::erase_if(names, [](const std::string& name) { return name.ends_with("-script"); });
        return names;
    };
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const std::string listed =
        repo.git({"reflog", "show", "--no-show-signature", "--format=%H %gs", "HEAD"});
    for (int read = 0; read < 2; ++read) {
        auto entries = session->reflog_entries(100, false);
        ASSERT_TRUE(entries) << entries.error();
        std::string shown;
        for (const reflog::ReflogEntry& entry : *entries) {
            shown += entry.oid + " " + entry.action + "\n";
        }
        EXPECT_EQ(shown, listed);
    }
    EXPECT_EQ(ran(), std::vector<std::string>{});

    repo.git({"reflog", "show", "--format=%H", "HEAD"});
    EXPECT_EQ(ran(), std::vector<std::string>{"gpg.program"});
}

// A submodule's own configuration names its filters for the status that git runs inside it:
// the superproject's reads switch those off too, and git on its own runs them, whatever form
// the superproject's index has.
TEST(UntrustedRepository, ReadsRunNoFilterOfASubmodulesOwnConfiguration) {
    const struct {
        const char* form;
        std::vector<std::string> rewrite;
    } indexes[] = {
        {"as git writes it", {}},
        {"version 4", {"update-index", "--index-version", "4"}},
        {"split", {"update-index", "--split-index"}},
    };
    for (const auto& index : indexes) {
        SCOPED_TRACE(index.form);
        test::TempDir markers;
        test::SubmoduleFixture fixture;
        fixture.add("sub");
        if (!index.rewrite.empty()) {
            test::git(fixture.parent.path(), index.rewrite);
        }
        const fs::path checkout = fixture.parent / "sub";
        test::write_file(checkout / ".gitattributes", "lib.txt filter=inside\n");
        test::git(checkout,
                  {"config", "filter.inside.clean", unquoted(marking(markers.path(), "clean"))});
        const std::string bytes = test::read_file(checkout / "lib.txt");
        test::write_file(checkout / "lib.txt", bytes);
        fs::last_write_time(checkout / "lib.txt",
                            fs::last_write_time(checkout / "lib.txt") + std::chrono::seconds(2));

        const test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", nullptr);
        auto session = test::open_session(fixture.parent.path());
        ASSERT_TRUE(session);
        for (int refresh = 0; refresh < 2; ++refresh) {
            auto status = session->status();
            ASSERT_TRUE(status) << status.error();
        }
        EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{});

        test::git_result(fixture.parent.path(), {"status"});
        EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{"clean"});
    }
}

// The external diff program of the repository's own configuration runs in no read, not even in
// one that does not turn it off itself: the diff fails instead. Git on its own runs it.
TEST(UntrustedRepository, AReadThatKeepsExternalDiffsRunsNoneOfTheRepository) {
    test::TempDir markers;
    test::TempRepo repo;
    repo.commit_file("f.txt", "one\n", "Base");
    repo.write("f.txt", "two\n");
    repo.git({"config", "diff.external", unquoted(marking(markers.path(), "external", "true"))});
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const auto diff = session->runner().run(command::Initiator::automatic, session->root_path(),
                                            {"diff"}, std::nullopt, true, {0});
    EXPECT_FALSE(diff);
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{});

    test::git_result(repo.path(), {"diff"});
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{"external"});
}

// What the guard pins last in every pairs of its own: no signature is shown or checked, and no
// remote's URL runs as a command.
command::EnvironmentPairs with_fixed_pins(command::EnvironmentPairs pairs) {
    pairs.insert(pairs.end(), {{"log.showSignature", "false"},
                               {"gpg.program", ""},
                               {"gpg.openpgp.program", ""},
                               {"gpg.x509.program", ""},
                               {"gpg.ssh.program", ""},
                               {"protocol.ext.allow", "never"}});
    return pairs;
}

// The guard's pairs: the drivers of the repository's files are emptied, a driver that the user's
// own files define keeps their values, and a name with "=" stays one key. The programs of the
// repository's diff drivers, its external diff, its aliases and its askpass program give way to the
// user's or to none, its credential helpers to the user's; the transport of any other program it
// names to reach a remote is refused.
TEST(UntrustedRepository, GuardConfigurationOfAListing) {
    using Pairs = command::EnvironmentPairs;
    std::string listing;
    const auto entry = [&listing](std::string_view scope, std::string_view origin,
                                  std::string_view pair) {
        for (const std::string_view piece : {scope, origin, pair}) {
            listing.append(piece);
            listing.push_back('\0');
        }
    };
    entry("system", "file:/etc/gitconfig", "filter.lfs.clean\ngit-lfs clean -- %f");
    entry("global", "file:/home/u/.gitconfig", "filter.lfs.required");
    entry("local", "file:.git/config", "filter.lfs.process\nevil");
    entry("local", "file:/r/x.cfg", "filter.a=b.c.clean\nevil");
    entry("worktree", "file:.git/config.worktree", "filter.W.smudge\nevil");
    entry("global", "file:/home/u/.gitconfig", "filter.mine.clean\nok");
    entry("local", "file:.git/config", "core.hookspath\nhooks");
    entry("local", "file:.git/config", "diff.shown.textconv\nevil");
    entry("global", "file:/home/u/.gitconfig", "diff.mine.textconv\nok");
    entry("global", "file:/home/u/.gitconfig", "diff.both.command\nmine");
    entry("local", "file:.git/config", "diff.both.command\nevil");
    entry("local", "file:.git/config", "diff.external\nevil");
    entry("local", "file:.git/config", "log.showsignature\ntrue");
    entry("local", "file:.git/config", "alias.lfs\n!evil");
    entry("global", "file:/home/u/.gitconfig", "alias.st\nstatus");
    entry("global", "file:/home/u/.gitconfig", "alias.co\ncheckout");
    entry("local", "file:.git/config", "alias.co\n!evil");
    entry("local", "file:.git/config", "remote.origin.uploadpack\nevil");
    entry("local", "file:.git/config", "core.sshcommand\nevil");
    entry("worktree", "file:.git/config.worktree", "core.askpass\nevil");
    entry("local", "file:.git/config", "core.alternaterefscommand\nevil");
    entry("global", "file:/home/u/.gitconfig", "credential.helper\nmine");
    entry("local", "file:.git/config", "credential.helper\nevil");
    entry("global", "file:/home/u/.gitconfig", "credential.https://example.com.helper\n");
    entry("global", "file:/home/u/.gitconfig", "credential.https://example.com.helper\nsite");
    EXPECT_EQ(program_guard::guard_configuration(listing),
              with_fixed_pins(Pairs{{"core.hooksPath", "/dev/null"},
                                    {"filter.W.clean", ""},
                                    {"filter.W.smudge", ""},
                                    {"filter.W.process", ""},
                                    {"filter.W.required", "false"},
                                    {"filter.a=b.c.clean", ""},
                                    {"filter.a=b.c.smudge", ""},
                                    {"filter.a=b.c.process", ""},
                                    {"filter.a=b.c.required", "false"},
                                    {"filter.lfs.clean", "git-lfs clean -- %f"},
                                    {"filter.lfs.smudge", ""},
                                    {"filter.lfs.process", ""},
                                    {"filter.lfs.required", "true"},
                                    {"alias.co", "checkout"},
                                    {"alias.lfs", ""},
                                    {"core.alternaterefscommand", ""},
                                    {"core.askpass", ""},
                                    {"diff.both.command", "mine"},
                                    {"diff.external", ""},
                                    {"diff.shown.textconv", ""},
                                    {"credential.helper", ""},
                                    {"credential.helper", "mine"},
                                    {"credential.https://example.com.helper", ""},
                                    {"credential.https://example.com.helper", "site"},
                                    {"protocol.file.allow", "never"},
                                    {"protocol.ssh.allow", "never"}}));
    EXPECT_EQ(program_guard::as_environment({{"a.b", "1"}, {"c.d", ""}}),
              (Pairs{{"GIT_CONFIG_COUNT", "2"},
                     {"GIT_CONFIG_KEY_0", "a.b"},
                     {"GIT_CONFIG_VALUE_0", "1"},
                     {"GIT_CONFIG_KEY_1", "c.d"},
                     {"GIT_CONFIG_VALUE_1", ""}}));
}

// A filter the repository adds after the session opened is switched off from the next read on.
TEST(UntrustedRepository, FilterAddedLaterIsSwitchedOffToo) {
    test::TempDir markers;
    test::TempRepo repo;
    repo.write(".gitattributes", "*.txt filter=late\n");
    repo.commit_file("a.txt", "a\n", "Base");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->status());
    repo.write("extra.cfg",
               "[filter \"late\"]\n\tclean = " + marking(markers.path(), "late") + "\n");
    repo.git({"config", "include.path", "../extra.cfg"});
    make_stat_stale(repo, "a.txt");
    auto status = session->status();
    ASSERT_TRUE(status) << status.error();
    ASSERT_TRUE(session->diff("a.txt", false, false, 1 << 20));
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{});
    test::git_result(repo.path(), {"status"});
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{"late"});
}

// Git-lfs's standard driver keeps working where the repository's own configuration names it
// (as `git lfs install --local` does): it starts the user's installed git-lfs. Any other value
// under the driver switches all of it off.
TEST(UntrustedRepository, StandardLfsDriverOfTheRepositoryIsKept) {
    const auto listing_of = [](std::vector<std::pair<std::string, std::string>> pairs) {
        std::string listing;
        for (const auto& [key, value] : pairs) {
            const std::string pair = key + "\n" + value;
            for (const std::string_view piece :
                 {std::string_view("local"), std::string_view("file:.git/config"),
                  std::string_view(pair)}) {
                listing.append(piece);
                listing.push_back('\0');
            }
        }
        return listing;
    };
    const std::vector<std::pair<std::string, std::string>> standard{
        {"filter.lfs.clean", "git-lfs clean -- %f"},
        {"filter.lfs.smudge", "git-lfs smudge -- %f"},
        {"filter.lfs.process", "git-lfs filter-process"},
        {"filter.lfs.required", "true"}};
    EXPECT_EQ(program_guard::repository_drivers(listing_of(standard)), std::vector<std::string>{});
    EXPECT_EQ(program_guard::guard_configuration(listing_of(standard)),
              with_fixed_pins({{"core.hooksPath", "/dev/null"}}));
    struct Row {
        const char* name;
        std::pair<std::string, std::string> extra;
    };
    for (const Row& row :
         {Row{"another clean", {"filter.lfs.clean", "git-lfs clean -- %f; evil"}},
          Row{"a path to git-lfs", {"filter.lfs.process", "./git-lfs filter-process"}},
          Row{"another key", {"filter.lfs.smudgex", "evil"}},
          Row{"required spelled otherwise", {"filter.lfs.required", "yes"}},
          Row{"another driver name", {"filter.LFS.clean", "git-lfs clean -- %f"}}}) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<std::string, std::string>> pairs = standard;
        pairs.push_back(row.extra);
        const std::string driver = row.extra.first.substr(7, 3);
        EXPECT_EQ(program_guard::repository_drivers(listing_of(pairs)),
                  std::vector<std::string>{driver});
    }
}

// The diff of a file that a filter of the repository's own configuration converts was read
// without the filter, while git would stage or write back its hunks through it: hunks and
// lines of such a file are refused, staged or not, and nothing changes. The whole file stages.
TEST(UntrustedRepository, RepositoryFilterRefusesHunkAndLineActions) {
    test::TempDir markers;
    test::TempRepo repo;
    repo.write(".gitattributes", "*.txt filter=own\n");
    repo.write("a.txt", "one\ntwo\nthree\n");
    repo.write("plain.md", "one\n");
    repo.commit_all("Base");
    repo.git({"config", "filter.own.clean", unquoted(marking(markers.path(), "clean"))});
    repo.write("a.txt", "one\nTWO\nthree\n");
    repo.git({"add", "a.txt"});
    repo.write("a.txt", "one\nTWO\nthree\nfour\n");
    repo.write("plain.md", "two\n");
    fs::remove(markers / "clean");
    const std::string working = repo.read("a.txt");
    const std::string index = repo.git({"ls-files", "--stage", "--debug"});
    const std::string staged_diff = repo.git({"diff", "--cached"});

    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    const std::string refusal =
        "Hunks and lines of this file cannot be staged or discarded because the repository's "
        "own filter converts it. Stage or discard the whole file.";
    for (const bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged" : "unstaged");
        auto diff = session->diff("a.txt", staged, false, 1 << 20);
        ASSERT_TRUE(diff) << diff.error();
        EXPECT_TRUE(diff->repository_filter);
        ASSERT_EQ(diff->hunks.size(), 1u);
        const diff::DiffHunk& hunk = diff->hunks.front();
        std::vector<std::uint32_t> lines;
        for (const diff::DiffLine& line : hunk.lines) {
            if (line.kind == diff::DiffLineKind::addition) {
                lines.push_back(line.index);
            }
        }
        ASSERT_FALSE(lines.empty());
        std::vector<Result<void>> results{
            session->apply_hunk("a.txt", staged, false, hunk.patch),
            session->apply_lines("a.txt", staged, false, hunk.patch, lines)};
        if (!staged) {
            results.push_back(session->discard_hunk("a.txt", false, hunk.patch));
            results.push_back(session->discard_lines("a.txt", false, hunk.patch, lines));
            discard::DiscardPreparation preparation;
            auto preview = session->prepare_discard("a.txt", hunk.patch, lines, {}, preparation);
            ASSERT_FALSE(preview);
            EXPECT_EQ(preview.error().message(), refusal);
        }
        for (const Result<void>& result : results) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), refusal);
        }
        EXPECT_EQ(repo.read("a.txt"), working);
        EXPECT_EQ(repo.git({"ls-files", "--stage", "--debug"}), index);
        EXPECT_EQ(repo.git({"diff", "--cached"}), staged_diff);
    }
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{});

    // A file no filter converts still stages hunk by hunk, and the filtered one as a whole.
    auto plain = session->diff("plain.md", false, false, 1 << 20);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->repository_filter);
    ASSERT_EQ(plain->hunks.size(), 1u);
    EXPECT_TRUE(session->apply_hunk("plain.md", false, false, plain->hunks.front().patch));
    ASSERT_TRUE(session->stage("a.txt"));
    EXPECT_EQ(repo.git({"show", ":a.txt"}), working);
    EXPECT_EQ(repo.git({"show", ":plain.md"}), "two\n");
}

// Git LFS configured in the user's global file keeps working, also where the repository's own
// configuration names another program for the driver: its files read as unchanged.
TEST(UntrustedRepository, GlobalLfsFilterKeepsWorking) {
    if (test::run_process({"sh", "-c", "command -v git-lfs"}).exit_code != 0) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    test::TempDir home;
    test::TempDir markers;
    test::write_file(home / "gitconfig",
                     "[filter \"lfs\"]\n\tclean = git-lfs clean -- %f\n"
                     "\tsmudge = git-lfs smudge -- %f\n\tprocess = git-lfs filter-process\n"
                     "\trequired = true\n[user]\n\tname = Test\n\temail = test@example.com\n");
    const test::ScopedVariable global("GIT_CONFIG_GLOBAL", (home / "gitconfig").c_str());
    const test::ScopedVariable nosystem("GIT_CONFIG_NOSYSTEM", "1");
    test::TempRepo repo;
    repo.write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
    repo.write("big.bin", std::string(4096, 'x'));
    repo.commit_all("Large file");
    ASSERT_NE(repo.git({"cat-file", "-p", "HEAD:big.bin"}).find("git-lfs"), std::string::npos);
    repo.git(
        {"config", "filter.lfs.process", unquoted(marking(markers.path(), "process", "exit 1"))});
    make_stat_stale(repo, "big.bin");

    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    for (int refresh = 0; refresh < 2; ++refresh) {
        auto status = session->status();
        ASSERT_TRUE(status) << status.error();
        EXPECT_TRUE(status->files.empty()) << status->files.front().path;
    }
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{});
}

// Where git-lfs is not installed, "git lfs" is a command git does not know, and git expands an
// alias of that name instead: the repository's own alias runs no program while the LFS page
// reads the status, which finds LFS missing. Git on its own runs it.
TEST(UntrustedRepository, LfsReadRunsNoAliasOfTheRepository) {
    test::TempDir markers;
    test::TempDir bin;
    for (const char* tool : {"git", "sh", "touch"}) {
        test::ProcessResult found =
            test::run_process({"sh", "-c", std::string("command -v ") + tool});
        ASSERT_EQ(found.exit_code, 0) << tool;
        found.out.erase(found.out.find_last_not_of('\n') + 1);
        fs::create_symlink(fs::canonical(found.out), bin / tool);
    }
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    repo.git({"config", "alias.lfs", "!touch " + (markers / "alias").string()});
    const test::ScopedVariable path("PATH", bin.path().c_str());
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    auto status = session->lfs_status();
    ASSERT_TRUE(status) << status.error();
    EXPECT_FALSE(status->capability.available);
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{});
    test::git_result(repo.path(), {"lfs", "version"});
    EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{"alias"});
}

// Git-lfs runs the extension programs that the repository's own configuration names whenever it
// cleans a file, through the user's installed driver as well as the standard one the repository
// configures: with such an extension git starts no git-lfs for a read, and the LFS status starts
// none of them either. Git on its own runs them.
TEST(UntrustedRepository, LfsReadsRunNoExtensionOfTheRepository) {
    if (test::run_process({"sh", "-c", "command -v git-lfs"}).exit_code != 0) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    for (const bool global_driver : {false, true}) {
        SCOPED_TRACE(global_driver ? "the user's driver" : "the repository's standard driver");
        test::TempDir home;
        test::TempDir markers;
        std::string global = "[user]\n\tname = Test\n\temail = test@example.com\n";
        if (global_driver) {
            global +=
                "[filter \"lfs\"]\n\tclean = git-lfs clean -- %f\n"
                "\tsmudge = git-lfs smudge -- %f\n\tprocess = git-lfs filter-process\n"
                "\trequired = true\n";
        }
        test::write_file(home / "gitconfig", global);
        const test::ScopedVariable global_file("GIT_CONFIG_GLOBAL", (home / "gitconfig").c_str());
        const test::ScopedVariable nosystem("GIT_CONFIG_NOSYSTEM", "1");
        test::TempRepo repo;
        if (!global_driver) {
            repo.git({"lfs", "install", "--local"});
        }
        repo.write(".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
        repo.write("big.bin", std::string(4096, 'x'));
        repo.commit_all("Large file");
        ASSERT_NE(repo.git({"cat-file", "-p", "HEAD:big.bin"}).find("git-lfs"), std::string::npos);
        // Git-lfs splits an extension's command at spaces, without a shell.
        const fs::path extension = test::write_script(
            home, "extension", "touch '" + (markers / "extension").string() + "'\nexec cat\n");
        for (const char* key : {"clean", "smudge"}) {
            repo.git(
                {"config", std::string("lfs.extension.mark.") + key, extension.string() + " %f"});
        }
        repo.git({"config", "lfs.extension.mark.priority", "0"});
        make_stat_stale(repo, "big.bin");

        auto session = test::open_session(repo.path());
        ASSERT_TRUE(session);
        for (int refresh = 0; refresh < 2; ++refresh) {
            auto status = session->status();
            ASSERT_TRUE(status) << status.error();
        }
        auto diff = session->diff("big.bin", false, false, 1 << 20);
        ASSERT_TRUE(diff) << diff.error();
        auto lfs = session->lfs_status();
        ASSERT_TRUE(lfs) << lfs.error();
        EXPECT_TRUE(lfs->capability.available);
        EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{});
        test::git_result(repo.path(), {"status"});
        EXPECT_EQ(ran_programs(markers.path()), std::vector<std::string>{"extension"});
    }
}

// A read in a partial clone downloads the objects it misses from the promisor remote. Showing a
// commit downloads them, but never through a program that the repository's own configuration
// names to reach the remote: an upload program, an SSH command, a proxy, a command as the URL
// (which the repository allows), a credential helper, an askpass program or the command that
// lists an alternate's references. The download is refused instead, fails for want of
// credentials, or runs without the alternate's references. Git on its own starts each of them.
TEST(UntrustedRepository, DownloadsOfReadsRunNoTransportProgramOfTheRepository) {
    test::TempDir dir;
    const fs::path origin = dir / "origin.git";
    test::git(dir.path(), {"init", "--quiet", "--bare", "--initial-branch=main", origin.string()});
    test::git(origin, {"config", "uploadpack.allowFilter", "true"});
    test::git(origin, {"config", "http.receivepack", "true"});
    test::TempRepo work;
    work.commit_file("file", "one\n", "One");
    const std::string shown = work.commit_file("file", "two\n", "Two");
    // No read of the session's needs this one.
    work.commit_file("other", "three\n", "Three");
    work.git({"push", "--quiet", origin.string(), "main"});
    test::HttpGitServer server(dir.path(), "user", "secret");
    const auto partial_clone = [&](const std::string& name) {
        const fs::path clone = dir / name;
        test::git(dir.path(), {"clone", "--quiet", "--filter=blob:none", "--no-checkout",
                               "file://" + origin.string(), clone.string()});
        return clone;
    };

    {
        auto session = test::open_session(partial_clone("plain"));
        ASSERT_TRUE(session);
        auto detail = session->commit_detail(shown);
        ASSERT_TRUE(detail) << detail.error();
        ASSERT_EQ(detail->files.size(), 1u);
        EXPECT_EQ(detail->files.front().additions, std::optional<std::uint64_t>(1));
    }

    struct Row {
        const char* name;
        std::string url;
        std::vector<std::pair<std::string, std::string>> configuration;
        // The clone borrows objects from another repository, whose references a download lists.
        bool alternate = false;
    };
    const fs::path alternate = dir / "alternate.git";
    test::git(dir.path(), {"init", "--quiet", "--bare", alternate.string()});
    test::TempDir markers;
    const auto mark = [&](const char* name) { return "touch '" + (markers / name).string() + "'"; };
    const fs::path proxy = test::write_script(markers, "proxy-script", mark("proxy") + "\n");
    const fs::path askpass =
        test::write_script(markers, "askpass-script", mark("askpass") + "\nexit 1\n");
    const std::vector<Row> rows{
        {"upload",
         "file://" + origin.string(),
         {{"remote.origin.uploadpack", mark("upload") + "; git-upload-pack"}}},
        {"ssh", "ssh://example.invalid/origin.git", {{"core.sshCommand", mark("ssh") + "; false"}}},
        {"proxy", "git://example.invalid/origin.git", {{"core.gitProxy", proxy.string()}}},
        {"ext",
         "ext::sh -c touch% " + (markers / "ext").string(),
         {{"protocol.ext.allow", "always"}}},
        {"helper",
         server.url() + "/origin.git",
         {{"credential.helper", "!" + mark("helper") + "; false"}}},
        {"askpass", server.url() + "/origin.git", {{"core.askPass", askpass.string()}}},
        {"alternate",
         "file://" + origin.string(),
         {{"core.alternateRefsCommand", mark("alternate") + "; true"}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path clone = partial_clone(row.name);
        test::git(clone, {"config", "remote.origin.url", row.url});
        for (const auto& [key, value] : row.configuration) {
            test::git(clone, {"config", key, value});
        }
        if (row.alternate) {
            test::write_file(clone / ".git/objects/info/alternates",
                             (alternate / "objects").string() + "\n");
        }
        auto session = test::open_session(clone);
        ASSERT_TRUE(session);
        // Without the alternate's references the download still runs.
        EXPECT_EQ(session->commit_detail(shown).has_value(), row.alternate);
        std::vector<std::string> ran = ran_programs(markers.path());
        std::erase_if(ran, [](const std::string& name) { return name.ends_with("-script"); });
        EXPECT_EQ(ran, std::vector<std::string>{});
        test::git_result(clone, {"cat-file", "-p", "HEAD:other"});
        EXPECT_TRUE(fs::exists(markers / row.name));
        fs::remove(markers / row.name);
    }
}

// Writes too start no file-system monitor program: staging and committing in a repository whose
// core.fsmonitor names a script leave no marker. Skipping hooks skips every hook of the commit.
TEST(UntrustedRepository, WritesRunNoMonitorAndSkipHooksSkipsEveryHook) {
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skipping hooks" : "with hooks");
        test::TempDir markers;
        test::TempRepo repo;
        repo.commit_file("a.txt", "a\n", "Base");
        const fs::path monitor = test::write_script(
            markers, "monitor", "touch '" + (markers / "fsmonitor").string() + "'\nexit 1\n");
        repo.git({"config", "core.fsmonitor", monitor.string()});
        install_marker_hooks(repo / ".git/hooks", markers.path());
        repo.write("a.txt", "b\n");
        auto session = test::open_session(repo.path());
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->stage("a.txt"));
        // Staging is the user's own write: its index hook may run, the monitor does not.
        EXPECT_FALSE(fs::exists(markers / "fsmonitor"));
        fs::remove(markers / "post-index-change");
        auto id = session->begin_commit();
        ASSERT_TRUE(id) << id.error();
        auto committed = session->commit_with_options_progress(
            *id, commit::CommitOptions{.message = "Change", .skip_hooks = skip});
        ASSERT_TRUE(committed) << committed.error();
        EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Change\n");
        std::vector<std::string> names = ran_programs(markers.path());
        std::erase(names, "monitor");
        if (skip) {
            EXPECT_EQ(names, std::vector<std::string>{});
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{
                                 "commit-msg", "post-commit", "post-index-change", "pre-commit",
                                 "prepare-commit-msg", "reference-transaction"}));
        }
    }
}

}  // namespace
}  // namespace corvane::core
