/*
 * Drives the commit composer and the identity editor of a store against real repositories, with
 * real git processes and hooks. A test prepares the repository with git, opens it, fills in the
 * fields, starts the operation and waits for the store to settle, then checks both the store's
 * state and what git recorded. Changes made by git behind an open store need a refresh or a new
 * load of the configuration before the store is asked about them. Scripts that wait for a file
 * hold git at a known point, so that cancelling and switching repositories happen while it still
 * runs.
 */
#include <QObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/store_testing.h"
#include "support/lines.h"

namespace corvane::store {
namespace {

using testing::StoreFixture;
using text::LocalizedText;

namespace fs = std::filesystem;

// The configuration has a load of its own, and canCommit depends on the identity in it, so tests
// wait for both before relying on that answer.
bool configured(const RepositoryStore& store) {
    return testing::settled(store) && !store.isLoadingCommitConfiguration() &&
           store.commitConfiguration().has_value();
}

// True after a failed or cancelled commit as well, so the outcome has to be checked separately.
bool committed(const RepositoryStore& store) {
    return testing::settled(store);
}

// Git runs a hook only if it is executable, hence the permissions. The body needs no interpreter
// line because one is put in front of it.
void writeHook(const test::TempRepo& repo, const std::string& name, const std::string& body) {
    const fs::path hook = repo.path() / ".git" / "hooks" / name;
    test::write_file(hook, "#!/bin/sh\n" + body);
    fs::permissions(hook, fs::perms::owner_all);
}

// The log adds a line break after the message, so a stored "Blocked\n" is read here as
// "Blocked\n\n".
std::string headMessage(const test::TempRepo& repo) {
    return repo.git({"log", "-1", "--format=%B"});
}

// A store opened on the repository with its commit configuration loaded, together with the status
// messages it has shown since. The connected lambda holds this object's address, so the object
// must stay where it was built.
struct CommitStore {
    explicit CommitStore(const test::TempRepo& repo) : store(fixture.makeStore()) {
        // EXPECT rather than ASSERT, because the fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(testing::openAndSettle(*store, repo.path()));
        EXPECT_TRUE(test::waitFor([&] { return configured(*store); }));
        // The quiet refresh after a failed commit replaces the status line with the summary.
        QObject::connect(store.get(), &RepositoryStore::changed, [this](StoreProperty property) {
            if (property == StoreProperty::statusMessage) {
                statusMessages.push_back(store->statusMessage());
            }
        });
    }
    // Matches a whole message shown at any time since the connection, even if another has replaced
    // it.
    bool showed(const QString& text) const { return statusMessages.contains(text); }
    QStringList statusMessages;
    // The fixture stands before the store because the store is made from it. Members are destroyed
    // in reverse order, so the store goes first, while the fixture and the message list still
    // exist.
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store;
};

TEST(CommitOperation, ThePreconditionFollowsMessageStagingAndIdentity) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "b\n");
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;

    // One state of the composer and the index, with the answer canCommit must give for it.
    struct Row {
        const char* name;
        bool staged;
        bool amend;
        QString message;
        bool expected;
    };
    // An amend may go without staged changes, since it can rewrite the message alone, but it still
    // needs a message with more than white space.
    const std::vector<Row> rows{
        {"nothing staged", false, false, QStringLiteral("Subject"), false},
        {"staged with a message", true, false, QStringLiteral("Subject"), true},
        {"spaces and newlines only", true, false, QStringLiteral(" \n\t \n"), false},
        {"amend with nothing staged", false, true, QStringLiteral("Subject"), true},
        {"amend with an empty message", false, true, QStringLiteral("  \n"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.staged) {
            repo.git({"add", "a.txt"});
        } else {
            // Takes the change out of the index and leaves the file modified, so a later row can
            // stage it again.
            repo.git({"reset", "-q", "--", "a.txt"});
        }
        // Git changed the index outside the store, so the store has to read the working tree
        // again.
        store.requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        ASSERT_TRUE(test::waitFor([&] { return testing::settled(store); }));
        // Makes sure the store has seen the row's staging; otherwise canCommit would be judged on
        // the previous row's state.
        ASSERT_EQ(store.changeItems().staged.empty(), !row.staged);
        store.assignCommitAmend(row.amend);
        // Assigned after the amend flag, so the row's own text is what canCommit sees.
        store.assignCommitMessage(row.message);
        EXPECT_EQ(store.canCommit(), row.expected);
    }

    // The identity counts as stored: a name of spaces passes, an empty address does not.
    store.assignCommitAmend(false);
    store.assignCommitMessage(QStringLiteral("Subject"));
    repo.git({"add", "a.txt"});
    store.requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return testing::settled(store); }));
    repo.git({"config", "user.name", "   "});
    store.loadCommitConfiguration();
    ASSERT_TRUE(test::waitFor([&] { return configured(store); }));
    EXPECT_TRUE(store.canCommit());
    // Writes an empty address into the repository's own settings, which take precedence over the
    // user's global ones.
    repo.git({"config", "user.email", ""});
    store.loadCommitConfiguration();
    ASSERT_TRUE(test::waitFor([&] { return configured(store); }));
    EXPECT_FALSE(store.canCommit());
    // A refused commit starts nothing.
    store.commit();
    EXPECT_FALSE(store.isMutating());
    EXPECT_FALSE(store.isCommitOutputPresented());
}

