#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store_testing.h"
#include "text/localized_text.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;

std::vector<std::string> displayPaths(const std::vector<ChangeListItem>& items) {
    std::vector<std::string> paths;
    for (const ChangeListItem& item : items) {
        paths.push_back(item.change->displayPath);
    }
    return paths;
}

bool refreshAndSettle(RepositoryStore& store) {
    store.requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    return test::waitFor([&] { return settled(store); });
}

// A row of a list of unstaged changes, for the lists compared below.
ChangeListItem changeRow(const std::string& path, const std::string& status) {
    bindings::FileChange change;
    change.path.assign(path.begin(), path.end());
    change.displayPath = path;
    change.worktreeStatus = status;
    return ChangeListItem::make(change, client::ChangeArea::unstaged);
}

// The runs, applied as a view applies them, make the new list of the old one; exactly the kept
// rows whose item differs are named. Lists in file order, and shuffled ones, which only make
// more runs; each seed is printed so a failure can be replayed.
TEST(ChangeList, RowChangesBetweenTwoListsMakeTheSecondOfTheFirst) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto below = [&](std::uint32_t bound) {
            return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
        };
        // Paths from a small set, so that lists share many rows and differ in some.
        std::vector<std::string> paths;
        for (int index = 0; index < 40; ++index) {
            paths.push_back((below(3) == 0 ? "D" : "d") + std::to_string(index / 8) + "/f" +
                            std::to_string(index));
        }
        const auto makeList = [&] {
            std::vector<ChangeListItem> list;
            for (const std::string& path : paths) {
                if (below(3) != 0) {
                    list.push_back(changeRow(path, below(4) == 0 ? "D" : "M"));
                }
            }
            if (seed % 5 == 0) {
                std::shuffle(list.begin(), list.end(), random);
            } else {
                std::stable_sort(list.begin(), list.end(), client::precedesInFileOrder);
            }
            return list;
        };
        const std::vector<ChangeListItem> before = makeList();
        const std::vector<ChangeListItem> after = makeList();
        const RowChanges changes = rowChangesBetween(before, after);

        std::vector<ChangeListItem> applied;
        std::vector<std::size_t> keptFrom;
        std::size_t next = 0;
        for (const RowChanges::Run& run : changes.runs) {
            ASSERT_GE(run.oldStart, next);
            ASSERT_EQ(run.newStart, applied.size() + run.oldStart - next);
            for (; next < run.oldStart; ++next) {
                keptFrom.push_back(applied.size());
                applied.push_back(before[next]);
            }
            ASSERT_LE(run.oldStart + run.oldCount, before.size());
            next += run.oldCount;
            for (std::size_t index = run.newStart; index < run.newStart + run.newCount; ++index) {
                applied.push_back(after[index]);
            }
        }
        for (; next < before.size(); ++next) {
            keptFrom.push_back(applied.size());
            applied.push_back(before[next]);
        }
        ASSERT_EQ(applied.size(), after.size());
        std::vector<std::size_t> changed;
        for (const std::size_t index : keptFrom) {
            ASSERT_EQ(applied[index].id, after[index].id);
            if (!(applied[index] == after[index])) {
                changed.push_back(index);
                applied[index] = after[index];
            }
        }
        EXPECT_EQ(changes.changed, changed);
        EXPECT_EQ(applied, after);
    }
}

