#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/document_writer.h"
#include "store/store_notifications.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

using testing::pathOf;
using testing::StoreFixture;

QString uuid(int number) {
    return QStringLiteral("00000000-0000-0000-0000-%1").arg(number, 12, 10, QChar(u'0'));
}

QJsonObject workspace(const QString& id, const QString& name) {
    return QJsonObject{{"id", id}, {"name", name}};
}

QJsonObject entry(const QString& path, bool pinned = false,
                  std::optional<double> openedSeconds = std::nullopt) {
    QJsonObject object{{"path", path}, {"isPinned", pinned}};
    if (openedSeconds) {
        object.insert("lastOpenedAt", *openedSeconds);
    }
    return object;
}

QStringList pathsOf(const std::vector<QJsonObject>& entries) {
    QStringList paths;
    for (const QJsonObject& object : entries) {
        paths.append(object.value("path").toString());
    }
    return paths;
}

QStringList pathsOf(const QJsonArray& entries) {
    QStringList paths;
    for (const QJsonValue& value : entries) {
        paths.append(value.toObject().value("path").toString());
    }
    return paths;
}

void writeDocument(const StoreFixture& fixture, const QByteArray& bytes) {
    QFile file(QString::fromStdString(fixture.folder.path().string()) +
               "/Corvane.repositoryLibrary.v1.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList asideCopies(const StoreFixture& fixture) {
    return QDir(QString::fromStdString(fixture.folder.path().string()))
        .entryList({"Corvane.repositoryLibrary.v1.json.unreadable-*"}, QDir::Files);
}

TEST(RepositoryLibraryModel, NormalizationKeepsTheLibraryWithinItsBounds) {
    RepositoryLibrary library;
    // The first of 40 workspaces is nameless: it is dropped, and the 33rd and later never count.
    library.workspaces.append(workspace(uuid(0), "   "));
    for (int number = 1; number < 40; ++number) {
        library.workspaces.append(workspace(uuid(number), QString("w%1").arg(number)));
    }
    // The same id again, after the nameless one kept nothing out, is a duplicate of w1.
    library.workspaces.replace(2, workspace(uuid(1), "duplicate"));
    RepositoryLibrary normalized = library.normalized();
    ASSERT_EQ(normalized.workspaces.size(), 30);
    EXPECT_EQ(normalized.workspaces.first().toObject().value("name").toString(), "w1");
    EXPECT_EQ(normalized.workspaces.last().toObject().value("name").toString(), "w31");

    RepositoryLibrary names;
    names.workspaces.append(workspace(uuid(1), "  " + QString(100, u'n')));
    names.workspaces.append(workspace(uuid(2), "  "));
    names.workspaces.append(workspace(uuid(2), "second of its id"));
    normalized = names.normalized();
    ASSERT_EQ(normalized.workspaces.size(), 2);
    EXPECT_EQ(normalized.workspaces.at(0).toObject().value("name").toString(), QString(80, u'n'));
    EXPECT_EQ(normalized.workspaces.at(1).toObject().value("name").toString(), "second of its id");

    RepositoryLibrary entries;
    entries.workspaces.append(workspace(uuid(1), "kept"));
    QJsonObject first = entry("/nowhere/src/../app", true);
    first.insert("workspaceID", uuid(1));
    entries.entries.append(first);
    entries.entries.append(entry("/nowhere/app"));
    entries.entries.append(entry("repo"));
    entries.entries.append(entry(QString("/with") + QChar(0) + "nul"));
    entries.entries.append(entry("/" + QString(4096, u'x')));
    QJsonObject orphan = entry("/nowhere/orphan");
    orphan.insert("workspaceID", uuid(9));
    orphan.insert("summary", QJsonObject{{"branch", QString(300, u'b')},
                                         {"ahead", 1},
                                         {"behind", 2},
                                         {"changedFiles", -3},
                                         {"observedAt", 10.0}});
    entries.entries.append(orphan);
    normalized = entries.normalized();
    ASSERT_EQ(pathsOf(normalized.entries), QStringList({"/nowhere/app", "/nowhere/orphan"}));
    EXPECT_TRUE(normalized.entries.at(0).toObject().value("isPinned").toBool());
    EXPECT_EQ(normalized.entries.at(0).toObject().value("workspaceID").toString(), uuid(1));
    const QJsonObject kept = normalized.entries.at(1).toObject();
    EXPECT_FALSE(kept.contains("workspaceID"));
    EXPECT_EQ(kept.value("summary").toObject().value("changedFiles").toInt(), 0);
    EXPECT_EQ(kept.value("summary").toObject().value("branch").toString(), QString(256, u'b'));

    RepositoryLibrary many;
    many.entries.append(entry("relative"));
    for (int number = 1; number < 130; ++number) {
        many.entries.append(entry(QString("/r/%1").arg(number)));
    }
    normalized = many.normalized();
    ASSERT_EQ(normalized.entries.size(), 127);
    EXPECT_EQ(normalized.entries.last().toObject().value("path").toString(), "/r/127");
}

TEST(RepositoryLibraryModel, OrderListsSearchAndTitles) {
    RepositoryLibrary library;
    library.workspaces.append(workspace(uuid(1), "Core Team"));
    library.entries.append(entry("/src/app10", false, 100.0));
    library.entries.append(entry("/src/app9", false, 100.0));
    library.entries.append(entry("/src/never-b"));
    library.entries.append(entry("/src/never-a"));
    library.entries.append(entry("/src/pinned", true));
    QJsonObject grouped = entry("/work/Café", false, 300.0);
    grouped.insert("workspaceID", uuid(1));
    library.entries.append(grouped);
    // A pinned entry never opened leads; equal times sort by name with numbers by value; never
    // opened ones come last.
    EXPECT_EQ(pathsOf(library.orderedEntries()),
              QStringList({"/src/pinned", "/work/Café", "/src/app9", "/src/app10", "/src/never-a",
                           "/src/never-b"}));
    EXPECT_EQ(pathsOf(library.pinnedEntries()), QStringList({"/src/pinned"}));
    EXPECT_EQ(library.recentEntries().size(), 5u);

    struct Case {
        QString query;
        std::optional<QString> workspace;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"   ", std::nullopt, pathsOf(library.orderedEntries())},
        {"", uuid(1), {"/work/Café"}},
        {"cafe", std::nullopt, {"/work/Café"}},
        {"core\t  APP", std::nullopt, {}},
        {"team café", std::nullopt, {"/work/Café"}},
        {"src never", std::nullopt, {"/src/never-a", "/src/never-b"}},
        {"app", uuid(1), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathsOf(library.filteredEntries(c.query, c.workspace)), c.expected)
            << c.query.toStdString();
    }
    EXPECT_EQ(library.workspaceName(grouped), "Core Team");
    EXPECT_FALSE(library.workspaceName(entry("/x")));

    QJsonArray twins{entry("/x/app"), entry("/y/app"), entry("/z/solo")};
    EXPECT_EQ(RepositoryLibrary::displayTitle("/y/app", twins), QString("app \u2014 /y/app"));
    EXPECT_EQ(RepositoryLibrary::displayTitle("/z/solo", twins), "solo");

    const QJsonObject summary{
        {"branch", "main"}, {"ahead", 1}, {"behind", 0}, {"changedFiles", 2}, {"observedAt", 1.0}};
    QJsonObject later = summary;
    later.insert("observedAt", 2.0);
    EXPECT_TRUE(RepositoryLibrary::hasSameStatus(summary, later));
    EXPECT_NE(summary, later);
    later.insert("changedFiles", 3);
    EXPECT_FALSE(RepositoryLibrary::hasSameStatus(summary, later));
}