TEST(CommitOperation, AmendOnAnUnbornBranchIsRefused) {
    test::TempRepo repo;
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;
    // A repository without commits has nothing to amend. The message is valid and an amend needs
    // nothing staged, so the missing commit is what makes canCommit false.
    store.assignCommitAmend(true);
    store.assignCommitMessage(QStringLiteral("Subject"));
    EXPECT_FALSE(store.canCommit());
}

TEST(CommitOperation, CommitsTrimmedWithSignOffAndResetsTheComposer) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("b.txt", "b\n");
    // Staged before the store opens the repository, so the first reading already finds it and no
    // refresh is needed.
    repo.git({"add", "b.txt"});
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;

    store.assignCommitMessage(QStringLiteral("\n  Add b\n\nBecause.  \n\n"));
    store.assignCommitSignOff(true);
    store.assignCommitSkipHooks(true);
    ASSERT_TRUE(store.canCommit());
    store.commit();
    // Checked without a wait: commit() must mark itself as running and open the output sheet
    // before it returns.
    EXPECT_TRUE(store.isMutating());
    EXPECT_TRUE(store.isCommitOutputPresented());
    ASSERT_TRUE(test::waitFor([&] { return committed(store); }));

    // The outer white space is gone and the blank line inside stays, so "\n  Add b\n\nBecause.
    // \n\n" becomes "Add b\n\nBecause.". The sign-off follows as a paragraph of its own, and the
    // last line break comes from the log.
    EXPECT_EQ(headMessage(repo),
              "Add b\n\nBecause.\n\nSigned-off-by: Corvane Test <test@corvane.invalid>\n\n");
    // Formatted with an empty id, the text gives the part before the id; what follows it in the
    // status line is the short id.
    const QString created = LocalizedText::statusCreatedCommit(QString());
    ASSERT_TRUE(store.statusMessage().startsWith(created));
    const QString shortOid = store.statusMessage().mid(created.size());
    EXPECT_GE(shortOid.size(), 7);
    // The length of the abbreviation may vary, so it is only required to be a prefix of the full
    // id.
    EXPECT_TRUE(QString::fromStdString(repo.head()).startsWith(shortOid));
    EXPECT_TRUE(store.commitMessage().isEmpty());
    EXPECT_FALSE(store.commitAmend());
    EXPECT_FALSE(store.commitSkipHooks());
    // Sign-off outlasts the commit, while the message, amend and the skipping of hooks go back to
    // their defaults.
    EXPECT_TRUE(store.commitSignOff());
    EXPECT_FALSE(store.commitOperationError().has_value());
    // The sheet keeps showing the finished commit.
    EXPECT_TRUE(store.isCommitOutputPresented());
    ASSERT_TRUE(store.commitProgress().has_value());
    EXPECT_EQ(store.commitProgress()->status, bindings::SyncOperationStatus::succeeded);
    EXPECT_TRUE(store.changeItems().staged.empty());
    // The configuration also carries HEAD's message, so it has to be read again after the commit
    // and must now give the new subject.
    ASSERT_TRUE(test::waitFor([&] { return configured(store); }));
    ASSERT_TRUE(store.commitConfiguration()->headMessage.has_value());
    EXPECT_EQ(test::lines_of(*store.commitConfiguration()->headMessage).front(), "Add b");
}

