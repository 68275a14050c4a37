#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/document_writer.h"
#include "store/store_notifications.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

using testing::StoreFixture;

QString folderOf(const StoreFixture& fixture) {
    return QString::fromStdString(fixture.folder.path().string());
}

QJsonObject sharedEntry(const QString& path, bool pinned = false) {
    return QJsonObject{{"path", path}, {"isPinned", pinned}};
}

// The document on disk once every queued write is done; empty when there is none.
QJsonObject documentOnDisk(const QString& folder) {
    DocumentWriter::shared().flush();
    QFile file(folder + "/Corvane.repositoryLibrary.v1.json");
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// The document holds the library: its readable and unreadable parts, in that order.
void expectDocumentHolds(const QJsonObject& document, const RepositoryLibrary& library) {
    QJsonArray workspaces = library.workspaces;
    for (const QJsonValue& value : library.unreadableWorkspaces) {
        workspaces.append(value);
    }
    QJsonArray entries = library.entries;
    for (const QJsonValue& value : library.unreadableEntries) {
        entries.append(value);
    }
    EXPECT_EQ(document.value("workspaces").toArray(), workspaces);
    EXPECT_EQ(document.value("entries").toArray(), entries);
}

TEST(RepositoryLibraryShared, EveryHandleOfAFolderSharesOneLibraryThatTheDiskFollows) {
    StoreFixture fixture;
    const QString folder = folderOf(fixture);
    {
        // What a newer version wrote, and an entry this one cannot read.
        QFile file(folder + "/Corvane.repositoryLibrary.v1.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{"workspaces", QJsonArray{}},
                                      {"entries", QJsonArray{sharedEntry("/r/one"), QJsonValue(7)}},
                                      {"futureField", "kept"}})
                .toJson());
    }
    const RepositoryLibraryPersistence first(folder);
    const RepositoryLibraryPersistence second(folder + "/sub/..");
    RepositoryLibraryReadIssues issues;
    RepositoryLibrary library = first.load(&issues);
    ASSERT_EQ(library.entries.size(), 1);
    EXPECT_EQ(issues.droppedEntries, 1);

    // A change is every handle's at once, and the document's once written.
    library.entries.append(sharedEntry("/r/two", true));
    ASSERT_TRUE(first.save(library));
    EXPECT_EQ(second.load(), library.normalized());
    const QJsonObject document = documentOnDisk(folder);
    expectDocumentHolds(document, second.load());
    EXPECT_EQ(document.value("futureField").toString(), "kept");
    second.load(&issues);
    EXPECT_EQ(issues.droppedEntries, 1);

    // What normalizes to the library already held is not written: a removed file stays away.
    ASSERT_TRUE(QFile::remove(first.filePath()));
    QJsonObject orphan = library.entries.at(1).toObject();
    orphan.insert("workspaceID", "00000000-0000-0000-0000-000000000009");
    library.entries.replace(1, orphan);
    EXPECT_FALSE(second.save(library));
    EXPECT_TRUE(documentOnDisk(folder).isEmpty());

    // A library over the size limit is refused whole; the shared one stays as it was.
    const RepositoryLibrary before = first.load();
    RepositoryLibrary huge = before;
    huge.unreadableEntries.append(QString(5 * 1024 * 1024, u'x'));
    EXPECT_FALSE(first.save(huge));
    EXPECT_EQ(first.load(), before);
    EXPECT_TRUE(documentOnDisk(folder).isEmpty());
}

