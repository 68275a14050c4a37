/*
 * Exercises the store's work with the world outside it: patch bytes going to the clipboard or a
 * file, the library document on disk, and the SSH folder that depends on a sandbox variable. The
 * patch tests go through one helper that runs a coroutine to its end on the event loop and hands
 * its exception back to the test. The other tests write a document or a preference first, let a
 * store act on it, and then read back both the store and what was stored. The clipboard, the
 * notifications, the document writer and the environment are shared by the whole process, so
 * connections and variables are undone within the test that made them.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/document_writer.h"
#include "store/store_notifications.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::StoreFixture;

std::string exportedBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns the asynchronous delivery into a plain call. The coroutine works on this function's own
// locals by reference, so the wait below has to finish before the function returns.
void deliver(std::vector<std::uint8_t> patch, const PatchExportDestination& destination) {
    std::exception_ptr failure;
    bool done = false;
    // The lambda is kept in a named variable because a coroutine lambda reaches its captures
    // through the closure object. Called as a temporary, it would lose them at the first
    // suspension.
    const auto run = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<> delivering = RepositoryStore::deliverExportedPatch(patch, destination);
            co_await std::move(delivering);
        } catch (...) {
            // The exception is parked here so that done is set after a failure as well. Otherwise
            // the wait would run until it timed out.
            failure = std::current_exception();
        }
        done = true;
    };
    // A QCoro task starts running on the call, and dropping the returned object does not stop it.
    run();
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    // Throwing again on the caller's stack is what lets EXPECT_THROW see a failed delivery.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::vector<std::uint8_t> patchBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(PatchDelivery, TheClipboardCarriesThePatchAndItsTextWhenItIsText) {
    // A destination built without a URL stands for the clipboard; the file test below passes a
    // URL.
    const PatchExportDestination clipboard;
    const std::string patch = "diff --git a/f b/f\n+caf\xc3\xa9\n";
    deliver(patchBytes(patch), clipboard);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The type other programs know a patch by, and plain text beside it.
    EXPECT_EQ(RepositoryStore::patchMimeType, QStringLiteral("text/x-patch"));
    EXPECT_EQ(data->formats(),
              QStringList({QStringLiteral("text/x-patch"), QStringLiteral("text/plain")}));
    EXPECT_EQ(data->data(RepositoryStore::patchMimeType).toStdString(), patch);
    EXPECT_EQ(data->text(), QString::fromUtf8(patch));

    // The bytes 0xff and 0xfe never occur in UTF-8, so this patch cannot be offered as text and
    // only the patch type remains.
    const std::string binary = "diff\n\xff\xfe\n";
    deliver(patchBytes(binary), clipboard);
    data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->data(RepositoryStore::patchMimeType).toStdString(), binary);
    EXPECT_EQ(data->formats(), QStringList({QStringLiteral("text/x-patch")}));
    EXPECT_FALSE(data->hasText());
}

TEST(PatchDelivery, AFileIsReplacedWholeOrNotAtAll) {
    const auto fileAt = [](const std::filesystem::path& path) {
        return PatchExportDestination{QUrl::fromLocalFile(pathOf(path))};
    };
    test::TempDir folder("corvane-patch");
    // The old content is longer than the new, so a write over it without truncation would leave a
    // tail and fail the comparison.
    const std::filesystem::path file = folder.path() / "out.patch";
    { std::ofstream(file) << "an older patch that is longer than the new one\n"; }
    deliver(patchBytes("new\n"), fileAt(file));
    EXPECT_EQ(exportedBytes(file), "new\n");
    EXPECT_THROW(deliver(patchBytes("x"), fileAt(folder.path() / "missing" / "p.patch")),
                 std::system_error);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

TEST(RecentsAndLibrary, OpeningRecordsAndTellsTheOtherWindowsKeepingUnknownFields) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const std::filesystem::path document =
        fixture.folder.path() / "Corvane.repositoryLibrary.v1.json";
    {
        const QJsonObject stored{
            {"futureSetting", QJsonObject{{"kept", true}}},
            {"workspaces", QJsonArray{}},
            {"entries", QJsonArray{QJsonObject{{"path", "/elsewhere/repo"}, {"color", "teal"}},
                                   QStringLiteral("a future entry kind")}},
        };
        QFile file(QString::fromStdString(document.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(stored).toJson());
    }
    const auto store = fixture.makeStore();
    ASSERT_EQ(store->libraryPersistence().filePath(), pathOf(document));
    int notices = 0;
    const QMetaObject::Connection connection =
        QObject::connect(&StoreNotifications::shared(),
                         &StoreNotifications::recentRepositoriesDidChange, [&] { ++notices; });
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    EXPECT_GE(notices, 1);
    // The lambda refers to a local counter while the sender is a shared object, so the connection
    // must not outlive this test.
    QObject::disconnect(connection);
    EXPECT_EQ(store->recentRepositoryPaths().front(),
              pathOf(std::filesystem::canonical(repo.path())));

    // The file is read directly afterwards, so writes still waiting in the shared writer have to
    // reach the disk first.
    DocumentWriter::shared().flush();
    const QJsonObject saved =
        QJsonDocument::fromJson(QByteArray::fromStdString(exportedBytes(document))).object();
    EXPECT_EQ(saved.value("futureSetting").toObject().value("kept").toBool(), true);
    const QJsonArray entries = saved.value("entries").toArray();
    bool keptEntry = false;
    bool keptFutureKind = false;
    bool recorded = false;
    for (const QJsonValue& entry : entries) {
        // An entry that is a string yields an empty object, and an object yields an empty string,
        // so each question can be put to either kind.
        keptEntry = keptEntry || entry.toObject().value("color").toString() == u"teal";
        keptFutureKind = keptFutureKind || entry.toString() == u"a future entry kind";
        recorded = recorded || (entry.toObject().value("path").toString() ==
                                    pathOf(std::filesystem::canonical(repo.path())) &&
                                entry.toObject().contains("lastOpenedAt"));
    }
    EXPECT_TRUE(keptEntry);
    EXPECT_TRUE(keptFutureKind);
    EXPECT_TRUE(recorded);
}

// Sets the sandbox variable for the lifetime of the object. The destructor removes the variable
// and does not bring back an earlier value.
class SandboxedProcess {
  public:
    SandboxedProcess() { qputenv("APP_SANDBOX_CONTAINER_ID", "corvane-test"); }
    ~SandboxedProcess() { qunsetenv("APP_SANDBOX_CONTAINER_ID"); }
};

TEST(SSHDirectoryAccess, IsInertOutsideASandboxAndFollowsTheStoredFolderInside) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    const std::filesystem::path ssh = fixture.folder.path() / "ssh";
    std::filesystem::create_directory(ssh);
    fixture.preferences->setValue("Corvane.sshDirectoryBookmark", pathOf(ssh).toUtf8());
    // A path is planted first, so that its absence below shows it was cleared and not merely never
    // set.
    store->assignSshDirectoryPath(QStringLiteral("/stale"));
    EXPECT_TRUE(store->authorizeSSHDirectory());
    EXPECT_TRUE(store->restoreSSHDirectoryAccess());
    EXPECT_FALSE(store->sshDirectoryPath().has_value());
    EXPECT_FALSE(store->hasSSHDirectoryAccess());
    EXPECT_TRUE(fixture.preferences->contains("Corvane.sshDirectoryBookmark"));

    const SandboxedProcess sandbox;
    EXPECT_TRUE(store->restoreSSHDirectoryAccess());
    EXPECT_EQ(store->sshDirectoryPath(), pathOf(std::filesystem::canonical(ssh)));
    EXPECT_TRUE(store->hasSSHDirectoryAccess());
    // The bookmark still names the folder, so this restore fails on the folder itself; after the
    // revoke the last restore fails for want of a bookmark.
    std::filesystem::remove(ssh);
    EXPECT_FALSE(store->restoreSSHDirectoryAccess());
    EXPECT_FALSE(store->sshDirectoryPath().has_value());
    store->revokeSSHDirectoryAccess();
    EXPECT_FALSE(fixture.preferences->contains("Corvane.sshDirectoryBookmark"));
    EXPECT_FALSE(fixture.preferences->contains("Corvane.sshDirectoryPath"));
    EXPECT_FALSE(store->restoreSSHDirectoryAccess());
}

}  // namespace
}  // namespace corvane::store