// Each commit and amend made in the tab moves the current branch's row with it, its distance to
// the upstream too, without a refresh.
TEST(CommitOperation, TheCurrentBranchRowFollowsEveryCommit) {
    test::TempRepo remote(test::TempRepo::Options{.bare = true});
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.git({"remote", "add", "origin", remote.path().string()});
    // Sets the upstream and pushes the base commit, so the branch starts at a distance of zero.
    repo.git({"push", "-q", "-u", "origin", "main"});
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;
    store.loadBranches();
    ASSERT_TRUE(test::waitFor([&] { return !store.isLoadingBranches(); }));
    // Returns a copy of the row marked as HEAD, or nothing if no row is marked, which the caller
    // asserts against.
    const auto currentRow = [&]() -> std::optional<bindings::BranchInfo> {
        for (const bindings::BranchInfo& branch : store.localBranches()) {
            if (branch.isHead) {
                return branch;
            }
        }
        return std::nullopt;
    };
    // The first two rounds add commits and the third amends the second one, so the distance to
    // origin/main goes 1, 2, 2.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        repo.write("a.txt", std::to_string(round) + "\n");
        repo.git({"add", "a.txt"});
        // The staged change shown; the branch rows are not read by this refresh.
        store.requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        ASSERT_TRUE(test::waitFor([&] { return committed(store); }));
        // Turning amend on can fill in HEAD's message, so the round's own message is assigned
        // afterwards.
        store.setCommitAmend(round == 3);
        store.assignCommitMessage(QStringLiteral("Round %1").arg(round));
        ASSERT_TRUE(store.canCommit());
        store.commit();
        // The branch rows have their own loading state, which must be over too before the row is
        // read.
        ASSERT_TRUE(test::waitFor([&] { return committed(store) && !store.isLoadingBranches(); }));
        const std::optional<bindings::BranchInfo> row = currentRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->displayName, "main");
        EXPECT_EQ(row->oid, repo.head());
        // Git prints the count with a line break, which is added to the store's number for the
        // comparison.
        EXPECT_EQ(std::to_string(row->ahead) + "\n",
                  repo.git({"rev-list", "--count", "origin/main..HEAD"}));
    }
}

TEST(CommitOperation, PushAfterCommitTurnedOnWhileCommittingOpensAndStartsThePush) {
    test::TempRepo remote(test::TempRepo::Options{.bare = true});
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.git({"remote", "add", "origin", remote.path().string()});
    repo.git({"push", "-q", "-u", "origin", "main"});
    repo.write("a.txt", "b\n");
    repo.git({"add", "a.txt"});
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;

    store.assignCommitMessage(QStringLiteral("Pushed"));
    store.commit();
    // Set only after commit() has started, so the choice must be looked up when the commit ends
    // and not be fixed at its start.
    store.assignCommitPush(true);
    ASSERT_TRUE(test::waitFor([&] { return store.syncDialogRequest().has_value(); }));
    EXPECT_EQ(store.syncDialogRequest()->kind, bindings::SyncOperationKind::push);
    // The commit's output sheet makes way for the push dialog, and the push option stays on for
    // the next commit.
    EXPECT_FALSE(store.isCommitOutputPresented());
    EXPECT_TRUE(store.commitPush());
    // Being settled is not enough, as the store may be idle before the push has finished; the
    // completion text shows that it ran to its end.
    ASSERT_TRUE(test::waitFor([&] {
        return testing::settled(store) &&
               store.statusMessage() ==
                   LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::push);
    }));
    // The remote's main at the local HEAD proves that the new commit arrived there.
    EXPECT_EQ(remote.git({"rev-parse", "main"}), repo.head() + "\n");
}