// The lists of random snapshots, short and long enough for the rows' ids to be made on a thread
// of their own where no rows are shown yet, and of snapshots whose rows an earlier snapshot's
// lists lend, against each file made into a row of each list it belongs to: paths of any bytes,
// renames and copies, conflicts, submodules and every status letter. Each row shares its file with
// the snapshot, which the rows keep alive, and a row lent by earlier lists shares the new one's.
TEST(ChangeList, TheListsOfASnapshotHoldEachFileInEachOfItsAreas) {
    std::mt19937 random(20270102);
    const auto below = [&](std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
    };
    const auto randomPath = [&] {
        static constexpr char letters[] = "aBc/._-\xc3\xa9\xe9\xff\x01 ";
        std::vector<std::uint8_t> path;
        const std::uint32_t length = 1 + below(24);
        for (std::uint32_t index = 0; index < length; ++index) {
            path.push_back(static_cast<std::uint8_t>(letters[below(sizeof(letters) - 1)]));
        }
        return path;
    };
    const std::string letters = ".MTADRCU?!";
    const auto randomSnapshot = [&](std::size_t files) {
        bindings::StatusSnapshot snapshot;
        for (std::size_t index = 0; index < files; ++index) {
            bindings::FileChange change;
            change.path = randomPath();
            change.displayPath =
                QString::fromLatin1(reinterpret_cast<const char*>(change.path.data()),
                                    static_cast<qsizetype>(change.path.size()))
                    .toStdString();
            change.kind = static_cast<bindings::FileChangeKind>(below(5));
            if (change.kind == bindings::FileChangeKind::renamed ||
                change.kind == bindings::FileChangeKind::copied) {
                change.originalPath = randomPath();
                change.originalDisplayPath = "from " + std::to_string(index);
            }
            change.indexStatus = std::string(1, letters[below(letters.size())]);
            change.worktreeStatus = std::string(1, letters[below(letters.size())]);
            change.isStaged = below(2) == 0;
            change.isUnstaged = below(2) == 0;
            change.isConflicted = below(5) == 0;
            change.isSubmodule = below(7) == 0;
            snapshot.files.push_back(std::move(change));
        }
        return snapshot;
    };
    const auto expectEachFileInItsAreas = [](const bindings::StatusSnapshot& snapshot,
                                             const ChangeLists& lists) {
        std::vector<ChangeListItem> unstaged;
        std::vector<ChangeListItem> staged;
        std::size_t unmerged = 0;
        for (const bindings::FileChange& change : snapshot.files) {
            if (change.isUnstaged) {
                unstaged.push_back(ChangeListItem::make(change, client::ChangeArea::unstaged));
            }
            if (change.isStaged) {
                staged.push_back(ChangeListItem::make(change, client::ChangeArea::staged));
            }
            unmerged += change.kind == bindings::FileChangeKind::unmerged ? 1 : 0;
        }
        EXPECT_TRUE(lists.unstaged == unstaged);
        EXPECT_TRUE(lists.staged == staged);
        EXPECT_EQ(lists.unmergedCount, unmerged);
    };
    const auto expectSharedWith = [](const bindings::StatusSnapshot& snapshot,
                                     const ChangeLists& lists) {
        const bindings::FileChange* first = snapshot.files.data();
        const bindings::FileChange* end = first + snapshot.files.size();
        const std::less<const bindings::FileChange*> before;
        for (const std::vector<ChangeListItem>* list : {&lists.unstaged, &lists.staged}) {
            for (const ChangeListItem& row : *list) {
                ASSERT_TRUE(!before(row.change.get(), first) && before(row.change.get(), end));
            }
        }
    };
    for (const std::size_t files :
         {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{19'999},
          std::size_t{20'000}, std::size_t{45'001}}) {
        SCOPED_TRACE("files " + std::to_string(files));
        auto first = std::make_shared<const bindings::StatusSnapshot>(randomSnapshot(files));
        {
            const ChangeLists firstShown = buildFirstChangeLists(first);
            expectEachFileInItsAreas(*first, firstShown);
            expectSharedWith(*first, firstShown);
        }
        ChangeLists firstLists = buildChangeLists(first);
        expectEachFileInItsAreas(*first, firstLists);
        expectSharedWith(*first, firstLists);
        // The next snapshot keeps some of the files, changed or not, and has others of its own.
        bindings::StatusSnapshot next = randomSnapshot(files / 2);
        for (const bindings::FileChange& change : first->files) {
            if (below(3) != 0) {
                next.files.push_back(change);
                if (below(4) == 0) {
                    next.files.back().worktreeStatus = "M";
                    next.files.back().isStaged = !next.files.back().isStaged;
                }
            }
        }
        std::ranges::sort(next.files, {}, &bindings::FileChange::path);
        const std::weak_ptr<const bindings::StatusSnapshot> firstHeld = first;
        first.reset();
        EXPECT_EQ(firstHeld.expired(), firstLists.unstaged.empty() && firstLists.staged.empty());
        const auto nextShared = std::make_shared<const bindings::StatusSnapshot>(std::move(next));
        const ChangeLists nextLists = buildChangeLists(nextShared, &firstLists);
        expectEachFileInItsAreas(*nextShared, nextLists);
        expectSharedWith(*nextShared, nextLists);
        firstLists = {};
        EXPECT_TRUE(firstHeld.expired());
    }
}

TEST(ChangeList, RowsAreNamedByTheirAreaAndPathBytes) {
    test::TempRepo repo;
    repo.commit_file("both.txt", "1\n", "base");
    repo.write("both.txt", "2\n");
    repo.git({"add", "both.txt"});
    repo.write("both.txt", "3\n");
    const std::string latin1Name("caf\xe9.txt");
    repo.write(latin1Name, "x\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    const QString latin1Base64 =
        QString::fromLatin1(QByteArray::fromStdString(latin1Name).toBase64());
    const QString bothBase64 = QString::fromLatin1(QByteArray("both.txt").toBase64());
    const ChangeLists& lists = store->changeItems();
    std::vector<QString> unstagedIds;
    for (const ChangeListItem& item : lists.unstaged) {
        unstagedIds.push_back(item.id);
    }
    EXPECT_EQ(unstagedIds, (std::vector<QString>{QStringLiteral("unstaged:") + bothBase64,
                                                 QStringLiteral("unstaged:") + latin1Base64}));
    ASSERT_EQ(lists.staged.size(), 1u);
    EXPECT_EQ(lists.staged.front().id, QStringLiteral("staged:") + bothBase64);
    EXPECT_EQ(lists.unstaged.back().change->path,
              std::vector<std::uint8_t>(latin1Name.begin(), latin1Name.end()));

    // The ids survive a refresh, so the selection of a non-UTF-8 name does too.
    store->selectChangeItems({lists.unstaged.back(), lists.staged.front()}, lists.unstaged.back());
    repo.write("other.txt", "o\n");
    ASSERT_TRUE(refreshAndSettle(*store));
    EXPECT_EQ(store->selectedItemIDs(), (StringSet{QStringLiteral("unstaged:") + latin1Base64,
                                                   QStringLiteral("staged:") + bothBase64}));
    EXPECT_EQ(store->selectedItem()->id, QStringLiteral("unstaged:") + latin1Base64);
}

TEST(ChangeList, TheFilterNarrowsBothListsAsAUserExpects) {
    test::TempRepo repo;
    repo.commit_file("alpha.txt", "1\n", "base");
    repo.commit_file("old-name.txt", "rename me\n", "more");
    repo.write("alpha.txt", "2\n");
    repo.git({"mv", "old-name.txt", "new-name.txt"});
    repo.write("untracked.txt", "u\n");
    repo.write("Résumé.txt", "r\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    struct Case {
        const char* filter;
        bool hidesUntracked;
        std::vector<std::string> unstaged;
        std::vector<std::string> staged;
    };
    const std::vector<Case> cases = {
        {"", false, {"alpha.txt", "Résumé.txt", "untracked.txt"}, {"new-name.txt"}},
        {"  \n", false, {"alpha.txt", "Résumé.txt", "untracked.txt"}, {"new-name.txt"}},
        {"Modified", false, {"alpha.txt"}, {}},
        {"renamed", false, {}, {"new-name.txt"}},
        {"OLD-NAME", false, {}, {"new-name.txt"}},
        {"resume", false, {"Résumé.txt"}, {}},
        {"untracked", true, {}, {}},
        {"", true, {"alpha.txt"}, {"new-name.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        store->setHidesUntrackedFiles(c.hidesUntracked);
        store->applyFileStatusFilterDraft(QString::fromUtf8(c.filter));
        EXPECT_EQ(displayPaths(store->visibleChangeItems().unstaged), c.unstaged);
        EXPECT_EQ(displayPaths(store->visibleChangeItems().staged), c.staged);
        EXPECT_EQ(store->fileStatusFilterDraft(), QString::fromUtf8(c.filter));
        // Every selected row stays visible.
        for (const QString& id : store->selectedItemIDs()) {
            bool visible = false;
            for (const auto* list :
                 {&store->visibleChangeItems().unstaged, &store->visibleChangeItems().staged}) {
                for (const ChangeListItem& item : *list) {
                    visible = visible || item.id == id;
                }
            }
            EXPECT_TRUE(visible) << id.toStdString();
        }
        EXPECT_EQ(store->selectedItem().has_value(), !store->selectedItemIDs().isEmpty());
    }
}

// The selection and its focus follow the files over outside edits, staging and commits.
TEST(ChangeList, TheSelectionIsCarriedOverEditsStagesAndCommits) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.commit_file("b.txt", "1\n", "more");
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "2\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // The first snapshot selects the first row.
    ASSERT_EQ(displayPaths(store->selectedChangeItems()), std::vector<std::string>{"a.txt"});

    const ChangeListItem b = store->changeItems().unstaged[1];
    store->selectChangeItems({b}, b);
    repo.write("a.txt", "3\n");
    repo.write("c.txt", "new\n");
    ASSERT_TRUE(refreshAndSettle(*store));
    EXPECT_EQ(store->selectedItemIDs(), StringSet{b.id});
    EXPECT_EQ(store->selectedItem()->id, b.id);

    // Staging moves the focus to the same file's staged row.
    store->toggleStagingOfSelection();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    ASSERT_EQ(store->selectedItem()->area, ChangeArea::staged);
    EXPECT_EQ(store->selectedItem()->change->path, b.change->path);
    EXPECT_EQ(store->statusMessage(), u"Staged b.txt");

    // Committing the selected file selects the first row that is left.
    repo.git({"commit", "-q", "-m", "b"});
    ASSERT_TRUE(refreshAndSettle(*store));
    EXPECT_EQ(displayPaths(store->selectedChangeItems()), std::vector<std::string>{"a.txt"});

    // With nothing left to show, nothing is selected.
    repo.git({"add", "-A"});
    repo.git({"commit", "-q", "-m", "rest"});
    ASSERT_TRUE(refreshAndSettle(*store));
    EXPECT_TRUE(store->selectedItemIDs().isEmpty());
    EXPECT_FALSE(store->selectedItem().has_value());
    EXPECT_EQ(store->statusMessage(), u"Working tree clean");
}

TEST(ChangeList, SelectionCommandsGuardTheirOwnPreconditions) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.commit_file("s.txt", "1\n", "more");
    repo.write("a.txt", "2\n");
    repo.write("s.txt", "2\n");
    repo.git({"add", "s.txt"});
    repo.write("u.txt", "u\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const ChangeLists lists = store->changeItems();
    ASSERT_EQ(displayPaths(lists.unstaged), (std::vector<std::string>{"a.txt", "u.txt"}));
    const ChangeListItem staged = lists.staged.front();

    // A mixed selection is neither staged nor unstaged, nor discarded.
    store->selectChangeItems({lists.unstaged[0], staged}, staged);
    EXPECT_TRUE(store->canStageOrUnstageSelection());
    EXPECT_FALSE(store->canDiscardSelectedChanges());
    EXPECT_EQ(store->primarySelectionActionTitle(), u"Unstage 2 Selected Files");
    store->toggleStagingOfSelection();
    EXPECT_FALSE(store->isMutating());
    store->requestDiscardConfirmation({lists.unstaged[0], staged});
    EXPECT_FALSE(store->discardConfirmation().has_value());

    // A discard request for other rows selects them and splits tracked from untracked files.
    store->requestDiscardConfirmation({lists.unstaged[1], lists.unstaged[0]});
    ASSERT_TRUE(store->discardConfirmation().has_value());
    EXPECT_EQ(displayPaths(store->discardConfirmation()->trackedItems),
              std::vector<std::string>{"a.txt"});
    EXPECT_EQ(displayPaths(store->discardConfirmation()->untrackedItems),
              std::vector<std::string>{"u.txt"});
    EXPECT_EQ(store->selectedItem()->id, lists.unstaged[1].id);
    EXPECT_EQ(store->primarySelectionActionTitle(), u"Stage 2 Selected Files");

    // While a mutation runs nothing starts and nothing changes.
    const std::int64_t generation = store->beginMutation(QStringLiteral("Working..."));
    EXPECT_FALSE(store->canStageOrUnstageSelection());
    EXPECT_FALSE(store->canDiscardSelectedChanges());
    EXPECT_TRUE(store->showsMutationProgressChip());
    store->assignIsCommitOutputPresented(true);
    EXPECT_FALSE(store->showsMutationProgressChip());
    const StringSet selection = store->selectedItemIDs();
    store->assignDiscardConfirmation(std::nullopt);
    store->requestDiscardConfirmation({staged});
    store->requestDiscardConfirmation({lists.unstaged[0]});
    EXPECT_FALSE(store->discardConfirmation().has_value());
    EXPECT_EQ(store->selectedItemIDs(), selection);
    store->finishMutation(generation);

    store->setFileStatusDisplayMode(FileStatusDisplayMode::tree);
    EXPECT_EQ(
        fixture.preferences->value(QStringLiteral("Corvane.fileStatusDisplayMode")).toString(),
        u"tree");
    store->assignWorkspaceSection(WorkspaceSection::history);
    EXPECT_FALSE(store->primarySelectionActionTitle().has_value());
}

// Another page shows while a snapshot arrives: the selection is carried without loading a diff.
TEST(ChangeList, AnotherPageKeepsTheSelectionWithoutLoadingTheDiff) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "b\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignWorkspaceSection(WorkspaceSection::history);
    const std::int64_t diffGeneration = store->diffGeneration();
    repo.remove("a.txt");
    ASSERT_TRUE(refreshAndSettle(*store));
    // The focus row changed (its file record did): the working diff is reset once.
    EXPECT_EQ(store->diffGeneration(), diffGeneration + 1);
    EXPECT_EQ(displayPaths(store->selectedChangeItems()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(store->selectedItem()->statusTitle(), u"Deleted");
}

// What the views read when they hear of a new snapshot is the list the store keeps: the rows
// are in place before, so no view builds rows of its own that the store then replaces.
TEST(ChangeList, ViewsHearOfASnapshotOnceItsRowsAreInPlace) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.write("a.txt", "2\n");
    // Outlives the store, which may still notify while it goes.
    struct Heard {
        std::vector<std::string> unstaged;
        std::vector<std::string> staged;
        const ChangeListItem* rows = nullptr;
    };
    std::optional<Heard> heard;
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::snapshot && store->snapshot()) {
            const ChangeLists& lists = store->changeItems();
            heard = Heard{displayPaths(lists.unstaged), displayPaths(lists.staged),
                          lists.unstaged.empty() ? nullptr : lists.unstaged.data()};
        }
    });
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> unstaged;
        std::vector<std::string> staged;
    };
    const Step steps[] = {
        {"a refresh, whose rows are built on a worker",
         [&] {
             repo.write("b.txt", "b\n");
             store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
         },
         {"a.txt", "b.txt"},
         {}},
        {"staging, whose rows are built from the rows before",
         [&] {
             store->selectChangeItems({store->changeItems().unstaged[0]}, std::nullopt);
             store->toggleStagingOfSelection();
         },
         {"b.txt"},
         {"a.txt"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        heard.reset();
        step.act();
        ASSERT_TRUE(test::waitFor([&] { return heard.has_value() && settled(*store); }));
        EXPECT_EQ(heard->unstaged, step.unstaged);
        EXPECT_EQ(heard->staged, step.staged);
        EXPECT_EQ(heard->rows, store->changeItems().unstaged.data());
        EXPECT_EQ(displayPaths(store->changeItems().unstaged), step.unstaged);
        EXPECT_EQ(displayPaths(store->changeItems().staged), step.staged);
    }
}

// A gate that threads wait at until it opens. Shared with the threads, which may outlive the
// test that opens it.
class RefreshGate {
  public:
    void wait() {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [&] { return m_open; });
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Holds every worker of a client (it has six) until released, so that work queued meanwhile
// waits. Released at the latest when it goes.
class HeldWorkers {
  public:
    static constexpr int count = 6;

    void hold(client::GitClient& client) {
        for (int index = 0; index < count; ++index) {
            // Left to run on its own: the gate ends it.
            QCoro::Task<> holding = client.runOnWorker([state = m_state] {
                ++state->holding;
                state->gate.wait();
            });
        }
    }
    bool allHeld() const { return m_state->holding == count; }
    void release() { m_state->gate.open(); }
    ~HeldWorkers() { release(); }

  private:
    struct State {
        RefreshGate gate;
        std::atomic<int> holding{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A refresh whose rows are still being built when a mutation begins never shows its snapshot:
// the store shows the mutation's.
TEST(ChangeList, ARefreshOvertakenWhileItsRowsAreBuiltIsNeverShown) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.write("a.txt", "2\n");
    // The next status read waits at the gate, so that the workers are all held by the time it
    // ends and the rows of its snapshot are built only once the test releases them.
    struct ReadGate {
        RefreshGate gate;
        std::atomic<bool> armed{false};
    };
    const auto readGate = std::make_shared<ReadGate>();
    const std::unique_ptr<ReadGate, std::function<void(ReadGate*)>> opensAtTheEnd(
        readGate.get(), [](ReadGate* gate) { gate->gate.open(); });
    client::GitClient::Options options;
    options.lifecycle.readState = [read = options.lifecycle.readState, readGate](
                                      bindings::RepositorySession& session, std::uint64_t id) {
        if (readGate->armed.exchange(false)) {
            readGate->gate.wait();
        }
        return read(session, id);
    };
    // Outlives the store, which may still notify while it goes.
    std::vector<std::vector<std::string>> shownUnstaged;
    StoreFixture fixture;
    const auto store = fixture.makeStore(options);
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_EQ(displayPaths(store->selectedChangeItems()), std::vector<std::string>{"a.txt"});
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::snapshot && store->snapshot()) {
            shownUnstaged.push_back(displayPaths(store->changeItems().unstaged));
        }
    });

    repo.write("b.txt", "b\n");
    readGate->armed = true;
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    HeldWorkers workers;
    workers.hold(store->gitClient());
    readGate->gate.open();
    // The last worker is held once the read ended; the store hears of its end at the next
    // turn of the event loop and queues the build behind the held workers.
    ASSERT_TRUE(test::waitFor([&] { return workers.allHeld(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->isRefreshInFlight());
    EXPECT_TRUE(shownUnstaged.empty());
    store->toggleStagingOfSelection();
    ASSERT_TRUE(store->isMutating());
    workers.release();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));

    // Only the snapshot after staging was shown, never the refresh's with a.txt unstaged.
    for (const std::vector<std::string>& unstaged : shownUnstaged) {
        EXPECT_EQ(unstaged, std::vector<std::string>{"b.txt"});
    }
    EXPECT_FALSE(shownUnstaged.empty());
    EXPECT_EQ(displayPaths(store->changeItems().staged), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(displayPaths(store->changeItems().unstaged), std::vector<std::string>{"b.txt"});
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

TEST(DiscardQuestion, EachAnswerHandlesItsOwnListOnce) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.write("a.txt", "2\n");
    repo.write("u.txt", "u\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->requestDiscardConfirmation(store->changeItems().unstaged);
    ASSERT_TRUE(store->discardConfirmation().has_value());

    // While another change runs, the answer waits and the question stays.
    const std::int64_t generation = store->beginMutation(QStringLiteral("Working..."));
    store->confirmDiscardTrackedChanges();
    EXPECT_TRUE(store->discardConfirmation().has_value());
    EXPECT_EQ(repo.read("a.txt"), "2\n");
    store->finishMutation(generation);

    // The mutation moved the generation, but the files are still the changes the question
    // named: the answer goes through (the core checks their contents against the plan).
    store->confirmDiscardTrackedChanges();
    EXPECT_FALSE(store->discardConfirmation().has_value());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.read("a.txt"), "1\n");
    EXPECT_TRUE(std::filesystem::exists(repo.path() / "u.txt"));
    EXPECT_EQ(store->statusMessage(), u"Discarded changes in 1 tracked file");
    EXPECT_EQ(displayPaths(store->selectedChangeItems()), std::vector<std::string>{"u.txt"});

    store->requestDiscardConfirmation(store->changeItems().unstaged);
    store->confirmDiscardTrackedChanges();
    EXPECT_TRUE(store->discardConfirmation().has_value());
    store->confirmDeleteUntrackedFiles();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_FALSE(std::filesystem::exists(repo.path() / "u.txt"));
    EXPECT_TRUE(store->changeItems().unstaged.empty());
}

// A file that changed after the question was asked is not thrown away unseen. One that is no
// longer the change the question named is asked about again, and the question says why; one
// whose content alone changed is refused by the core with a message. Either way nothing is
// written, and the next answer discards the file as it is now.
TEST(DiscardQuestion, FilesThatChangedSinceTheQuestionAreAskedAboutAgain) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.write("a.txt", "2\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->requestDiscardConfirmation(store->changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return store->isDiscardQuestionPrepared(); }));
    const QString asked = store->discardConfirmation()->id;
    EXPECT_FALSE(store->discardConfirmation()->isAskedAgain);

    std::filesystem::remove(repo.path() / "a.txt");
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->confirmDiscardTrackedChanges();
    EXPECT_FALSE(store->isMutating());
    EXPECT_FALSE(std::filesystem::exists(repo.path() / "a.txt"));
    ASSERT_TRUE(store->discardConfirmation().has_value());
    EXPECT_NE(store->discardConfirmation()->id, asked);
    EXPECT_TRUE(store->discardConfirmation()->isAskedAgain);
    EXPECT_EQ(store->discardConfirmation()->trackedItems, store->changeItems().unstaged);
    store->confirmDiscardTrackedChanges();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.read("a.txt"), "1\n");

    repo.write("a.txt", "2\n");
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->requestDiscardConfirmation(store->changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return store->isDiscardQuestionPrepared(); }));
    repo.write("a.txt", "a much longer second edit\n");
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->confirmDiscardTrackedChanges();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.read("a.txt"), "a much longer second edit\n");
    EXPECT_TRUE(store->presentedError().has_value()) << "the refusal says why";
    store->assignPresentedError(std::nullopt);
    store->requestDiscardConfirmation(store->changeItems().unstaged);
    store->confirmDiscardTrackedChanges();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.read("a.txt"), "1\n");
}