TEST(RepositoryLibraryPersistence, OneUnreadableEntryKeepsTheRestAndIsNeverLost) {
    StoreFixture fixture;
    RepositoryLibraryPersistence persistence(
        QString::fromStdString(fixture.folder.path().string()));
    QJsonObject badSummary = entry("/r/bad-summary");
    badSummary.insert(
        "summary",
        QJsonObject{{"ahead", -1}, {"behind", 0}, {"changedFiles", 0}, {"observedAt", 1.0}});
    QJsonObject older = entry("/r/older");
    older.insert("lastOpenedAt", "2026-01-02T03:04:05.000Z");
    const QJsonArray unreadable{QJsonObject{{"path", "/r/no-pin-key"}}, badSummary, QJsonValue(7)};
    const QJsonObject document{
        {"workspaces", QJsonArray{workspace(uuid(1), "Kept"), workspace("not-a-uuid", "Odd")}},
        {"entries", QJsonArray{entry("/r/one", true), unreadable.at(0), unreadable.at(1), older,
                               unreadable.at(2)}},
        {"futureField", "kept"}};
    writeDocument(fixture, QJsonDocument(document).toJson());

    RepositoryLibraryReadIssues issues;
    const RepositoryLibrary library = persistence.load(&issues);
    EXPECT_EQ(pathsOf(library.entries), QStringList({"/r/one", "/r/older"}));
    EXPECT_EQ(library.workspaces.size(), 1);
    EXPECT_EQ(issues.droppedEntries, 3);
    EXPECT_EQ(issues.droppedWorkspaces, 1);
    EXPECT_FALSE(issues.setAsidePath);
    // The timestamps this program has always written still read.
    EXPECT_TRUE(RepositoryLibrary::lastOpenedAt(library.entries.at(1).toObject()));

    // A save keeps what could not be read in the document, for a version that can.
    RepositoryLibrary changed = library;
    changed.entries.append(entry("/r/new"));
    ASSERT_TRUE(persistence.save(changed));
    EXPECT_TRUE(asideCopies(fixture).isEmpty());
    DocumentWriter::shared().flush();
    QFile written(persistence.filePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(written.readAll()).object();
    const QJsonArray savedEntries = saved.value("entries").toArray();
    for (const QJsonValue& kept : unreadable) {
        EXPECT_TRUE(savedEntries.contains(kept));
    }
    EXPECT_TRUE(saved.value("workspaces").toArray().contains(workspace("not-a-uuid", "Odd")));
    EXPECT_EQ(saved.value("futureField").toString(), "kept");
    RepositoryLibraryReadIssues after;
    const RepositoryLibrary reloaded = persistence.load(&after);
    EXPECT_EQ(after.droppedEntries, 3);
    EXPECT_EQ(pathsOf(reloaded.entries), QStringList({"/r/one", "/r/older", "/r/new"}));
}

TEST(RepositoryLibraryPersistence, AnUnreadableDocumentIsMovedAsideNeverReplaced) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"workspaces\": [], \"entries\": [ {\"path\""},
        {"no entries", R"({"workspaces": []})"},
        {"entries of the wrong type", R"({"workspaces": [], "entries": {}})"},
        {"an array", "[]"},
        {"too large",
         "{\"workspaces\":[],\"entries\":[],\"pad\":\"" + QByteArray(4 * 1024 * 1024, 'x') + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        RepositoryLibraryPersistence persistence(
            QString::fromStdString(fixture.folder.path().string()));
        writeDocument(fixture, c.bytes);
        RepositoryLibraryReadIssues issues;
        EXPECT_EQ(persistence.load(&issues), RepositoryLibrary());
        ASSERT_TRUE(issues.setAsidePath);
        QFile aside(*issues.setAsidePath);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
        // Saving afterwards writes a new document; the one set aside stays as it was.
        RepositoryLibrary library;
        library.entries.append(entry("/r/one"));
        EXPECT_TRUE(persistence.save(library));
        EXPECT_EQ(pathsOf(persistence.load().entries), QStringList({"/r/one"}));
        EXPECT_EQ(asideCopies(fixture).size(), 1);
    }
}