TEST(CommitOperation, AmendSwapsOnlyAPrefilledMessageAndRewritesHead) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const std::string first = repo.commit_file("a.txt", "b\n", "Second try");
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;
    ASSERT_TRUE(store.commitMessage().isEmpty());

    // With an empty composer, amend brings in HEAD's message. Turning it off takes that text away
    // again, since it was not edited.
    store.setCommitAmend(true);
    EXPECT_EQ(store.commitMessage(), QStringLiteral("Second try"));
    store.setCommitAmend(false);
    EXPECT_TRUE(store.commitMessage().isEmpty());
    store.assignCommitMessage(QStringLiteral("Typed"));
    // Text typed by the user is not replaced by HEAD's message.
    store.setCommitAmend(true);
    EXPECT_EQ(store.commitMessage(), QStringLiteral("Typed"));

    // Amend is still on from the step above, so this text becomes the new message of the last
    // commit.
    store.assignCommitMessage(QStringLiteral("Second"));
    ASSERT_TRUE(store.canCommit());
    store.commit();
    ASSERT_TRUE(test::waitFor([&] { return committed(store); }));
    EXPECT_NE(repo.head(), first);
    // The amended commit replaces the old one: the id changes, but the count stays at 2.
    EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "2\n");
    EXPECT_EQ(headMessage(repo), "Second\n\n");
    EXPECT_FALSE(store.commitAmend());
}

TEST(CommitOperation, AFailingHookShowsItsOutputAndKeepsTheComposer) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "a\n", "base");
    // A pre-commit hook that exits with a non-zero status makes git give up the commit. Its
    // message goes to the error stream, which must reach the shown output as well.
    writeHook(repo, "pre-commit", "echo 'lint found 3 problems' >&2\nexit 1\n");
    repo.write("a.txt", "b\n");
    repo.git({"add", "a.txt"});
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;

    store.assignCommitMessage(QStringLiteral("Blocked"));
    store.commit();
    ASSERT_TRUE(test::waitFor([&] { return committed(store); }));
    EXPECT_EQ(repo.head(), base);
    EXPECT_TRUE(tab.showed(LocalizedText::statusCommitFailed()))
        << tab.statusMessages.join(u'|').toStdString();
    ASSERT_TRUE(store.commitOperationError().has_value());
    ASSERT_TRUE(store.commitProgress().has_value());
    EXPECT_EQ(store.commitProgress()->status, bindings::SyncOperationStatus::failed);
    EXPECT_NE(store.commitProgress()->output.find("lint found 3 problems"), std::string::npos)
        << store.commitProgress()->output;
    // The message survives the failure, so the second try below needs only the hook option
    // changed.
    EXPECT_EQ(store.commitMessage(), QStringLiteral("Blocked"));
    EXPECT_TRUE(store.isCommitOutputPresented());

    // Skipping the hooks lets the same commit through.
    store.assignCommitSkipHooks(true);
    store.commit();
    ASSERT_TRUE(test::waitFor([&] { return committed(store); }));
    EXPECT_EQ(headMessage(repo), "Blocked\n\n");
    EXPECT_FALSE(store.commitOperationError().has_value());
}

// A hook that reports and then waits for the test: the poll shows git's output while the commit
// runs, and a cancel stops git without a commit.
TEST(CommitOperation, ProgressIsPolledAndACancelStopsGit) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "a\n", "base");
    test::TempDir gate("corvane-commit-gate");
    // The hook prints a line, creates "running" and then waits for "open". The test never creates
    // "open", so the commit cannot end by itself and only the cancel can finish it.
    writeHook(repo, "pre-commit",
              "echo 'checking files'\n: > '" + (gate / "running").string() + "'\nwhile [ ! -e '" +
                  (gate / "open").string() + "' ]; do sleep 0.02; done\n");
    repo.write("a.txt", "b\n");
    repo.git({"add", "a.txt"});
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;

    store.assignCommitMessage(QStringLiteral("Waiting"));
    store.commit();
    // The hook has printed its line before it creates this file, so from here on the output exists
    // and git is known to be waiting.
    ASSERT_TRUE(test::waitFor([&] { return fs::exists(gate / "running"); }));
    // Each tick of the store's clock reads the progress once more.
    ASSERT_TRUE(test::waitFor([&] {
        // The clock moves inside the condition because one reading may come too early to find the
        // output; each new check triggers another.
        tab.fixture.clock->advance(RepositoryStore::commitProgressInterval);
        return store.commitProgress() &&
               store.commitProgress()->output.find("checking files") != std::string::npos;
    }));
    EXPECT_EQ(store.commitProgress()->status, bindings::SyncOperationStatus::running);
    EXPECT_TRUE(store.isMutating());

    store.cancelCommit();
    ASSERT_TRUE(test::waitFor([&] { return committed(store); }));
    EXPECT_EQ(repo.head(), base);
    EXPECT_TRUE(tab.showed(LocalizedText::statusCommitCancelled()));
    // A cancel is reported as such and not as a failure: no error is set, and the message stays in
    // the composer.
    EXPECT_FALSE(tab.showed(LocalizedText::statusCommitFailed()));
    EXPECT_FALSE(store.commitOperationError().has_value());
    EXPECT_EQ(store.commitMessage(), QStringLiteral("Waiting"));
    // If the cancel only dropped the result, git would still sit in the hook and this count would
    // not reach zero.
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    // The poll ended with the commit: no wait of its interval is left on the store's clock.
    for (const std::chrono::milliseconds sleep : tab.fixture.clock->pendingSleeps()) {
        EXPECT_NE(sleep, RepositoryStore::commitProgressInterval);
    }
}