// The answer writes the plan made with the question: a file edited after the question was
// asked is refused by the core, whether tracked or untracked, and nothing at all is written.
TEST(DiscardQuestion, AFileEditedAfterTheQuestionIsNotWritten) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.commit_file("b.txt", "b\n", "second");
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "c\n");
    repo.write("u.txt", "u\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    for (const bool untracked : {false, true}) {
        SCOPED_TRACE(untracked ? "untracked" : "tracked");
        store->requestDiscardConfirmation(store->changeItems().unstaged);
        ASSERT_TRUE(test::waitFor([&] { return store->isDiscardQuestionPrepared(); }));
        // Same size and, on a coarse clock, the same time stamp: only the content tells.
        repo.write(untracked ? "u.txt" : "a.txt", untracked ? "v\n" : "3\n");
        if (untracked) {
            store->confirmDeleteUntrackedFiles();
        } else {
            store->confirmDiscardTrackedChanges();
        }
        EXPECT_FALSE(store->discardConfirmation().has_value());
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        ASSERT_TRUE(store->presentedError().has_value());
        store->assignPresentedError(std::nullopt);
        EXPECT_EQ(repo.read("a.txt"), "3\n");
        EXPECT_EQ(repo.read("b.txt"), "c\n");
        EXPECT_EQ(repo.read("u.txt"), untracked ? "v\n" : "u\n");
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    }

    // Asked again about the files as they are now, the answer goes through.
    store->requestDiscardConfirmation(store->changeItems().unstaged);
    store->confirmDiscardTrackedChanges();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.read("a.txt"), "1\n");
    EXPECT_EQ(repo.read("b.txt"), "b\n");
    EXPECT_EQ(repo.read("u.txt"), "v\n");
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// A submodule among the files to discard is refused before anything is written, and the tab
// says so in words of its own: no git ran, so it is neither git's error nor a failure. A row the
// list shows as a submodule asks no question at all; the core's refusal is met where the list is
// older than the index, which made the file a submodule since it was read.
TEST(DiscardQuestion, ASubmoduleIsRefusedWithANoticeOfItsOwn) {
    test::TempRepo library;
    library.commit_file("lib.txt", "1\n", "library");
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.commit_file("vendor", "1\n", "vendor file");
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
              library.path().string(), "lib"});
    repo.git({"commit", "--quiet", "-m", "add lib"});
    test::git(repo.path() / "lib", {"commit", "--quiet", "--allow-empty", "-m", "moved"});
    repo.write("vendor", "2\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const std::vector<ChangeListItem>& unstaged = store->changeItems().unstaged;
    ASSERT_EQ(unstaged.size(), 2u);
    ASSERT_EQ(unstaged.front().change->displayPath, "lib");
    ASSERT_TRUE(unstaged.front().change->isSubmodule);
    const std::string moved = test::git(repo.path() / "lib", {"rev-parse", "HEAD"});
    store->requestDiscardConfirmation({unstaged.front()});
    EXPECT_FALSE(store->discardConfirmation().has_value()) << "a submodule's row asks nothing";

    const ChangeListItem vendor = unstaged.back();
    ASSERT_EQ(vendor.change->displayPath, "vendor");
    ASSERT_FALSE(vendor.change->isSubmodule);
    repo.git({"rm", "--quiet", "--force", "vendor"});
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
              library.path().string(), "vendor"});
    const std::string vendored = test::git(repo.path() / "vendor", {"rev-parse", "HEAD"});
    store->requestDiscardConfirmation({vendor});
    ASSERT_TRUE(store->discardConfirmation().has_value());
    store->confirmDiscardTrackedChanges();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && store->presentedError(); }));
    EXPECT_EQ(store->presentedErrorTitle(),
              std::optional(text::LocalizedText::fileDiscardSubmoduleTitle()));
    EXPECT_EQ(store->presentedError(),
              std::optional(text::LocalizedText::fileDiscardSubmoduleMessage()));
    EXPECT_NE(store->statusMessage(), text::LocalizedText::statusGitOperationFailed());
    EXPECT_EQ(test::git(repo.path() / "lib", {"rev-parse", "HEAD"}), moved) << "nothing moved";
    EXPECT_EQ(test::git(repo.path() / "vendor", {"rev-parse", "HEAD"}), vendored);
    EXPECT_EQ(test::git(repo.path(), {"ls-files", "--stage", "--", "vendor"}).substr(0, 7),
              "160000 ")
        << "the index keeps the submodule";
}

}  // namespace
}  // namespace corvane::store