TEST(RepositoryLibraryPersistence, SavesOnlyWhatChangedAndGivesUpTheOldestUnassignedEntry) {
    StoreFixture fixture;
    RepositoryLibraryPersistence persistence(
        QString::fromStdString(fixture.folder.path().string()));
    RepositoryLibrary library;
    library.workspaces.append(workspace(uuid(1), "Team"));
    library.entries.append(entry("/r/a"));
    ASSERT_TRUE(persistence.save(library));
    // Only a trailing space differs: both normalize alike, so nothing is written.
    library.workspaces.replace(0, workspace(uuid(1), "Team "));
    EXPECT_FALSE(persistence.save(library));

    RepositoryLibrary full;
    for (int number = 0; number < 128; ++number) {
        QJsonObject item =
            entry(QString("/full/%1").arg(number, 3, 10, QChar(u'0')), false, 1000.0 + number);
        if (number != 5 && number != 7) {
            item.insert("isPinned", true);
        }
        full.entries.append(item);
    }
    full.entries.replace(7, entry("/full/007"));  // never opened: given up first
    ASSERT_TRUE(persistence.save(full));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(persistence.recordOpenedRepository("/full/new", {}, now));
    QStringList paths = pathsOf(persistence.load().entries);
    EXPECT_EQ(paths.size(), 128);
    EXPECT_FALSE(paths.contains("/full/007"));
    EXPECT_TRUE(paths.contains("/full/005"));
    EXPECT_EQ(paths.last(), "/full/new");

    // With every entry pinned or grouped, nothing can be given up and nothing is written.
    for (qsizetype index = 0; index < full.entries.size(); ++index) {
        QJsonObject item = full.entries.at(index).toObject();
        item.insert("isPinned", true);
        full.entries.replace(index, item);
    }
    ASSERT_TRUE(persistence.save(full));
    EXPECT_FALSE(persistence.recordOpenedRepository("/full/other", {}, now));
    EXPECT_FALSE(pathsOf(persistence.load().entries).contains("/full/other"));
}