TEST(CommitIdentity, TheEditorSavesATrimmedIdentityIntoTheRepository) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    CommitStore tab(repo);
    RepositoryStore& store = *tab.store;

    store.presentCommitIdentityEditor();
    EXPECT_TRUE(store.isCommitIdentityEditorPresented());
    // The editor opens with the identity that the configuration holds.
    EXPECT_EQ(store.commitIdentityName(), QStringLiteral("Corvane Test"));
    EXPECT_EQ(store.commitIdentityEmail(), QStringLiteral("test@corvane.invalid"));

    struct Row {
        const char* name;
        QString identityName;
        QString email;
        bool expected;
    };
    // The editor is stricter about the name than canCommit, which accepts a stored name of spaces.
    // For the address an at sign will do, even between spaces.
    const std::vector<Row> rows{
        {"spaces for a name", QStringLiteral("  \n"), QStringLiteral("a@b"), false},
        {"no at sign", QStringLiteral("Ada"), QStringLiteral("ada.example.org"), false},
        {"an at sign is enough", QStringLiteral("Ada"), QStringLiteral(" @ "), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store.assignCommitIdentityName(row.identityName);
        store.assignCommitIdentityEmail(row.email);
        EXPECT_EQ(store.canSaveCommitIdentity(), row.expected);
    }

    // A refusal keeps the editor open with the typed fields and says why.
    store.assignCommitIdentityName(QStringLiteral("Ada\nLovelace"));
    store.assignCommitIdentityEmail(QStringLiteral("ada@example.org"));
    store.saveCommitIdentity();
    ASSERT_TRUE(test::waitFor([&] { return !store.isSavingCommitIdentity(); }));
    EXPECT_EQ(store.statusMessage(), LocalizedText::commitSaveIdentityFailed());
    EXPECT_TRUE(store.commitIdentityEditorError().has_value());
    EXPECT_TRUE(store.isCommitIdentityEditorPresented());
    EXPECT_EQ(store.commitIdentityName(), QStringLiteral("Ada\nLovelace"));
    EXPECT_EQ(store.commitConfiguration()->authorName, "Corvane Test");

    store.assignCommitIdentityName(QStringLiteral("  Ada Lovelace\n"));
    store.assignCommitIdentityEmail(QStringLiteral("\tada@example.org  "));
    store.saveCommitIdentity();
    // Checked without a wait: the saving state and its status text must be set before the call
    // returns.
    EXPECT_TRUE(store.isSavingCommitIdentity());
    EXPECT_EQ(store.statusMessage(), LocalizedText::commitSavingIdentity());
    ASSERT_TRUE(test::waitFor([&] { return !store.isSavingCommitIdentity(); }));
    EXPECT_EQ(store.statusMessage(), LocalizedText::commitSavedIdentity());
    EXPECT_FALSE(store.isCommitIdentityEditorPresented());
    // Reading with --local proves that the values went into this repository's own settings,
    // trimmed at both ends.
    EXPECT_EQ(repo.git({"config", "--local", "user.name"}), "Ada Lovelace\n");
    EXPECT_EQ(repo.git({"config", "--local", "user.email"}), "ada@example.org\n");
    ASSERT_TRUE(store.commitConfiguration().has_value());
    EXPECT_EQ(store.commitConfiguration()->authorName, "Ada Lovelace");
    EXPECT_EQ(store.commitConfiguration()->authorEmail, "ada@example.org");
}

