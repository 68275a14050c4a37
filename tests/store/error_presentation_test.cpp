/*
 * Drives a store's error presentation and its index repair, using real git repositories on disk
 * for the repairs. An error enters through presentError, which decides whether a repair is
 * offered; requestIndexRepair then opens a confirmation, and confirmIndexRepair starts the work as
 * a mutation. Because that work finishes later, the repair tests wait for the store and then
 * compare git's own staged listing with one taken before the damage. The remaining tests cover the
 * calls that must do nothing: without a repository, during another mutation, or while the store is
 * busy.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;

// Packs the error without a throw at the call site. The pointer still holds a GitError, so its
// code can be read back apart from its text.
std::exception_ptr gitError(bindings::GitErrorCode code, std::string message) {
    bindings::GitError error;
    error.code = code;
    error.message = std::move(message);
    return std::make_exception_ptr(error);
}

// Binary mode keeps the bytes exact, which the index comparison and the damaged copies need. A
// file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ErrorPresentation, OffersRepairOnIndexErrorsAndNeverARestartOnLinux) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool repair;
    };
    // Code and text disagree in some rows, so the offer has to follow the code: a locked index
    // whose text names fsmonitor is still repairable, while commandFailed with "index is fine" is
    // not.
    const Case cases[] = {
        {"index locked", gitError(bindings::GitErrorCode::indexLocked, "index.lock exists"), true},
        {"index corrupt", gitError(bindings::GitErrorCode::indexCorrupt, "bad index"), true},
        {"locked, text names fsmonitor",
         gitError(bindings::GitErrorCode::indexLocked, "fsmonitor--daemon holds the index"), true},
        {"fsmonitor broken", gitError(bindings::GitErrorCode::fsmonitorBroken, "FSMonitor IPC"),
         false},
        {"plain error naming FSMonitor",
         std::make_exception_ptr(std::runtime_error("The FSMonitor daemon failed.")), false},
        {"failed command", gitError(bindings::GitErrorCode::commandFailed, "index is fine"), false},
    };
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raised before each error so that the last check of the loop proves presentError lowered
        // it. The store is shared by the rows too, so the fsmonitor row must also withdraw the
        // repair offered by the row before it.
        store->assignIsFsmonitorRestartConfirmationPresented(true);
        store->presentError(c.error);
        EXPECT_TRUE(store->presentedError().has_value());
        EXPECT_EQ(store->canRepairGitIndex(), c.repair);
        // git has no file-system monitor daemon on Linux: nothing offers to restart it.
        EXPECT_FALSE(store->canRestartFsmonitor());
        EXPECT_FALSE(store->isFsmonitorRestartConfirmationPresented());
    }
    // A cancellation is not shown as an error: the message of the last table row stays. The
    // expected text therefore depends on the order of the cases.
    store->presentError(std::make_exception_ptr(client::TaskCancelled()));
    EXPECT_EQ(*store->presentedError(), QStringLiteral("index is fine"));

    // The detail passed in asks for a restart, but the presented text is the fixed localized one.
    store->presentFsmonitorRestartFailure(QStringLiteral("Use Restart FSMonitor again."));
    EXPECT_EQ(*store->presentedError(), text::LocalizedText::statusFsmonitorRestartFailed());
    EXPECT_FALSE(store->canRestartFsmonitor());
    EXPECT_FALSE(RepositoryStore::canManageFsmonitor());
}

// The repair runs as a mutation of the whole repository: an index.lock that some git holds is
// never taken away, and a damaged index is rebuilt with every staged change kept.
TEST(ErrorPresentation, RepairKeepsAForeignLockAndRebuildsACorruptIndexKeepingStagedWork) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "one\ntwo\n");
    repo.write("new.txt", "fresh\n");
    repo.git({"add", "a.txt", "new.txt"});
    repo.write("a.txt", "one\ntwo\nunstaged\n");
    // Each line holds mode, object id, stage and path. The working copy of a.txt already has an
    // extra unstaged line, so an index rebuilt from the working files would list another object id
    // for it.
    const std::string stagedBefore = repo.git({"ls-files", "-s"});
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // The refresh that follows a repair writes its own summary; the repair's word comes first.
    QStringList statusTexts;
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::statusMessage) {
            statusTexts.append(store->statusMessage());
        }
    });
    const auto said = [&](const QString& text) { return statusTexts.contains(text); };

    const std::filesystem::path index = repo.path() / ".git" / "index";
    const std::filesystem::path lock = repo.path() / ".git" / "index.lock";
    // Serves twice: as the proof that a refused repair left the index alone, and as the source of
    // the damaged copy.
    const std::string indexBytes = fileBytes(index);
    { std::ofstream(lock) << "held by another git"; }

    store->presentError(gitError(bindings::GitErrorCode::indexLocked, "locked"));
    store->requestIndexRepair();
    EXPECT_TRUE(store->isIndexRepairConfirmationPresented());
    EXPECT_TRUE(store->presentedError().has_value());
    // Nothing starts while another change runs.
    const std::int64_t other = store->beginMutation(QStringLiteral("Working..."));
    // A refused confirmation keeps the sheet open, so the same request can be confirmed once
    // finishMutation has ended the other change.
    store->confirmIndexRepair();
    EXPECT_TRUE(store->isIndexRepairConfirmationPresented());
    store->finishMutation(other);

    // The sheet closes and the mutation begins within this call, so the next three checks need no
    // wait; only the outcome does.
    store->confirmIndexRepair();
    EXPECT_FALSE(store->isIndexRepairConfirmationPresented());
    EXPECT_TRUE(store->isMutating());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusRepairingGitIndex());
    ASSERT_TRUE(test::waitFor([&] { return !store->isMutating(); }));
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusGitIndexRepairFailed());
    // A failed repair stays on offer, so it can be tried again after the lock is gone.
    EXPECT_TRUE(store->canRepairGitIndex());
    EXPECT_TRUE(std::filesystem::exists(lock));
    EXPECT_EQ(fileBytes(index), indexBytes);

    // The lock's owner is gone; the index it left is damaged (its checksum no longer matches).
    std::filesystem::remove(lock);
    std::string damaged = indexBytes;
    // XOR with a nonzero value changes the byte whatever it held. Only the end of the file is
    // touched, so the entries themselves remain readable.
    damaged.back() = static_cast<char>(damaged.back() ^ 0x5a);
    { std::ofstream(index, std::ios::binary | std::ios::trunc) << damaged; }
    store->requestIndexRepair();
    store->confirmIndexRepair();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_TRUE(said(text::LocalizedText::statusGitIndexRebuilt()));
    EXPECT_FALSE(store->presentedError().has_value());
    EXPECT_EQ(repo.git({"ls-files", "-s"}), stagedBefore);
    EXPECT_EQ(repo.read("a.txt"), "one\ntwo\nunstaged\n");
    EXPECT_FALSE(std::filesystem::exists(lock));

    // No error is presented any more, yet a repair can still be requested; on a sound index it
    // ends with its own status.
    store->requestIndexRepair();
    store->confirmIndexRepair();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_TRUE(said(text::LocalizedText::statusGitIndexAlreadyHealthy()));
}

// The store never opens a repository here. The confirm calls follow requests that opened nothing,
// and must not start a mutation either.
TEST(ErrorPresentation, NoRepositoryNoRepairAndNoRestart) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    store->requestIndexRepair();
    store->confirmIndexRepair();
    store->requestFsmonitorRestart();
    store->confirmFsmonitorRestart();
    EXPECT_FALSE(store->isIndexRepairConfirmationPresented());
    EXPECT_FALSE(store->isFsmonitorRestartConfirmationPresented());
    EXPECT_FALSE(store->isMutating());
}

TEST(ErrorPresentation, TheBusyTestFollowsEveryLoadingFlag) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    EXPECT_FALSE(store->diagnosticsActivity());
    store->assignIsLoadingCommandLog(true);
    EXPECT_TRUE(store->diagnosticsActivity());
    // Cleared before the next flag is raised, so the second busy result can come only from that
    // other flag.
    store->assignIsLoadingCommandLog(false);
    store->assignIsChangingGitExecutable(true);
    EXPECT_TRUE(store->diagnosticsActivity());
    // The chooser stays shut while the tab is busy, and says why.
    bool asked = false;
    // Stands in for the file chooser and returns no choice, so the test learns whether it was
    // asked without selecting another git.
    store->gitExecutablePanel = [&] {
        asked = true;
        return std::optional<QString>();
    };
    store->chooseGitExecutable();
    EXPECT_FALSE(asked);
    EXPECT_EQ(store->statusMessage(),
              text::LocalizedText::commandPaletteDisabledOperationInProgress());
    store->assignIsChangingGitExecutable(false);
    store->chooseGitExecutable();
    EXPECT_TRUE(asked);
}

// Damaged indexes of many shapes, each rebuilt with exactly what was staged: the model is the
// staged listing git printed before the damage.
TEST(ErrorPresentation, RepairOfDamagedIndexesKeepsEveryStagedEntry) {
    // The fixed seed replays the same rounds on each run. An added or removed draw shifts all the
    // later ones.
    std::mt19937 random(20261217);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempRepo repo;
        for (int file = 0; file < 6; ++file) {
            repo.write("f" + std::to_string(file) + ".txt", std::to_string(file) + "\n");
        }
        repo.commit_all("base");
        for (int file = 0; file < 6; ++file) {
            const std::string name = "f" + std::to_string(file) + ".txt";
            // A file is rewritten, dropped from the index only, made executable in the index only,
            // joined by a new file under dir, or left alone.
            switch (random() % 5) {
                case 0:
                    repo.write(name, "changed " + std::to_string(random()) + "\n");
                    break;
                case 1:
                    repo.git({"rm", "-q", "--cached", name});
                    break;
                case 2:
                    repo.git({"update-index", "--chmod=+x", name});
                    break;
                case 3:
                    repo.write("dir/new" + std::to_string(file) + ".txt", "new\n");
                    break;
                default:
                    break;
            }
        }
        // The directory dir exists only if some file drew case 3, and git add fails on a path that
        // matches nothing.
        repo.git_result({"add", "-A", "--", "dir"});
        for (int file = 0; file < 6; ++file) {
            // About half the files are staged, so the index and the working files differ in
            // varying ways.
            if (random() % 2 == 0) {
                repo.git_result({"add", "--", "f" + std::to_string(file) + ".txt"});
            }
        }
        const std::string staged = repo.git({"ls-files", "-s"});
        StoreFixture fixture;
        const auto store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        const std::filesystem::path index = repo.path() / ".git" / "index";
        std::string damaged = fileBytes(index);
        // Hits one of the last 20 bytes, where a SHA-1 index keeps its checksum: a draw of 0 picks
        // the last byte, 19 the twentieth from the end. The mask runs from 1 to 255, never 0, so
        // the byte always changes.
        damaged[damaged.size() - 1 - random() % 20] ^= static_cast<char>(1 + random() % 255);
        { std::ofstream(index, std::ios::binary | std::ios::trunc) << damaged; }
        store->requestIndexRepair();
        store->confirmIndexRepair();
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        EXPECT_FALSE(store->presentedError().has_value())
            << store->presentedError().value_or(QString()).toStdString();
        EXPECT_EQ(repo.git({"ls-files", "-s"}), staged);
    }
}

}  // namespace
}  // namespace corvane::store