// Random changes through several handles against a plain model; whenever the writes are done,
// the document holds exactly what memory holds, so no write was lost or reordered.
TEST(RepositoryLibraryShared, RandomChangesReachTheDocumentInTheirOrder) {
    for (const unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        StoreFixture fixture;
        const QString folder = folderOf(fixture);
        const std::vector<RepositoryLibraryPersistence> handles{
            RepositoryLibraryPersistence(folder), RepositoryLibraryPersistence(folder + "/."),
            RepositoryLibraryPersistence(folder + "/x/..")};
        std::mt19937 random(seed);
        const auto pick = [&](int count) { return static_cast<int>(random() % count); };
        struct ModelEntry {
            bool pinned = false;
            std::optional<QString> openedAt;
        };
        std::map<QString, ModelEntry> model;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000).toUTC();
        for (int step = 0; step < 200; ++step) {
            const RepositoryLibraryPersistence& handle = handles.at(pick(3));
            const QString path = QString("/m/%1").arg(pick(8));
            switch (pick(5)) {
                case 0:
                case 1: {
                    const QDateTime now = start.addSecs(step);
                    EXPECT_TRUE(handle.recordOpenedRepository(path, {}, now));
                    model[path].openedAt = now.toString(Qt::ISODateWithMs);
                    break;
                }
                case 2: {
                    const bool had = model.erase(path) == 1;
                    EXPECT_EQ(handle.removeRepository(path, {}), had);
                    break;
                }
                case 3: {
                    RepositoryLibrary library = handle.load();
                    const bool pinned = pick(2) == 0;
                    const std::optional<qsizetype> index = library.entryIndex(path);
                    QJsonObject changed =
                        index ? library.entries.at(*index).toObject() : sharedEntry(path);
                    changed.insert("isPinned", pinned);
                    if (index) {
                        library.entries.replace(*index, changed);
                    } else {
                        library.entries.append(changed);
                    }
                    const bool differs = !model.contains(path) || model[path].pinned != pinned;
                    EXPECT_EQ(handle.save(library), differs);
                    model[path].pinned = pinned;
                    break;
                }
                case 4:
                    expectDocumentHolds(documentOnDisk(folder), handle.load());
                    break;
            }
            const RepositoryLibrary shown = handles.at(pick(3)).load();
            ASSERT_EQ(shown.entries.size(), static_cast<qsizetype>(model.size())) << step;
            for (const QJsonValue& value : shown.entries) {
                const QJsonObject object = value.toObject();
                const auto found = model.find(object.value("path").toString());
                ASSERT_NE(found, model.end()) << step;
                ASSERT_EQ(object.value("isPinned").toBool(), found->second.pinned) << step;
                ASSERT_EQ(object.value("lastOpenedAt").toString(),
                          found->second.openedAt.value_or(QString()))
                    << step;
            }
        }
        expectDocumentHolds(documentOnDisk(folder), handles.front().load());
    }
}

// A process that changes twenty libraries and exits at once: every write still queued lands
// before the process ends.
TEST(RepositoryLibraryShared, WritesStillQueuedWhenTheProcessExitsReachTheDisk) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process of the test finds the folder of the test's own process in the environment.
    constexpr auto variable = "CORVANE_TEST_LIBRARY_EXIT_FOLDER";
    std::optional<test::TempDir> parent;
    if (!std::getenv(variable)) {
        parent.emplace("corvane-library-exit");
        ::setenv(variable, parent->path().c_str(), 1);
    }
    const QString folder = QString::fromLocal8Bit(std::getenv(variable));
    const auto libraryNumber = [](int number) {
        RepositoryLibrary library;
        library.entries.append(sharedEntry(QString("/exit/%1").arg(number), true));
        return library.normalized();
    };
    EXPECT_EXIT(
        {
            for (int number = 0; number < 20; ++number) {
                RepositoryLibraryPersistence(folder + QString("/%1").arg(number))
                    .save(libraryNumber(number));
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv(variable);
    for (int number = 0; number < 20; ++number) {
        SCOPED_TRACE(number);
        expectDocumentHolds(documentOnDisk(folder + QString("/%1").arg(number)),
                            libraryNumber(number));
    }
}

// Stores follow the shared library without reading the document again: a document replaced
// behind the process's back changes nothing they show, and the next change replaces it.
TEST(RepositoryLibraryShared, StoresFollowTheSharedLibraryNotTheFile) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    const auto other = fixture.makeStore();
    ASSERT_TRUE(store->createLibraryWorkspace("Team"));
    documentOnDisk(folderOf(fixture));
    {
        QFile file(folderOf(fixture) + "/Corvane.repositoryLibrary.v1.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"workspaces", QJsonArray{}},
                                             {"entries", QJsonArray{sharedEntry("/elsewhere")}}})
                       .toJson());
    }

    QSignalSpy notices(&StoreNotifications::shared(),
                       &StoreNotifications::recentRepositoriesDidChange);
    store->pinRepositoryInLibrary("/r/pinned");
    EXPECT_EQ(notices.size(), 1);
    for (const RepositoryStore* shown : {store.get(), other.get()}) {
        EXPECT_EQ(shown->repositoryLibrary().workspaces.size(), 1);
        ASSERT_EQ(shown->repositoryLibrary().entries.size(), 1);
        EXPECT_EQ(shown->repositoryLibrary().entries.first().toObject().value("path").toString(),
                  "/r/pinned");
    }
    expectDocumentHolds(documentOnDisk(folderOf(fixture)), other->repositoryLibrary());
}

}  // namespace
}  // namespace corvane::store