// A git whose identity writes wait for the test, so that the tab can open another repository
// while a save is on its way.
class HeldIdentityGit {
  public:
    // For an argument that starts with "user." the script tries to rename "armed" to "taken". The
    // rename works once per arming, so a single call is held: it creates "held" and waits while
    // "gate" exists. Afterwards, and for all other calls, it hands the arguments unchanged to the
    // git found through PATH.
    HeldIdentityGit() {
        test::write_file(m_script,
                         "#!/bin/sh\nfor a in \"$@\"; do\n"
                         "  case \"$a\" in user.*) if mv '" +
                             (m_tools / "armed").string() + "' '" + (m_tools / "taken").string() +
                             "' 2>/dev/null; then\n"
                             "    : > '" +
                             (m_tools / "held").string() +
                             "'\n"
                             "    while [ -e '" +
                             (m_tools / "gate").string() +
                             "' ]; do sleep 0.02; done\n"
                             "  fi;; esac\ndone\nexec git \"$@\"\n");
        fs::permissions(m_script, fs::perms::owner_all);
        test::write_file(m_tools / "gate", "");
    }
    std::string path() const { return m_script.string(); }
    // Call this right before the save: the script does not tell reads from writes, so an earlier
    // git call that names a user setting would be held instead.
    void arm() const { test::write_file(m_tools / "armed", ""); }
    bool isHolding() const { return fs::exists(m_tools / "held"); }
    // Opens the gate for good; a call armed later would not wait.
    void release() const { fs::remove(m_tools / "gate"); }

  private:
    test::TempDir m_tools{"corvane-identity-git"};
    // Built from m_tools, so it must be declared after it.
    fs::path m_script = m_tools / "git";
};

TEST(CommitIdentity, ASaveFinishingAfterTheTabOpenedAnotherRepositoryIsDropped) {
    test::TempRepo first;
    first.commit_file("a.txt", "a\n", "base");
    test::TempRepo second;
    second.commit_file("b.txt", "b\n", "base");
    // A name of its own makes the second repository's configuration easy to tell from the first
    // one's.
    second.git({"config", "user.name", "Second Owner"});
    HeldIdentityGit git;
    StoreFixture fixture;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    auto store = fixture.makeStore(options);
    ASSERT_TRUE(testing::openAndSettle(*store, first.path()));
    ASSERT_TRUE(test::waitFor([&] { return configured(*store); }));

    // Collects the author at every change of the configuration, so a wrong name is caught even if
    // it is shown only for a moment.
    std::vector<std::optional<std::string>> shownNames;
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::commitConfiguration && store->commitConfiguration()) {
            shownNames.push_back(store->commitConfiguration()->authorName);
        }
    });
    store->presentCommitIdentityEditor();
    store->assignCommitIdentityName(QStringLiteral("First Owner"));
    git.arm();
    store->saveCommitIdentity();
    // Git is now stopped before its write, so the next repository is sure to open while the save
    // is unfinished.
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    ASSERT_TRUE(testing::openAndSettle(*store, second.path()));
    ASSERT_TRUE(test::waitFor([&] { return configured(*store); }));
    git.release();
    // The save still reaches the repository it was typed for.
    ASSERT_TRUE(test::waitFor([&] {
        return first.git_result({"config", "--local", "user.name"}).out == "First Owner\n";
    }));
    // A later save in the new repository ends after the held one; by then its answer was seen.
    store->presentCommitIdentityEditor();
    store->assignCommitIdentityName(QStringLiteral("Second Owner Renamed"));
    // This save runs through without being held, because "armed" was used up by the first one and
    // the gate is gone.
    store->saveCommitIdentity();
    ASSERT_TRUE(test::waitFor([&] { return !store->isSavingCommitIdentity(); }));
    // No git process may be left, so the held save has finished its work before the collected
    // names are checked.
    ASSERT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    for (const std::optional<std::string>& name : shownNames) {
        EXPECT_NE(name, std::optional<std::string>("First Owner"));
    }
    EXPECT_EQ(store->commitConfiguration()->authorName, "Second Owner Renamed");
    // The second repository holds only its own rename, so the late save did not write there
    // either.
    EXPECT_EQ(second.git({"config", "--local", "user.name"}), "Second Owner Renamed\n");
}

}  // namespace
}  // namespace corvane::store