TEST(RepositoryLibraryStore, WorkspacesPinsAndRemovalAreStoredAndShared) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    const auto other = fixture.makeStore();
    QSignalSpy notices(&StoreNotifications::shared(),
                       &StoreNotifications::recentRepositoriesDidChange);

    EXPECT_FALSE(store->createLibraryWorkspace("   "));
    const std::optional<QString> id = store->createLibraryWorkspace("  Team  ");
    ASSERT_TRUE(id);
    EXPECT_EQ(store->repositoryLibrary().workspaces.size(), 1);
    EXPECT_EQ(store->repositoryLibrary().workspaces.first().toObject().value("name").toString(),
              "Team");
    EXPECT_EQ(notices.size(), 1);
    // The other tab follows through the notification.
    EXPECT_EQ(other->repositoryLibrary().workspaces.size(), 1);
    store->renameLibraryWorkspace(*id, QString(100, u'r'));
    EXPECT_EQ(store->repositoryLibrary().workspaces.first().toObject().value("name").toString(),
              QString(80, u'r'));

    // The pin and the workspace name the folder's one entry.
    test::TempDir folders("corvane-library");
    std::filesystem::create_directories(folders.path() / "repo");
    const QString real =
        QString::fromStdString(std::filesystem::canonical(folders.path() / "repo").string());
    store->pinRepositoryInLibrary(real);
    store->setRepositoryWorkspace(real, *id);
    ASSERT_EQ(pathsOf(store->repositoryLibrary().entries), QStringList({real}));
    const QJsonObject pinned = store->repositoryLibrary().entries.first().toObject();
    EXPECT_TRUE(pinned.value("isPinned").toBool());
    EXPECT_EQ(pinned.value("workspaceID").toString(), *id);

    store->deleteLibraryWorkspace(*id);
    EXPECT_TRUE(store->repositoryLibrary().workspaces.isEmpty());
    EXPECT_FALSE(store->repositoryLibrary().entries.first().toObject().contains("workspaceID"));

    store->removeRepositoryFromLibrary(real);
    EXPECT_TRUE(store->repositoryLibrary().entries.isEmpty());
    EXPECT_TRUE(other->repositoryLibrary().entries.isEmpty());

    // 32 workspaces at most.
    for (int number = 0; number < 32; ++number) {
        ASSERT_TRUE(store->createLibraryWorkspace(QString("w%1").arg(number))) << number;
    }
    EXPECT_FALSE(store->createLibraryWorkspace("one too many"));
    EXPECT_EQ(fixture.makeStore()->repositoryLibrary().workspaces.size(), 32);
}

