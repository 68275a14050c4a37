/*
 * Pins the state a store starts with and what follows when that state is assigned, reset or
 * synchronised. The tests make stores from a fixture, put preferences or files in place first
 * where the start depends on them, and then read the store back through its getters. The start of
 * each property is checked by expanding the store's own property lists, with a table for values
 * that are not plainly empty. Other tests lean on the changed signal, on generation counters or on
 * cached values to see effects that a getter alone would not show. Tests that alter the
 * environment put it right again before they end, since it is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "store/store_environment.h"
#include "store/store_text.h"
#include "store_testing.h"
#include "support/temp_dir.h"

namespace corvane::store {
namespace {

using testing::StoreFixture;

// Tells an optional from other types. An optional has none of the members isEmpty, empty or get
// that are probed below, so without this trait it would fall through to the last branch and count
// as not plain.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Whether a value is the plain start of its kind: false, zero, empty or absent. Enumerations and
// records have no such start; each of them must be named in the table of its own.
template <class T>
bool holdsPlainStart(const T& value) {
    // The first branch that fits decides, so the order matters. A QString, which may offer both
    // isEmpty and empty, is settled by isEmpty, and a smart pointer gets as far as the test for
    // get.
    if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (std::is_same_v<T, bool>) {
        return !value;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return value == 0;
    } else if constexpr (requires { value.isEmpty(); }) {
        return value.isEmpty();
    } else if constexpr (requires { value.empty(); }) {
        return value.empty();
    } else if constexpr (requires { value.get(); }) {
        return value.get() == nullptr;
    } else {
        // Enumerations and records end here. A property of such a type that is missing from the
        // table is therefore reported as wrong instead of passing unnoticed.
        return false;
    }
}

// Every property that does not start plain, with its start as a new tab must show it.
std::map<std::string, std::function<bool(const RepositoryStore&)>> expectedStarts() {
    // One reading of the clock serves both date entries, which copy it. The table is built right
    // after the store, so the two times differ slightly and the dates are compared with a
    // tolerance of a minute.
    const QDateTime now = QDateTime::currentDateTime();
    return {
        {"detectedGitRuntimeState",
         [](const RepositoryStore& s) {
             return s.detectedGitRuntimeState().state() == client::GitRuntimeState::Case::checking;
         }},
        {"gitExecutable", [](const RepositoryStore& s) { return !s.gitExecutable().isEmpty(); }},
        {"repositoryLibrary",
         [](const RepositoryStore& s) {
             return s.repositoryLibrary().entries.isEmpty() &&
                    s.repositoryLibrary().workspaces.isEmpty();
         }},
        {"workspaceSection",
         [](const RepositoryStore& s) {
             return s.workspaceSection() == WorkspaceSection::fileStatus;
         }},
        {"isApplicationActive", [](const RepositoryStore& s) { return s.isApplicationActive(); }},
        {"isTabVisible", [](const RepositoryStore& s) { return s.isTabVisible(); }},
        {"isWindowVisible", [](const RepositoryStore& s) { return s.isWindowVisible(); }},
        {"statusMessage",
         [](const RepositoryStore& s) {
             return s.statusMessage() == u"Open a repository to begin";
         }},
        {"isAutomaticRefreshEnabled",
         [](const RepositoryStore& s) { return s.isAutomaticRefreshEnabled(); }},
        {"fileStatusDisplayMode",
         [](const RepositoryStore& s) {
             return s.fileStatusDisplayMode() == FileStatusDisplayMode::flat;
         }},
        {"diffDocument",
         [](const RepositoryStore& s) {
             // The document is a record without an emptiness test of its own, so its fields are
             // looked at one by one.
             return s.diffDocument().text.empty() && s.diffDocument().hunks.empty() &&
                    !s.diffDocument().isTruncated && s.diffDocument().loadedBytes == 0;
         }},
        {"diffContextLines", [](const RepositoryStore& s) { return s.diffContextLines() == 3; }},
        {"diffDisplayMode",
         [](const RepositoryStore& s) { return s.diffDisplayMode() == DiffDisplayMode::unified; }},
        {"imageComparisonMode",
         [](const RepositoryStore& s) {
             return s.imageComparisonMode() == ImageComparisonMode::sideBySide;
         }},
        {"imageOverlayOpacity",
         [](const RepositoryStore& s) { return s.imageOverlayOpacity() == 0.5; }},
        {"historyDiffDocument",
         [](const RepositoryStore& s) {
             return s.historyDiffDocument().text.empty() && s.historyDiffDocument().hunks.empty();
         }},
        {"hasMoreHistory", [](const RepositoryStore& s) { return s.hasMoreHistory(); }},
        {"historyResetMode",
         [](const RepositoryStore& s) {
             return s.historyResetMode() == bindings::ResetMode::mixed;
         }},
        {"historyMainlineParent",
         [](const RepositoryStore& s) { return s.historyMainlineParent() == 1; }},
        {"historySearchField",
         [](const RepositoryStore& s) {
             return s.historySearchField() == bindings::HistorySearchField::all;
         }},
        {"historyPathMatch",
         [](const RepositoryStore& s) {
             return s.historyPathMatch() == bindings::HistoryPathMatch::exact;
         }},
        {"historySinceDate",
         [now](const RepositoryStore& s) {
             // Months are counted by the calendar and not as thirty days: from 31 March, one month
             // back is the last day of February.
             const QDateTime expected = now.addMonths(-1);
             return std::abs(s.historySinceDate().secsTo(expected)) < 60;
         }},
        {"historyUntilDate",
         [now](const RepositoryStore& s) {
             return std::abs(s.historyUntilDate().secsTo(now)) < 60;
         }},
        {"branchCheckoutAfterCreate",
         [](const RepositoryStore& s) { return s.branchCheckoutAfterCreate(); }},
        {"remoteUsesFetchURLForPush",
         [](const RepositoryStore& s) { return s.remoteUsesFetchURLForPush(); }},
        {"tagKind",
         [](const RepositoryStore& s) { return s.tagKind() == bindings::TagKind::annotated; }},
        {"stashCreateMode",
         [](const RepositoryStore& s) {
             return s.stashCreateMode() == bindings::StashCreateMode::all;
         }},
        {"worktreeStartPoint",
         [](const RepositoryStore& s) { return s.worktreeStartPoint() == u"HEAD"; }},
        {"worktreeBranchMode",
         [](const RepositoryStore& s) {
             return s.worktreeBranchMode() == WorktreeBranchMode::newBranch;
         }},
        {"reflogLimit", [](const RepositoryStore& s) { return s.reflogLimit() == 100; }},
        {"patchApplyTarget",
         [](const RepositoryStore& s) {
             return s.patchApplyTarget() == bindings::PatchApplyTarget::worktree;
         }},
        {"syncPullStrategy",
         [](const RepositoryStore& s) {
             return s.syncPullStrategy() == bindings::PullStrategy::merge;
         }},
        {"cloneDepth", [](const RepositoryStore& s) { return s.cloneDepth() == 1; }},
        {"initialRepositoryBranch",
         [](const RepositoryStore& s) { return s.initialRepositoryBranch() == u"main"; }},
        // Plain state.
        {"activeHistoryQuery",
         [](const RepositoryStore& s) {
             // The query is a record as well. A field added to it has to be added here too, or its
             // start goes unchecked.
             const bindings::HistoryQuery& query = s.activeHistoryQuery();
             return query.text.empty() && query.field == bindings::HistorySearchField::all &&
                    !query.path && !query.pathFilter && !query.refName && !query.sinceTimestamp &&
                    !query.untilTimestamp && !query.allBranches && query.collapsedMergeOids.empty();
         }},
        {"pendingRefreshScope",
         [](const RepositoryStore& s) { return s.pendingRefreshScope().isEmpty(); }},
        {"diffByteLimit", [](const RepositoryStore& s) { return s.diffByteLimit() == 10'485'760; }},
        {"historyDiffByteLimit",
         [](const RepositoryStore& s) { return s.historyDiffByteLimit() == 10'485'760; }},
        {"stashDiffByteLimit",
         [](const RepositoryStore& s) { return s.stashDiffByteLimit() == 10'485'760; }},
    };
}

TEST(StoreState, EveryPropertyStartsAsANewTabShowsIt) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    auto starts = expectedStarts();
    // Collects the names seen while the lists are expanded, for the two checks of completeness at
    // the end.
    std::set<std::string> checked;
    std::vector<std::string> wrong;
    const auto check = [&](const std::string& name, bool plainStart) {
        checked.insert(name);
        const auto expected = starts.find(name);
        // An entry in the table replaces the plain rule altogether. cloneDepth starts at 1, which
        // the plain rule would refuse, but its entry asks for 1 and so it passes; a property
        // without an entry has to be false, zero, empty or absent.
        const bool holds = expected != starts.end() ? expected->second(*store) : plainStart;
        if (!holds) {
            // Names are gathered instead of failing on the spot, so a single run shows the whole
            // list of properties with a wrong start.
            wrong.push_back(name);
        }
    };
// The store's header lists its properties as a macro that applies another macro to each of them.
// Here every property becomes one call of check, with the name turned into a string and the getter
// of the same name called.
#define CHECK_PUBLISHED(type, name, Name, initial) check(#name, holdsPlainStart(store->name()));
    CORVANE_STORE_PUBLISHED_PROPERTIES(CHECK_PUBLISHED)
#undef CHECK_PUBLISHED
#define CHECK_PLAIN(type, name, initial) check(#name, holdsPlainStart(store->name()));
    CORVANE_STORE_PLAIN_PROPERTIES(CHECK_PLAIN)
#undef CHECK_PLAIN
    EXPECT_EQ(wrong, std::vector<std::string>{});
    // The reverse check: a property that was renamed or removed would leave an entry in the table
    // that nothing looks up.
    for (const auto& [name, holds] : starts) {
        EXPECT_TRUE(checked.contains(name)) << name << " is not a property of the store";
    }
    // Adding or removing a property changes this total of 342 and asks for a look at its start.
    // The names are held in a set, so one that stood in both lists would count once and make the
    // total fall short.
    EXPECT_EQ(checked.size(), 279u + 63u);
}

TEST(StoreState, LimitsAndConstantsHoldTheirFixedValues) {
    EXPECT_EQ(RepositoryStore::historyPageSize, 100u);
    // Sizes are in bytes: 10'485'760 is 10 × 1024 × 1024, 104'857'600 is ten times that, and
    // 26'214'400 is 25 × 1024 × 1024.
    EXPECT_EQ(RepositoryStore::diffChunkSize, 10'485'760u);
    EXPECT_EQ(RepositoryStore::maximumDiffBytes, 104'857'600u);
    EXPECT_EQ(RepositoryStore::maximumImageDiffBytes, 26'214'400u);
    EXPECT_EQ(RepositoryStore::maximumPatchBytes, 104'857'600);
    EXPECT_EQ(client::HistoryPageCache::capacity, 8u);
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    EXPECT_EQ(store->historyPageCache()->size(), 0u);
    // No repository has been opened, so there is nothing to watch yet.
    EXPECT_EQ(store->changeMonitor(), nullptr);
}

// The preferences a store starts from, with the fallbacks of a missing or unusable value.
TEST(StoreState, PreferencesAreReadWithTheirFallbacks) {
    // One row holds the preferences to store and the five values a new store must then show. The
    // name only labels a failure.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> stored;
        bool automaticRefresh;
        FileStatusDisplayMode displayMode;
        DiffDisplayMode diffMode;
        bool wraps;
        bool ignoresWhitespace;
    };
    // The unusable values are near misses. "Tree" differs from "tree" in its case, "side-by-side"
    // from "sideBySide" in its spelling, and the words "no" and "yes" are not taken as booleans,
    // so automatic refresh stays on and wrapping stays off.
    const std::vector<Case> cases = {
        {"nothing stored",
         {},
         true,
         FileStatusDisplayMode::flat,
         DiffDisplayMode::unified,
         false,
         false},
        {"stored choices",
         {{automaticRefreshKey, false},
          {fileStatusDisplayModeKey, "tree"},
          {diffDisplayModeKey, "sideBySide"},
          {diffWrapsLinesKey, true},
          {diffIgnoresWhitespaceKey, true}},
         false,
         FileStatusDisplayMode::tree,
         DiffDisplayMode::sideBySide,
         true,
         true},
        {"unusable values",
         {{automaticRefreshKey, "no"},
          {fileStatusDisplayModeKey, "Tree"},
          {diffDisplayModeKey, "side-by-side"},
          {diffWrapsLinesKey, "yes"}},
         true,
         FileStatusDisplayMode::flat,
         DiffDisplayMode::unified,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fixture of its own, so that a value stored for one case does not reach
        // the next.
        StoreFixture fixture;
        for (const auto& [key, value] : c.stored) {
            fixture.preferences->setValue(QLatin1String(key), value);
        }
        // The store is made after the preferences are in place, because it is its starting state
        // that is compared.
        const auto store = fixture.makeStore();
        EXPECT_EQ(store->isAutomaticRefreshEnabled(), c.automaticRefresh);
        EXPECT_EQ(store->fileStatusDisplayMode(), c.displayMode);
        EXPECT_EQ(store->diffDisplayMode(), c.diffMode);
        EXPECT_EQ(store->diffWrapsLines(), c.wraps);
        EXPECT_EQ(store->diffIgnoresWhitespace(), c.ignoresWhitespace);
    }
}

// The fallback for a missing or unusable git holds in memory only: reading never rewrites the
// user's setting.
TEST(StoreState, TheGitPreferenceIsUsedWhenUsableAndNeverRewrittenOnRead) {
    const QString fallback = defaultGitExecutablePath();
    {
        StoreFixture fixture;
        const auto store = fixture.makeStore();
        EXPECT_EQ(store->gitExecutable(), fallback);
        EXPECT_FALSE(fixture.preferences->contains(QLatin1String(gitExecutableKey)));
    }
    {
        StoreFixture fixture;
        // Blanks in front and a newline behind, as a pasted path might have them. The store must
        // use the trimmed path while the stored text keeps both.
        fixture.preferences->setValue(QLatin1String(gitExecutableKey),
                                      QStringLiteral("  ") + fallback + u'\n');
        const auto store = fixture.makeStore();
        EXPECT_EQ(store->gitExecutable(), fallback);
        // A usable value is used trimmed and not written again.
        EXPECT_EQ(fixture.preferences->value(QLatin1String(gitExecutableKey)).toString(),
                  QStringLiteral("  ") + fallback + u'\n');
    }
    {
        StoreFixture fixture;
        // A path with no program behind it. The store falls back, yet the user's text stays as it
        // was, so the setting can count again if the program appears there.
        fixture.preferences->setValue(QLatin1String(gitExecutableKey),
                                      QStringLiteral("/no/such/git"));
        const auto store = fixture.makeStore();
        EXPECT_EQ(store->gitExecutable(), fallback);
        EXPECT_EQ(fixture.preferences->value(QLatin1String(gitExecutableKey)).toString(),
                  QStringLiteral("/no/such/git"));
    }
}

// Stores made together share one search for git; the search runs again once the turn of the
// event loop has ended, so a git that went meanwhile is no longer offered.
TEST(StoreState, TheDefaultGitIsSearchedForAgainAfterTheTurnItWasFoundIn) {
    // Looked up while PATH is still untouched, so this is the git that must be found again once
    // the link is gone.
    const QString fallback = defaultGitExecutablePath();
    test::TempDir tools("corvane-git-path");
    const std::filesystem::path linked = tools.path() / "git";
    std::filesystem::create_symlink(fallback.toStdString(), linked);
    const QByteArray path = qgetenv("PATH");
    // The folder with the link goes in front of the old PATH, so the link is found first. The rest
    // of PATH stays behind it and still leads to a real git after the link is removed.
    qputenv("PATH", QByteArray::fromStdString(tools.path().string()) + ':' + path);
    // The link leads to the same program as the fallback, but its path is another text, and that
    // text is what tells the two results apart.
    const QString found = QString::fromStdString(linked.string());
    {
        StoreFixture fixture;
        EXPECT_EQ(fixture.makeStore()->gitExecutable(), found);
        EXPECT_EQ(fixture.makeStore()->gitExecutable(), found);
    }
    std::filesystem::remove(linked);
    // Ends the turn in which the link was found. Without it the next store could still be given
    // the path of the link, which no longer exists.
    QCoreApplication::processEvents();
    {
        StoreFixture fixture;
        EXPECT_EQ(fixture.makeStore()->gitExecutable(), fallback);
    }
    // The environment belongs to the whole process, so later tests would otherwise search a folder
    // that has been deleted. The checks above do not leave the test when they fail, so this line
    // is reached after them too.
    qputenv("PATH", path);
}

// Every store lists the recent folders in their canonical form, however they were stored; a
// folder removed is left out by the stores made after the turn it was removed in.
TEST(StoreState, RecentFoldersShowCanonicalAndAreProbedAgainAfterTheTurn) {
    test::TempDir place("corvane-recents");
    const std::filesystem::path kept = place.path() / "kept";
    const std::filesystem::path gone = place.path() / "gone";
    std::filesystem::create_directories(kept);
    std::filesystem::create_directories(gone);
    std::filesystem::create_directory_symlink(kept, place.path() / "link");
    // The temporary folder may itself lie behind a symbolic link, so the expected paths are
    // resolved as well and not put together by hand.
    const auto canonical = [](const std::filesystem::path& folder) {
        return QString::fromStdString(std::filesystem::canonical(folder).string());
    };
    const QString keptPath = canonical(kept);
    // Resolved now because canonical throws for a path that does not exist, and the folder is
    // removed further down.
    const QString gonePath = canonical(gone);
    StoreFixture fixture;
    // Neither path is stored in its canonical form: the first reaches kept through the link and
    // ends in a slash, the second ends in "/.". Both must come out as the plain folder, in the
    // order they were stored.
    fixture.preferences->setValue(
        "Corvane.recentRepositories",
        QJsonDocument(
            QJsonArray{QJsonObject{
                           {"path", QString::fromStdString((place.path() / "link" / "").string())}},
                       QJsonObject{{"path", QString::fromStdString((gone / ".").string())}}})
            .toJson(QJsonDocument::Compact));
    const auto first = fixture.makeStore();
    const auto second = fixture.makeStore();
    EXPECT_EQ(first->recentRepositoryPaths(), QStringList({keptPath, gonePath}));
    EXPECT_EQ(second->recentRepositoryPaths(), QStringList({keptPath, gonePath}));
    std::filesystem::remove(gone);
    // Lets the turn end, so that the next store looks at the folders again and does not reuse what
    // was found before the removal.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.makeStore()->recentRepositoryPaths(), QStringList({keptPath}));
}

// Each change effect runs on assignment, whoever assigns, also when the value did not change.
TEST(StoreState, ChangeEffectsRunOnEveryAssignmentInTheirOrder) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    QSignalSpy spy(store.get(), &RepositoryStore::changed);

    // The reference selection is cached until a property it reads is assigned.
    store->assignWorkspaceSection(WorkspaceSection::history);
    // With no filter set, the branch marked as head is the one selected, which the next check
    // relies on.
    store->assignLocalBranches({bindings::BranchInfo{.fullName = "refs/heads/main",
                                                     .name = nameBytesOf(QStringLiteral("main")),
                                                     .displayName = "main",
                                                     .isHead = true}});
    EXPECT_EQ(store->historyReferenceSelection().localBranchName, QStringLiteral("main"));
    EXPECT_TRUE(store->historyReferenceSelectionCache().has_value());
    // Several of these assignments repeat the value already held, such as the local branches given
    // back to themselves and the section set to history once more. The cache has to be dropped all
    // the same.
    for (const auto& assign : std::vector<std::function<void()>>{
             [&] { store->assignTags({}); },
             [&] { store->assignLocalBranches(store->localBranches()); },
             [&] { store->assignRemoteBranches({}); },
             [&] { store->assignHistoryRefFilter({}); },
             [&] { store->assignWorkspaceSection(WorkspaceSection::history); },
             [&] { store->assignHistoryAllBranches(false); },
         }) {
        (void)store->historyReferenceSelection();
        // Reading the selection has filled the cache again, so each setter starts from a full one
        // and its own effect is what empties it.
        ASSERT_TRUE(store->historyReferenceSelectionCache().has_value());
        assign();
        EXPECT_FALSE(store->historyReferenceSelectionCache().has_value());
    }

    // Rename following is switched off by the filters that cannot follow renames.
    store->assignHistoryPathMatch(bindings::HistoryPathMatch::contains);
    // Switching it on while the path match is "contains" is undone by the effect of this very
    // assignment, so the value reads false straight afterwards.
    store->assignHistoryFollowsRenames(true);
    EXPECT_FALSE(store->historyFollowsRenames());
    store->assignHistoryPathMatch(bindings::HistoryPathMatch::exact);
    // Asked for again under an exact match, which can follow renames, so this time the value
    // stays.
    store->assignHistoryFollowsRenames(true);
    EXPECT_TRUE(store->historyFollowsRenames());
    // Forgets the notices of the assignments so far, so that the two counted below belong to the
    // next assignment alone.
    spy.clear();
    store->assignHistoryAllBranches(true);
    EXPECT_FALSE(store->historyFollowsRenames());
    // The setter's own notice comes after the effect's: the nested assignment told first.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].value<StoreProperty>(), StoreProperty::historyFollowsRenames);
    EXPECT_EQ(spy[1][0].value<StoreProperty>(), StoreProperty::historyAllBranches);

    // The reflog list is filtered on every assignment of its entries, and on a changed search.
    store->assignReflogEntries(
        {bindings::ReflogEntry{.oid = "abc123", .selector = "HEAD@{0}", .action = "commit: one"},
         bindings::ReflogEntry{
             .oid = "def456", .selector = "HEAD@{1}", .action = "checkout: moving"}});
    EXPECT_EQ(store->filteredReflogEntries().size(), 2u);
    // The search ignores case and looks at more than one field: "CHECKOUT" finds def456 through
    // its action, and " ABC" below finds abc123 through its oid once the blank is trimmed.
    store->assignReflogSearch(QStringLiteral("CHECKOUT"));
    ASSERT_EQ(store->filteredReflogEntries().size(), 1u);
    EXPECT_EQ(store->filteredReflogEntries().front().oid, "def456");
    store->assignReflogSearch(QStringLiteral(" ABC"));
    EXPECT_EQ(store->filteredReflogEntries().front().oid, "abc123");
    // Blanks alone count as no search, so both entries return.
    store->assignReflogSearch(QStringLiteral("   "));
    EXPECT_EQ(store->filteredReflogEntries().size(), 2u);
}

TEST(StoreState, TheDiffDocumentDecidesWhetherSingleLinesMayBeWritten) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // Builds a diff with one hunk that begins where the header ends. The headers used here are
    // plain ASCII, so the number of bytes equals the number of UTF-16 units the offset is counted
    // in; for "index 1..2 100644\n" it is 18.
    const auto documentWithHeader = [](const std::string& header) {
        bindings::DiffDocument document{};
        document.text = header + "@@ -1 +1 @@\n-a\n+b\n";
        bindings::DiffHunk hunk{};
        hunk.headerUtf16Offset = header.size();
        document.hunks.push_back(hunk);
        return document;
    };
    struct Case {
        const char* header;
        bool writable;
    };
    // Only a content change of a regular file, mode 100644 or 100755, allows single lines to be
    // written. A new file, a change of mode, a symbolic link (mode 120000 in git) and a rename
    // each rule it out.
    const std::vector<Case> cases = {
        {"diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n", true},
        {"diff --git a/f b/f\nindex 1..2 100755\n", true},
        {"diff --git a/f b/f\nnew file mode 100644\nindex 0..2 100644\n", false},
        {"diff --git a/f b/f\nold mode 100644\nnew mode 100755\nindex 1..2 100755\n", false},
        {"diff --git a/l b/l\nindex 1..2 120000\n", false},
        {"diff --git a/f b/g\nrename from f\nrename to g\nindex 1..2 100644\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // A selection and a block are left over on purpose. Line numbers chosen in the old
        // document mean nothing in the new one, so assigning it must clear both.
        store->assignSelectedDiffLineIndices({1, 2});
        store->assignDiffSelectionBlocked(true);
        const std::uint64_t revision = store->diffSearchRevision();
        store->assignDiffDocument(documentWithHeader(c.header));
        EXPECT_EQ(store->diffSupportsContentLineWrites(), c.writable);
        EXPECT_TRUE(store->selectedDiffLineIndices().empty());
        EXPECT_FALSE(store->diffSelectionBlocked());
        // The revision moves by exactly one for each document, which lets search results be
        // matched to the text they were found in.
        EXPECT_EQ(store->diffSearchRevision(), revision + 1);
    }
    // An empty document has no header that names a regular file, so it does not allow the writes.
    store->assignDiffDocument(emptyDiffDocument());
    EXPECT_FALSE(store->diffSupportsContentLineWrites());
    // The history page's diff has no effect on the working diff's state.
    const std::uint64_t revision = store->diffSearchRevision();
    store->assignHistoryDiffDocument(documentWithHeader("index 1..2 100644\n"));
    EXPECT_EQ(store->diffSearchRevision(), revision);
}

TEST(StoreState, TheHistoryReferenceFilterNamesBranchesAndTags) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // The names overlap on purpose: "main" is a local branch, a remote branch and a tag, and
    // "release" is both a local branch and the full name of the tag shown as v1.
    store->assignLocalBranches({bindings::BranchInfo{.fullName = "refs/heads/main",
                                                     .name = nameBytesOf(QStringLiteral("main")),
                                                     .displayName = "main",
                                                     .isHead = true},
                                bindings::BranchInfo{.fullName = "refs/heads/release",
                                                     .name = nameBytesOf(QStringLiteral("release")),
                                                     .displayName = "release"}});
    store->assignRemoteBranches(
        {bindings::RemoteBranchInfo{.fullName = "refs/remotes/origin/main",
                                    .remote = nameBytesOf(QStringLiteral("origin")),
                                    .remoteDisplayName = "origin",
                                    .name = nameBytesOf(QStringLiteral("main")),
                                    .displayName = "main"}});
    store->assignTags(
        {bindings::TagInfo{
             .fullName = "refs/tags/main", .name = {'m', 'a', 'i', 'n'}, .displayName = "main"},
         bindings::TagInfo{.fullName = "release", .name = {'v', '1'}, .displayName = "v1"}});
    struct Case {
        WorkspaceSection section;
        bool allBranches;
        const char* filter;
        HistoryReferenceSelection expected;
    };
    // Returns an optional so that a row can mix names with empty braces, in the order local
    // branch, remote branch, tag.
    const auto text = [](const char* value) {
        return std::optional<QString>(QString::fromUtf8(value));
    };
    // A bare "main" is trimmed and picks the local branch alone, though a tag shows the same name;
    // the tag needs its full name. "origin/main" gives the full remote reference. "release" fits a
    // branch and a tag and so names both, the tag by its display name. A blank filter falls back
    // to the head branch, and showing all branches or being in another section selects nothing.
    const std::vector<Case> cases = {
        {WorkspaceSection::history, false, " main ", {text("main"), {}, {}}},
        {WorkspaceSection::history, false, "refs/tags/main", {{}, {}, text("main")}},
        {WorkspaceSection::history,
         false,
         "origin/main",
         {{}, text("refs/remotes/origin/main"), {}}},
        {WorkspaceSection::history, false, "release", {text("release"), {}, text("v1")}},
        {WorkspaceSection::history, false, "  ", {text("main"), {}, {}}},
        {WorkspaceSection::history, true, "main", {}},
        {WorkspaceSection::fileStatus, false, "main", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // The cases share one store, so all three inputs are set each time and nothing is carried
        // over from the row before.
        store->assignWorkspaceSection(c.section);
        store->assignHistoryAllBranches(c.allBranches);
        store->assignHistoryRefFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(store->historyReferenceSelection(), c.expected);
    }
}

TEST(StoreState, TheBranchEditorFollowsTheRemoteBranchName) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    store->assignBranchTrackRemote(true);
    // There is no editor request yet, and an empty argument leaves the flag as it was.
    store->updateBranchTrackRemote({});
    EXPECT_TRUE(store->branchTrackRemote());
    BranchEditorRequest request;
    request.remoteBranch =
        bindings::RemoteBranchInfo{.remote = nameBytesOf(QStringLiteral("origin")),
                                   .remoteDisplayName = "origin",
                                   .name = nameBytesOf(QStringLiteral("feature")),
                                   .displayName = "feature"};
    store->assignBranchEditorRequest(request);
    store->assignBranchNameInput(QStringLiteral("feature"));
    const auto rename = [&](const QString& name) { store->assignBranchNameInput(name); };
    // A name other than that of the remote branch switches tracking off, and returning to the
    // remote name switches it on again.
    rename(QStringLiteral("feature-2"));
    EXPECT_FALSE(store->branchTrackRemote());
    rename(QStringLiteral("feature"));
    EXPECT_TRUE(store->branchTrackRemote());
    // Switched off by hand this time. Assigning the same name with blanks around it must not turn
    // tracking back on against the user's choice.
    store->assignBranchTrackRemote(false);
    rename(QStringLiteral(" feature "));
    EXPECT_FALSE(store->branchTrackRemote());
}

TEST(StoreState, ClearingTheSetupSheetCancelsTheCloneBranchListing) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // The generation is raised when a listing is given up, so an answer that still arrives can be
    // recognised as belonging to an older one.
    const auto generation = store->cloneBranchesGeneration();
    store->assignIsLoadingCloneBranches(true);
    // A request for cloning still needs the branch listing, so the loading flag stays.
    store->assignRepositorySetupRequest(
        RepositorySetupRequest{.id = "a", .mode = RepositorySetupMode::clone});
    EXPECT_TRUE(store->isLoadingCloneBranches());
    // A request to initialise has no use for the listing. Changing the mode ends it just as
    // removing the request does below, and each raises the generation by one.
    store->assignRepositorySetupRequest(
        RepositorySetupRequest{.id = "b", .mode = RepositorySetupMode::initialize});
    EXPECT_FALSE(store->isLoadingCloneBranches());
    EXPECT_EQ(store->cloneBranchesGeneration(), generation + 1);
    store->assignIsLoadingCloneBranches(true);
    store->assignRepositorySetupRequest(std::nullopt);
    EXPECT_FALSE(store->isLoadingCloneBranches());
    EXPECT_EQ(store->cloneBranchesGeneration(), generation + 2);
}

TEST(StoreState, ResetsReturnEachFeatureToItsStart) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // The values are moved away from their start first, so that finding the start again afterwards
    // proves the resets did something.
    store->assignWorktreeStartPoint(QStringLiteral("main"));
    store->assignWorktreeBranchMode(WorktreeBranchMode::detached);
    store->assignReflogLimit(500);
    store->assignRemoteUsesFetchURLForPush(false);
    store->assignPatchApplyTarget(bindings::PatchApplyTarget::index);
    store->assignPatchApplyReverse(true);
    store->assignPatchApplyThreeWay(true);
    // Taken before the resets: each of the two counters must move by one, which marks work begun
    // before the reset as outdated.
    const auto worktrees = store->worktreesGeneration();
    const auto patches = store->patchCheckGeneration();
    store->resetWorktreeSubmoduleLfsAndReflogState();
    store->resetRemotes();
    store->dismissPatchApply();
    EXPECT_EQ(store->worktreeStartPoint(), u"HEAD");
    EXPECT_EQ(store->worktreeBranchMode(), WorktreeBranchMode::newBranch);
    EXPECT_EQ(store->reflogLimit(), 100u);
    EXPECT_TRUE(store->remoteUsesFetchURLForPush());
    const bindings::PatchApplyOptions options = store->patchApplyOptions();
    EXPECT_EQ(options.target, bindings::PatchApplyTarget::worktree);
    EXPECT_FALSE(options.reverse);
    EXPECT_FALSE(options.threeWay);
    EXPECT_EQ(store->worktreesGeneration(), worktrees + 1);
    EXPECT_EQ(store->patchCheckGeneration(), patches + 1);

    // One page is put into the cache and the flag for more history is turned off, so both have
    // something to return from. The reset flag is true again, as in a new store, because nothing
    // is known yet about where the history ends.
    store->historyPageCache()->insert({"tip", unfilteredHistoryQuery()}, {});
    store->assignHasMoreHistory(false);
    store->resetHistory();
    EXPECT_EQ(store->historyPageCache()->size(), 0u);
    EXPECT_TRUE(store->hasMoreHistory());
    store->resetWorkingDiff();
    store->resetStashes();
    EXPECT_EQ(store->diffByteLimit(), 10'485'760u);
    EXPECT_EQ(store->stashDiffByteLimit(), 10'485'760u);
}

// Builds a merge with one conflict for each path, in the given order. The conflicts all share one
// display text, so code that told files apart by that text instead of by the path bytes would take
// them for the same file.
bindings::OperationState mergeWith(std::vector<std::string> paths) {
    bindings::OperationState state{};
    state.kind = bindings::OperationKind::merge;
    for (const std::string& path : paths) {
        bindings::ConflictFile file{};
        file.path.assign(path.begin(), path.end());
        file.displayPath = "same display";
        state.conflicts.push_back(file);
    }
    return state;
}

TEST(StoreState, TheOperationStateKeepsTheConflictEditorOnlyWhileItsFileIsConflicted) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    QSignalSpy spy(store.get(), &RepositoryStore::changed);
    // Counts the notices for the operation state alone, since the spy also records those of other
    // properties.
    const auto notices = [&] {
        return std::count_if(spy.begin(), spy.end(), [](const QList<QVariant>& arguments) {
            return arguments[0].value<StoreProperty>() == StoreProperty::operationState;
        });
    };
    const bindings::OperationState merge = mergeWith({"a", "b"});
    store->syncOperationState(merge);
    // A state equal to the one held is not announced again. This differs from the plain setters,
    // which run their effects on every assignment.
    store->syncOperationState(merge);
    EXPECT_EQ(notices(), 1);

    // The editor is opened on the second conflict, path "b".
    const ConflictEditorRequest request{
        .id = "r", .operationKind = bindings::OperationKind::merge, .conflict = merge.conflicts[1]};
    store->assignConflictEditorRequest(request);
    // One step back from "b" is "a". One step forward passes the end of the list and gives
    // nothing; the list does not wrap round.
    EXPECT_EQ(store->conflictAtOffsetFromEditor(-1)->path, merge.conflicts[0].path);
    EXPECT_FALSE(store->conflictAtOffsetFromEditor(1).has_value());
    // "a" is resolved but "b" is still in conflict, so the editor stays although the list has
    // changed under it.
    store->syncOperationState(mergeWith({"b"}));
    EXPECT_TRUE(store->conflictEditorRequest().has_value());
    // The same display text over other bytes is another file.
    store->syncOperationState(mergeWith({"c"}));
    EXPECT_FALSE(store->conflictEditorRequest().has_value());

    store->assignConflictEditorRequest(request);
    // The path is still in conflict but the operation is now a rebase. The request was made for a
    // merge, so the editor has to close.
    bindings::OperationState rebase = mergeWith({"b"});
    rebase.kind = bindings::OperationKind::rebase;
    store->syncOperationState(rebase);
    EXPECT_FALSE(store->conflictEditorRequest().has_value());

    // While a result is saved the editor stays, but the finished operation leaves its page.
    store->assignConflictEditorRequest(request);
    store->assignIsSavingConflictResult(true);
    store->assignWorkspaceSection(WorkspaceSection::conflicts);
    // No operation is left. The saving flag protects the editor only, so the section still moves
    // from the conflicts page to the file status.
    store->syncOperationState(std::nullopt);
    EXPECT_TRUE(store->conflictEditorRequest().has_value());
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::fileStatus);
}

TEST(StoreState, SummaryPatchNameAndHomeFolderTexts) {
    bindings::StatusSnapshot snapshot{};
    EXPECT_EQ(RepositoryStore::snapshotSummaryText(snapshot), u"Working tree clean");
    // One file with changes on both sides counts once in each number, so a single file gives "1
    // unstaged, 1 staged".
    bindings::FileChange both{};
    both.isStaged = true;
    both.isUnstaged = true;
    snapshot.files = {both};
    EXPECT_EQ(RepositoryStore::snapshotSummaryText(snapshot), u"1 unstaged, 1 staged");
    // The notice about the monitor takes the place of the counts, although the snapshot still
    // holds its file.
    snapshot.isFsmonitorDegraded = true;
    EXPECT_EQ(RepositoryStore::snapshotSummaryText(snapshot),
              u"FSMonitor unavailable; using a full status scan");

    // Only the last part of the path is used, and its own extension stays in front of the added
    // one. An empty path falls back to "changes", and a slash at the end is ignored.
    EXPECT_EQ(RepositoryStore::suggestedPatchFileName(QStringLiteral("a/b/notes.txt")),
              u"notes.txt.patch");
    EXPECT_EQ(RepositoryStore::suggestedPatchFileName(QString()), u"changes.patch");
    EXPECT_EQ(RepositoryStore::suggestedPatchFileName(QStringLiteral("dir/")), u"dir.patch");
    // The name is cut to 100 characters before the suffix is added, so 150 letters become 100 and
    // ".patch".
    EXPECT_EQ(RepositoryStore::suggestedPatchFileName(QString(150, u'x')),
              QString(100, u'x') + QStringLiteral(".patch"));
    // Each of these is one visible character made of five UTF-16 units: two for the woman, one
    // joiner and two for the laptop. A limit counted in units would keep 20 of them, and other
    // limits could cut one in half.
    QString emoji;
    for (int index = 0; index < 120; ++index) {
        emoji += QStringLiteral("👩‍💻");
    }
    const QString cut = RepositoryStore::suggestedPatchFileName(emoji);
    // Taking off the six units of ".patch" must leave 100 whole characters, which is 500 of the
    // 600 units.
    EXPECT_EQ(cut.chopped(6), emoji.left(100 * QStringLiteral("👩‍💻").size()));

    const QByteArray realHome = qgetenv("HOME");
    // The folder does not exist, so the answers below come from comparing paths and not from
    // finding anything on disk.
    qputenv("HOME", "/nonexistent-home/user");
    // QDir reads the variable afresh, so this already is the new home.
    const QString home = QDir::homePath();
    EXPECT_TRUE(RepositoryStore::isInsideHomeOrTemporaryDirectory(home));
    EXPECT_TRUE(
        RepositoryStore::isInsideHomeOrTemporaryDirectory(home + QStringLiteral("/projects/x")));
    // The text begins with the home path, but it names a neighbouring folder. The comparison has
    // to end at a path separator and not at a common prefix.
    EXPECT_FALSE(
        RepositoryStore::isInsideHomeOrTemporaryDirectory(home + QStringLiteral("-backup")));
    EXPECT_TRUE(
        RepositoryStore::isInsideHomeOrTemporaryDirectory(QDir::tempPath() + QStringLiteral("/x")));
    EXPECT_FALSE(RepositoryStore::isInsideHomeOrTemporaryDirectory(QStringLiteral("/usr/share")));
    // Put back for the tests that follow in the same process.
    qputenv("HOME", realHome);
}

// A refused SSH key read gets the sandbox advice only inside a sandbox; elsewhere the user reads
// git's own words.
TEST(StoreState, TheSSHAdviceReplacesGitsWordsOnlyInASandbox) {
    const auto failure = std::make_exception_ptr(
        bindings::GitError{.code = bindings::GitErrorCode::commandFailed,
                           .message = "git@host: Permission denied (publickey)."});
    // Makes sure the message is recognised as an SSH failure at all. If it were not, the first
    // check below would pass for the wrong reason.
    ASSERT_TRUE(isSSHAccessError(QStringLiteral("git@host: Permission denied (publickey).")));
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(userFacingErrorText(failure).startsWith(u"Sandbox blocked"));
    ::setenv("APP_SANDBOX_CONTAINER_ID", "test", 1);
    EXPECT_TRUE(userFacingErrorText(failure).startsWith(u"Sandbox blocked"));
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
}

TEST(StoreState, MemoryPressureEmptiesTheCachesAndLeavesTheStoreAlone) {
    // The texts have the form of Linux's pressure report for memory. All zeros give no level, an
    // avg10 of 25 on the "some" line with 1 on the "full" line is a warning, and 80 with 40 is
    // critical. The exact limits between the levels are not pinned here.
    EXPECT_EQ(MemoryPressureMonitor::levelOf("some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                                             "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"),
              std::nullopt);
    EXPECT_EQ(MemoryPressureMonitor::levelOf("some avg10=25.00 avg60=3.00 avg300=1.00 total=9\n"
                                             "full avg10=1.00 avg60=0.00 avg300=0.00 total=1\n"),
              MemoryPressureMonitor::Level::warning);
    EXPECT_EQ(MemoryPressureMonitor::levelOf("some avg10=80.00 avg60=3.00 avg300=1.00 total=9\n"
                                             "full avg10=40.00 avg60=0.00 avg300=0.00 total=1\n"),
              MemoryPressureMonitor::Level::critical);

    StoreFixture fixture;
    // An ordinary file takes the place of the system's report, so the test can raise the pressure
    // itself. It begins quiet, which keeps the caches alone while they are filled.
    const std::filesystem::path source = fixture.folder.path() / "pressure";
    test::write_file(source, "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    StoreEnvironment environment = fixture.environment();
    environment.memoryPressureSource = testing::pathOf(source);
    // The file is read at this interval, and a short one keeps the waits below brief.
    environment.memoryPressureInterval = std::chrono::milliseconds(5);
    // Two stores share one environment, to show that the pressure reaches each of them and not
    // just the first.
    RepositoryStore store({}, environment);
    RepositoryStore other({}, environment);
    for (RepositoryStore* each : {&store, &other}) {
        each->historyPageCache()->insert({"tip", unfilteredHistoryQuery()}, {});
        each->gitClient().cache().insert("detail", bindings::CommitDetail{}, 64);
        // The caches must hold something before the pressure rises, or finding them empty later
        // would prove nothing.
        ASSERT_EQ(each->gitClient().cache().usage().entryCount, 1);
    }
    ASSERT_NE(store.historyPageCache(), other.historyPageCache());
    // Commits already on show are state and not cache, so they have to survive.
    store.assignHistoryCommits({bindings::CommitSummary{}});
    // The rise is written with the "some" line alone; the "full" line is not needed for the store
    // to react.
    test::write_file(source, "some avg10=50.00 avg60=0.00 avg300=0.00 total=0\n");
    EXPECT_TRUE(test::waitFor([&] {
        return store.historyPageCache()->size() == 0 && other.historyPageCache()->size() == 0;
    }));
    // The client's result cache of each store is emptied too.
    EXPECT_TRUE(test::waitFor([&] {
        return store.gitClient().cache().usage().entryCount == 0 &&
               other.gitClient().cache().usage().entryCount == 0;
    }));
    EXPECT_EQ(store.historyCommits().size(), 1u);
}

}  // namespace
}  // namespace corvane::store