// A folder opened through a link and again with a trailing separator enters in one canonical
// form, the one its library entry and its recent path keep; a library document and a recent
// list an older version wrote with other spellings read in that form too.
TEST(RepositoryLibraryStore, APathEntersOnceInItsCanonicalForm) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir links("corvane-links");
    const std::filesystem::path link = links.path() / "through-a-link";
    std::filesystem::create_directory_symlink(repo.path(), link);
    const QString real = QString::fromStdString(std::filesystem::canonical(repo.path()).string());
    {
        StoreFixture fixture;
        const auto store = fixture.makeStore();
        ASSERT_TRUE(testing::openAndSettle(*store, link));
        ASSERT_TRUE(testing::openAndSettle(*store, repo.path() / ""));
        ASSERT_TRUE(testing::openAndSettle(*store, link / ""));
        EXPECT_EQ(pathsOf(store->repositoryLibrary().entries), QStringList({real}));
        EXPECT_EQ(store->recentRepositoryPaths(), QStringList({real}));
        EXPECT_EQ(pathsOf(fixture.makeStore()->repositoryLibrary().entries), QStringList({real}));
    }
    {
        StoreFixture fixture;
        writeDocument(
            fixture,
            QJsonDocument(QJsonObject{
                              {"workspaces", QJsonArray{}},
                              {"entries", QJsonArray{entry(pathOf(link) + "/"), entry(real, true)}},
                          })
                .toJson());
        fixture.preferences->setValue(
            "Corvane.recentRepositories",
            QJsonDocument(QJsonArray{QJsonObject{{"path", pathOf(repo.path() / "." / "")}}})
                .toJson(QJsonDocument::Compact));
        const auto store = fixture.makeStore();
        EXPECT_EQ(pathsOf(store->repositoryLibrary().entries), QStringList({real}));
        EXPECT_EQ(store->recentRepositoryPaths(), QStringList({real}));
        // Opened again, the folder is the entry read, not a second one.
        ASSERT_TRUE(testing::openAndSettle(*store, link));
        EXPECT_EQ(pathsOf(store->repositoryLibrary().entries), QStringList({real}));
    }
}

TEST(RepositoryLibraryStore, RemovingARepositoryAlsoTakesItOffTheRecentList) {
    StoreFixture fixture;
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    const auto store = fixture.makeStore();
    ASSERT_TRUE(testing::openAndSettle(*store, repo.path()));
    ASSERT_EQ(store->recentRepositoryPaths().size(), 1);
    ASSERT_EQ(store->repositoryLibrary().entries.size(), 1);
    store->removeRepositoryFromLibrary(pathOf(repo.path()));
    EXPECT_TRUE(store->recentRepositoryPaths().isEmpty());
    EXPECT_TRUE(store->repositoryLibrary().entries.isEmpty());
    EXPECT_TRUE(fixture.makeStore()->repositoryLibrary().entries.isEmpty());
}

// Random edits through the store against a plain model of what the library must hold.
TEST(RepositoryLibraryStore, RandomEditsMatchAModel) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        StoreFixture fixture;
        const auto store = fixture.makeStore();
        std::mt19937 random(seed);
        const auto pick = [&](int count) { return static_cast<int>(random() % count); };
        struct ModelEntry {
            bool pinned = false;
            std::optional<QString> workspace;
        };
        std::vector<std::pair<QString, QString>> workspaces;  // id, name
        std::map<QString, ModelEntry> entries;
        const QStringList paths = {"/m/a", "/m/b", "/m/c", "/m/d", "/m/e"};
        for (int step = 0; step < 120; ++step) {
            const QString path = paths.at(pick(paths.size()));
            switch (pick(6)) {
                case 0: {
                    const QString name = QString(" n%1 ").arg(step);
                    const std::optional<QString> id = store->createLibraryWorkspace(name);
                    ASSERT_EQ(id.has_value(), workspaces.size() < 32);
                    if (id) {
                        workspaces.emplace_back(*id, name.trimmed());
                    }
                    break;
                }
                case 1:
                    if (!workspaces.empty()) {
                        auto& chosen = workspaces.at(pick(static_cast<int>(workspaces.size())));
                        chosen.second = QString("renamed %1").arg(step);
                        store->renameLibraryWorkspace(chosen.first, chosen.second);
                    }
                    break;
                case 2:
                    if (!workspaces.empty()) {
                        const auto gone =
                            workspaces.begin() + pick(static_cast<int>(workspaces.size()));
                        for (auto& [key, value] : entries) {
                            if (value.workspace == gone->first) {
                                value.workspace.reset();
                            }
                        }
                        store->deleteLibraryWorkspace(gone->first);
                        workspaces.erase(gone);
                    }
                    break;
                case 3: {
                    const bool pinned = pick(2) == 0;
                    store->setRepositoryPinned(path, pinned);
                    entries[path].pinned = pinned;
                    break;
                }
                case 4: {
                    std::optional<QString> id;
                    if (!workspaces.empty() && pick(3) != 0) {
                        id = workspaces.at(pick(static_cast<int>(workspaces.size()))).first;
                    }
                    store->setRepositoryWorkspace(path, id);
                    entries[path].workspace = id;
                    break;
                }
                case 5:
                    store->removeRepositoryFromLibrary(path);
                    entries.erase(path);
                    break;
            }
            // What a fresh tab reads of the library.
            const RepositoryLibrary stored =
                RepositoryLibraryPersistence(QString::fromStdString(fixture.folder.path().string()))
                    .load();
            ASSERT_EQ(stored, store->repositoryLibrary()) << step;
            if (step % 20 == 19) {
                // And what the document on disk holds once the writes are done.
                DocumentWriter::shared().flush();
                QFile file(QString::fromStdString(fixture.folder.path().string()) +
                           "/Corvane.repositoryLibrary.v1.json");
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
                ASSERT_EQ(document.value("workspaces").toArray(), stored.workspaces) << step;
                ASSERT_EQ(document.value("entries").toArray(), stored.entries) << step;
            }
            ASSERT_EQ(stored.workspaces.size(), static_cast<qsizetype>(workspaces.size())) << step;
            for (std::size_t index = 0; index < workspaces.size(); ++index) {
                const QJsonObject object =
                    stored.workspaces.at(static_cast<qsizetype>(index)).toObject();
                ASSERT_EQ(object.value("id").toString(), workspaces[index].first);
                ASSERT_EQ(object.value("name").toString(), workspaces[index].second);
            }
            ASSERT_EQ(stored.entries.size(), static_cast<qsizetype>(entries.size())) << step;
            for (const QJsonValue& value : stored.entries) {
                const QJsonObject object = value.toObject();
                const auto found = entries.find(object.value("path").toString());
                ASSERT_NE(found, entries.end());
                ASSERT_EQ(object.value("isPinned").toBool(), found->second.pinned);
                ASSERT_EQ(object.value("workspaceID").isString(),
                          found->second.workspace.has_value());
                if (found->second.workspace) {
                    ASSERT_EQ(object.value("workspaceID").toString(), *found->second.workspace);
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvane::store
