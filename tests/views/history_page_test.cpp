#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "core/scoped_variable.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "shell/workspace_panes.h"
#include "store/history_testing.h"
#include "store/repository_path.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/history/commit_detail_view.h"
#include "views/history/commit_file_diff_view.h"
#include "views/history/commit_message_view.h"
#include "views/history/history_graph_colors.h"
#include "views/history/history_placeholder.h"
#include "views/history/history_table_view.h"
#include "views/history/history_view.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/native_list_table_view.h"
#include "views/previews/file_preview_pane.h"
#include "windows/repository_window.h"
#include "windows/repository_window_id.h"
#include "windows/split_view_autosave.h"

namespace corvane::views {
namespace {

using bindings::CommitSummary;
using store::HistoryCommitAction;
using store::testing::ImportedCommit;
using store::testing::lines;
using text::LocalizedText;

std::vector<std::string> nulSeparated(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        std::string item = text.substr(start, stop - start);
        while (!item.empty() && item.front() == '\n') {
            item.erase(item.begin());
        }
        if (!item.empty()) {
            items.push_back(item);
        }
        start = stop + 1;
    }
    return items;
}

std::vector<std::string> oidsOf(const store::HistoryCommitList& commits) {
    return store::testing::oidsOf(commits);
}

// A history with a branch merged every few commits, an octopus merge, tags and six references
// on the newest commit: more than five pages of rows and several lanes.
std::vector<ImportedCommit> branchyHistory(int count) {
    std::vector<ImportedCommit> commits;
    int mainTip = 0;
    auto add = [&](ImportedCommit commit) {
        commit.time = 1700000000 + static_cast<std::int64_t>(commits.size()) * 60;
        commit.content = commit.subject + "\n";
        commit.path = commit.branch == "main" ? "main.txt" : commit.branch + ".txt";
        commits.push_back(std::move(commit));
        return static_cast<int>(commits.size());
    };
    for (int index = 0; static_cast<int>(commits.size()) < count; ++index) {
        ImportedCommit commit;
        commit.subject = "main " + std::to_string(index);
        if (mainTip > 0) {
            commit.parents = {mainTip};
        }
        mainTip = add(commit);
        if (index % 7 == 3) {
            const std::string side = "side" + std::to_string(index);
            const int fork = mainTip;
            ImportedCommit first{side, "Bo", "bo@example.com", 0, side + " a", "", "", {fork}};
            const int a = add(first);
            ImportedCommit second{side, "Bo", "bo@example.com", 0, side + " b", "", "", {a}};
            const int b = add(second);
            ImportedCommit onMain;
            onMain.subject = "main " + std::to_string(index) + " beside";
            onMain.parents = {mainTip};
            mainTip = add(onMain);
            ImportedCommit merge;
            merge.subject = "Merge " + side;
            merge.parents = {mainTip, b};
            mainTip = add(merge);
        }
        if (index == 20) {
            std::vector<int> tips;
            for (const char* name : {"octo1", "octo2", "octo3"}) {
                ImportedCommit leg{name, "Cy", "cy@example.com", 0, std::string(name) + " leg",
                                   "",   "",   {mainTip}};
                tips.push_back(add(leg));
            }
            ImportedCommit octopus;
            octopus.subject = "Octopus merge";
            octopus.parents = {mainTip, tips[0], tips[1], tips[2]};
            mainTip = add(octopus);
        }
    }
    return commits;
}

class HistoryPageWindow : public ::testing::Test {
  protected:
    test::TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    void open(std::optional<std::filesystem::path> path = std::nullopt,
              client::GitClient::Options options = {}) {
        window = std::make_unique<windows::RepositoryWindow>(
            options, QString::fromStdString(path.value_or(repo.path()).string()));
        window->resize(1500, 950);
        window->show();
        ASSERT_TRUE(test::waitFor([&] {
            const auto& s = window->store();
            return s.snapshot() != nullptr && !s.isOpening() && !s.isRefreshInFlight();
        }));
    }
    store::RepositoryStore& store() { return window->store(); }

    // Opens the History section from the window's menu and waits for its first page.
    HistoryView& showHistory() {
        QAction* action = window->menus().action(shell::RepositoryMenus::Command::showHistory);
        EXPECT_TRUE(test::waitFor([&] { return action->isEnabled(); }));
        action->trigger();
        EXPECT_TRUE(test::waitFor([&] { return page() != nullptr; }));
        EXPECT_TRUE(settled());
        return *page();
    }
    HistoryView* page() {
        for (HistoryView* view : window->findChildren<HistoryView*>()) {
            if (view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    }
    bool settled() {
        return test::waitFor([&] {
            return !store().historyCommits().empty() && !store().isLoadingHistory() &&
                   !store().isRefreshInFlight();
        });
    }
    // Scrolls the table to its end until `rows` are loaded, as a user scrolls for more.
    bool scrollUntil(HistoryTableView& table, std::size_t rows) {
        return test::waitFor([&] {
            if (!store().isLoadingHistory() && store().historyCommits().size() < rows) {
                table.scrollToBottom();
            }
            return store().historyCommits().size() >= rows && !store().isLoadingHistory() &&
                   table.model()->rowCount() == static_cast<int>(store().historyCommits().size());
        });
    }
    void clickRow(HistoryTableView& table, int row, int column = 2) {
        const QModelIndex index = table.model()->index(row, column);
        table.scrollTo(index);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(index).center());
    }
    bool detailLoaded(const std::string& oid) {
        return test::waitFor([&] {
            return store().commitDetail() && store().commitDetail()->oid == oid &&
                   !store().isLoadingCommitDetail();
        });
    }
    // Chooses the commit in the table and the file in its changed files, as the user does.
    void chooseFile(HistoryView& view, const std::string& oid, const std::string& path) {
        clickRow(*view.table(), view.table()->historyModel().rowOf(oid));
        ASSERT_TRUE(detailLoaded(oid));
        const auto& files = store().commitDetail()->files;
        const auto found = std::find_if(files.begin(), files.end(),
                                        [&](const auto& file) { return file.displayPath == path; });
        ASSERT_NE(found, files.end());
        QTableView& list = *view.detail()->filesList()->table();
        const QModelIndex index = list.model()->index(static_cast<int>(found - files.begin()), 0);
        list.scrollTo(index);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
        ASSERT_TRUE(test::waitFor([&] {
            return store().selectedCommitFile() &&
                   store().selectedCommitFile()->displayPath == path;
        }));
    }
    std::vector<std::string> gitLog(const std::vector<std::string>& selection) {
        std::vector<std::string> arguments = {"log", "-z", "--topo-order", "--format=%H"};
        arguments.insert(arguments.end(), selection.begin(), selection.end());
        return nulSeparated(repo.git(arguments));
    }
};

// Follows every lane that leaves a row's node down to the node it ends at.
std::set<std::string> reachedParents(const store::HistoryCommitList& rows, std::size_t row) {
    std::set<std::string> reached;
    for (const bindings::HistoryGraphEdge& edge : rows[row].graphEdges) {
        if (edge.topLane || !edge.bottomLane) {
            continue;
        }
        std::uint32_t lane = *edge.bottomLane;
        for (std::size_t next = row + 1; next < rows.size(); ++next) {
            const auto& edges = rows[next].graphEdges;
            const auto found = std::find_if(edges.begin(), edges.end(), [&](const auto& candidate) {
                return candidate.topLane == lane;
            });
            if (found == edges.end()) {
                break;
            }
            if (!found->bottomLane) {
                reached.insert(rows[next].oid);
                break;
            }
            lane = *found->bottomLane;
        }
    }
    return reached;
}

void expectLanesConnect(const store::HistoryCommitList& rows) {
    std::set<std::string> loaded;
    for (const CommitSummary& commit : rows) {
        loaded.insert(commit.oid);
    }
    for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
        SCOPED_TRACE(row);
        std::set<std::uint32_t> bottoms;
        std::set<std::uint32_t> tops;
        for (const auto& edge : rows[row].graphEdges) {
            if (edge.bottomLane) {
                bottoms.insert(*edge.bottomLane);
            }
        }
        for (const auto& edge : rows[row + 1].graphEdges) {
            if (edge.topLane) {
                tops.insert(*edge.topLane);
            }
        }
        EXPECT_EQ(bottoms, tops);
        std::set<std::string> parents;
        for (const std::string& parent : rows[row].parents) {
            if (loaded.count(parent)) {
                parents.insert(parent);
            }
        }
        EXPECT_EQ(reachedParents(rows, row), parents);
    }
}

// The page's rows after the first page and four more scrolled in are git's own, with lanes that
// join row to row and reach every parent; "All Branches" gives git's rows of every branch; the
// newest row's badges are git's decorations with the reference prefixes taken off.
TEST_F(HistoryPageWindow, RowsGraphAndBadgesEqualGit) {
    store::testing::importHistory(repo, branchyHistory(560));
    for (const char* tag : {"v1", "v2"}) {
        repo.git({"tag", tag});
    }
    repo.git({"tag", "-a", "-m", "old", "v0", "HEAD~40"});
    repo.git({"branch", "feature"});
    repo.git({"branch", "other"});
    repo.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    // Branch tips that no listed commit names as a parent, well below the first row under "All
    // Branches": a line that opens there must leave the open lanes where they are.
    std::vector<std::string> stale;
    for (const char* base : {"HEAD~120", "HEAD~300"}) {
        const test::ScopedVariable committed("GIT_COMMITTER_DATE", "1700000100 +0000");
        const test::ScopedVariable authored("GIT_AUTHOR_DATE", "1700000100 +0000");
        const std::string tree = repo.rev_parse(std::string(base) + "^{tree}");
        std::string oid = repo.git({"commit-tree", "-p", base, "-m", "stale work", tree});
        oid.pop_back();
        repo.git({"update-ref", "refs/heads/stale-" + std::to_string(stale.size()), oid});
        stale.push_back(oid);
    }
    open();
    HistoryView& view = showHistory();
    HistoryTableView& table = *view.table();
    ASSERT_EQ(store().historyCommits().size(), 100u);
    EXPECT_EQ(view.content()->currentWidget(), view.splitState());
    ASSERT_TRUE(scrollUntil(table, 500));
    EXPECT_EQ(oidsOf(store().historyCommits()), gitLog({"-n", "500", "HEAD"}));
    EXPECT_EQ(table.model()->rowCount(), 500);
    // The pages appended to the rows are the store's records, lanes counted over all of them.
    EXPECT_TRUE(std::ranges::equal(table.historyModel().commits(), store().historyCommits()));
    std::uint32_t lanes = 0;
    for (const CommitSummary& commit : store().historyCommits()) {
        lanes = std::max(lanes, commit.graphLaneCount);
    }
    EXPECT_EQ(table.historyModel().laneCount(), lanes);
    EXPECT_EQ(view.countLabel()->text(), u"500"_qs);
    expectLanesConnect(store().historyCommits());
    EXPECT_GE(table.historyModel().laneCount(), 2u);

    // The newest row: six references, four badges and "+2"; all six in its tooltip.
    const CommitSummary& head = store().historyCommits().front();
    std::vector<std::string> decorations;
    const std::string printed = repo.git({"log", "-1", "--decorate=full", "--format=%D"});
    for (const QString& part :
         QString::fromStdString(printed).trimmed().split(u", "_qs, Qt::SkipEmptyParts)) {
        decorations.push_back(part.toStdString());
    }
    ASSERT_EQ(decorations.size(), 6u);
    std::multiset<std::string> expected(decorations.begin(), decorations.end());
    EXPECT_EQ(std::multiset<std::string>(head.decorations.begin(), head.decorations.end()),
              expected);
    const std::vector<DecorationBadge> badges = shownDecorationBadges(head.decorations);
    ASSERT_EQ(badges.size(), 5u);
    EXPECT_EQ(badges.back().text, u"+2"_qs);
    std::set<QString> texts;
    for (const std::string& decoration : decorations) {
        QString text = QString::fromStdString(decoration);
        text.replace(u"HEAD -> "_qs, QString()).replace(u"refs/heads/"_qs, QString());
        text.replace(u"refs/remotes/"_qs, QString()).replace(u"tag: refs/tags/"_qs, u"tag: "_qs);
        texts.insert(text);
    }
    EXPECT_TRUE(texts.count(u"main"_qs) && texts.count(u"tag: v1"_qs) &&
                texts.count(u"origin/main"_qs));
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_TRUE(texts.count(badges[index].text)) << badges[index].text.toStdString();
    }
    const QString tooltip = table.model()->index(0, 1).data(Qt::ToolTipRole).toString();
    for (const QString& text : texts) {
        EXPECT_TRUE(tooltip.contains(text)) << text.toStdString();
    }
    EXPECT_EQ(table.model()->index(0, 2).data().toString(), QString::fromStdString(head.shortOid));
    // The newest rows, with the six references of the first.
    table.scrollToTop();
    test::saveScreenshot(*window, "history_page");

    // Every branch, once the pause after the click is over.
    QTest::mouseClick(view.allBranchesBox(), Qt::LeftButton);
    EXPECT_TRUE(store().historyAllBranches());
    ASSERT_TRUE(test::waitFor([&] {
        return store().activeHistoryQuery().allBranches && !store().isLoadingHistory() &&
               !store().historyCommits().empty();
    }));
    ASSERT_TRUE(scrollUntil(table, 500));
    EXPECT_EQ(oidsOf(store().historyCommits()), gitLog({"-n", "500", "--all"}));
    for (const std::string& tip : stale) {
        const std::vector<std::string> rows = oidsOf(store().historyCommits());
        const auto row = std::ranges::find(rows, tip);
        ASSERT_NE(row, rows.end());
        EXPECT_GT(row - rows.begin(), 0);
    }
    expectLanesConnect(store().historyCommits());
    EXPECT_FALSE(view.referenceField()->isEnabled());
    EXPECT_TRUE(view.clearFiltersButton()->isEnabled());
}

// Left collapses the selected merge and Right expands it again, and so does its disclosure; under
// a text filter the keys change nothing and the disclosure says why.
TEST_F(HistoryPageWindow, MergesCollapseByKeyAndByTheirDisclosure) {
    store::testing::importHistory(repo, branchyHistory(40));
    // A branch at the merged side would keep it from collapsing.
    repo.git({"branch", "-D", "side10"});
    open();
    HistoryView& view = showHistory();
    HistoryTableView& table = *view.table();
    const auto rowNamed = [&](const std::string& subject) {
        const store::HistoryCommitList& rows = table.historyModel().commits();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const CommitSummary& row) {
            return row.subject == subject;
        });
        return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    };
    const auto shown = [&](bindings::HistoryCollapseState state) {
        return test::waitFor([&] {
            const int row = rowNamed("Merge side10");
            return !store().isLoadingHistory() && row >= 0 &&
                   table.historyModel().commits()[static_cast<std::size_t>(row)].collapseState ==
                       state &&
                   table.historyModel().commits().size() == store().historyCommits().size();
        });
    };
    const std::vector<std::string> all = gitLog({"HEAD"});
    ASSERT_GE(rowNamed("Merge side10"), 0);
    const std::string merge =
        table.historyModel().commits()[static_cast<std::size_t>(rowNamed("Merge side10"))].oid;
    clickRow(table, rowNamed("Merge side10"));
    ASSERT_EQ(store().selectedCommitOID(), QString::fromStdString(merge));

    QTest::keyClick(&table, Qt::Key_Left);
    ASSERT_TRUE(shown(bindings::HistoryCollapseState::collapsed));
    EXPECT_EQ(store().collapsedHistoryMergeOIDs(), QStringList{QString::fromStdString(merge)});
    EXPECT_EQ(rowNamed("side10 a"), -1);
    EXPECT_EQ(rowNamed("side10 b"), -1);
    EXPECT_EQ(oidsOf(store().historyCommits()).size(), all.size() - 2);
    const int row = rowNamed("Merge side10");
    EXPECT_EQ(table.historyModel().commits()[static_cast<std::size_t>(row)].hiddenCommitCount, 2u);
    EXPECT_EQ(table.model()->index(row, 0).data(Qt::ToolTipRole).toString(),
              LocalizedText::historyExpandMerge(2));
    EXPECT_EQ(store().selectedCommitOID(), QString::fromStdString(merge));
    test::saveScreenshot(*window, "history_collapsed_merge");

    QTest::keyClick(&table, Qt::Key_Right);
    ASSERT_TRUE(shown(bindings::HistoryCollapseState::expanded));
    EXPECT_EQ(oidsOf(store().historyCommits()), all);

    // The disclosure in the graph cell does the same.
    const auto clickDisclosure = [&] {
        const QModelIndex index = table.model()->index(rowNamed("Merge side10"), 0);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                          HistoryTableDelegate::disclosureRect(table.visualRect(index)).center());
    };
    clickDisclosure();
    ASSERT_TRUE(shown(bindings::HistoryCollapseState::collapsed));
    clickDisclosure();
    ASSERT_TRUE(shown(bindings::HistoryCollapseState::expanded));
    EXPECT_EQ(oidsOf(store().historyCommits()), all);

    // Under a text filter a merge cannot collapse.
    view.searchField()->setFocus();
    QTest::keyClicks(view.searchField(), "Merge side");
    ASSERT_TRUE(test::waitFor([&] {
        return store().activeHistoryQuery().text == "Merge side" && !store().isLoadingHistory() &&
               rowNamed("Merge side10") >= 0;
    }));
    clickRow(table, rowNamed("Merge side10"));
    EXPECT_EQ(table.model()->index(rowNamed("Merge side10"), 0).data(Qt::ToolTipRole).toString(),
              LocalizedText::historyCollapseFilterUnavailable());
    QTest::keyClick(&table, Qt::Key_Left);
    clickDisclosure();
    QCoreApplication::processEvents();
    EXPECT_FALSE(store().isLoadingHistory());
    EXPECT_TRUE(store().collapsedHistoryMergeOIDs().isEmpty());
}

// A branch chosen in the sidebar shows in the field in its visible form, where a mark that would
// hide part of the name is escaped. The user edits that text and types it back as it was: the
// history is still the branch's, not that of a reference git does not know, the sidebar still
// marks the branch, and making another branch beside it does not take the filter for one of a
// branch that is gone.
TEST_F(HistoryPageWindow, AReferenceEditedBackToItsVisibleFormIsTheListedBranch) {
    repo.commit_file("a.txt", "a\n", "base");
    const std::string name = "release\u200E1";
    repo.git({"checkout", "--quiet", "-b", name});
    const std::string own = repo.commit_file("b.txt", "b\n", "on the branch");
    repo.git({"checkout", "--quiet", "-"});
    open();
    HistoryView& view = showHistory();
    std::optional<bindings::BranchInfo> branch;
    ASSERT_TRUE(test::waitFor([&] {
        for (const bindings::BranchInfo& listed : store().localBranches()) {
            if (listed.displayName == name) {
                branch = listed;
            }
        }
        return branch.has_value();
    }));
    const auto showsTheBranch = [&] {
        return test::waitFor([&] {
            return store().activeHistoryQuery() == store().currentHistoryQuery() &&
                   !store().isLoadingHistory() && !store().historyCommits().empty() &&
                   store().historyCommits().front().oid == own;
        });
    };
    store().showReferenceHistory(QString::fromStdString(branch->fullName),
                                 QString::fromStdString(branch->oid));
    ASSERT_TRUE(showsTheBranch());
    QLineEdit& field = *view.referenceField();
    EXPECT_EQ(field.text(), u"refs/heads/release\\u200E1"_qs);

    field.setFocus();
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClick(&field, Qt::Key_X);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), u"refs/heads/release\\u200E1"_qs);
    EXPECT_TRUE(showsTheBranch()) << ::testing::PrintToString(oidsOf(store().historyCommits()));
    EXPECT_EQ(store().historyReferenceSelection().localBranchName, QString::fromStdString(name));

    store().presentCreateBranch(std::nullopt);
    store().assignBranchNameInput(QStringLiteral("other"));
    store().assignBranchCheckoutAfterCreate(false);
    store().submitBranchEditor();
    ASSERT_TRUE(test::waitFor([&] {
        return !store().isMutating() && !repo.git({"branch", "--list", "other"}).empty();
    }));
    EXPECT_EQ(field.text(), u"refs/heads/release\\u200E1"_qs);
    EXPECT_TRUE(showsTheBranch()) << ::testing::PrintToString(oidsOf(store().historyCommits()));
}

// A small history with files in folders, two authors and dates a day apart.
std::vector<ImportedCommit> filterHistory() {
    std::vector<ImportedCommit> commits;
    const char* paths[] = {"src/app.cpp", "docs/guide.md",      "src/ui/view.swift",
                           "README",      "tests/app_test.cpp", "src/app.cpp"};
    for (int index = 0; index < 24; ++index) {
        ImportedCommit commit;
        commit.author = index % 3 == 0 ? "Zed Quill" : "Ann";
        commit.email = index % 3 == 0 ? "zed@example.com" : "ann@example.com";
        commit.time = 1700000000 + static_cast<std::int64_t>(index) * 86400;
        commit.subject = (index % 4 == 0 ? "fix parser " : "work ") + std::to_string(index);
        commit.path = paths[index % 6];
        commit.content = std::to_string(index) + "\n";
        if (index > 0) {
            commit.parents = {index};
        }
        commits.push_back(commit);
    }
    return commits;
}

// Each filter typed or chosen on the page gives git's own rows for the same selection; three
// characters typed quickly reload once, after the pause.
TEST_F(HistoryPageWindow, FiltersGiveGitsRowsAfterOnePause) {
    store::testing::importHistory(repo, filterHistory());
    open();
    HistoryView& view = showHistory();
    // A history of one page: no footer asking for more.
    ASSERT_TRUE(test::waitFor([&] { return !store().hasMoreHistory(); }));
    EXPECT_FALSE(view.pagingFooter()->isVisible());

    const std::uint64_t before = store::testing::lastCommandId(store());
    // The session logs a run of git when it ends, so the first page's run may be logged after
    // this point: the runs that count are the history's listings that started with the typing.
    // Other reads of the open, such as the last commit's message, may start as late under load.
    // One pause gives one run, after the last key.
    const auto typingStarted = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
    view.searchField()->setFocus();
    QTest::keyClicks(view.searchField(), "fix");
    EXPECT_EQ(store().historySearchText(), u"fix"_qs);
    const auto logsSinceTyping = [&] {
        std::vector<std::string> logs;
        for (const auto& entry : store::testing::commandLogSince(store(), before)) {
            if (entry.startedAtMilliseconds >= typingStarted &&
                entry.displayCommand.find(" log -z --topo-order ") != std::string::npos) {
                logs.push_back(entry.displayCommand);
            }
        }
        return logs;
    };
    ASSERT_TRUE(test::waitFor([&] {
        return store().activeHistoryQuery().text == "fix" && !store().isLoadingHistory() &&
               !logsSinceTyping().empty();
    }));
    EXPECT_EQ(logsSinceTyping().size(), 1u) << ::testing::PrintToString(logsSinceTyping());
    EXPECT_EQ(oidsOf(store().historyCommits()),
              gitLog({"-i", "--fixed-strings", "--grep=fix", "HEAD"}));
    test::saveScreenshot(*window, "history_filters");
    QTest::mouseClick(view.clearFiltersButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return store().activeHistoryQuery().text.empty() && !store().isLoadingHistory() &&
               store().historyCommits().size() == 24;
    }));

    struct Case {
        const char* name;
        std::function<void()> choose;
        std::vector<std::string> git;
    };
    const std::vector<Case> cases = {
        {"exact path",
         [&] { QTest::keyClicks(view.pathField(), "src/app.cpp"); },
         {"HEAD", "--", "src/app.cpp"}},
        {"folder", [&] { QTest::keyClicks(view.pathField(), "src"); }, {"HEAD", "--", "src"}},
        {"glob",
         [&] {
             view.pathMatchAction(bindings::HistoryPathMatch::glob)->trigger();
             QTest::keyClicks(view.pathField(), "**/*.swift");
         },
         {"HEAD", "--", ":(glob)**/*.swift"}},
        {"author",
         [&] {
             QTest::mouseClick(view.searchFieldButton(bindings::HistorySearchField::author),
                               Qt::LeftButton);
             QTest::keyClicks(view.searchField(), "zed@");
         },
         {"-i", "--fixed-strings", "--author=zed@", "HEAD"}},
        {"message",
         [&] {
             QTest::mouseClick(view.searchFieldButton(bindings::HistorySearchField::message),
                               Qt::LeftButton);
             QTest::keyClicks(view.searchField(), "parser 1");
         },
         {"-i", "--fixed-strings", "--grep=parser 1", "HEAD"}},
        {"dates",
         [&] {
             QTest::mouseClick(view.sinceBox(), Qt::LeftButton);
             view.sinceDate()->setDate(
                 QDateTime::fromSecsSinceEpoch(1700000000 + 5 * 86400).date());
             QTest::mouseClick(view.untilBox(), Qt::LeftButton);
             view.untilDate()->setDate(
                 QDateTime::fromSecsSinceEpoch(1700000000 + 9 * 86400).date());
         },
         {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.choose();
        ASSERT_TRUE(test::waitFor([&] {
            return store().activeHistoryQuery() == store().currentHistoryQuery() &&
                   !store().isLoadingHistory();
        }));
        std::vector<std::string> selection = row.git;
        if (selection.empty()) {
            const QDate since = QDateTime::fromSecsSinceEpoch(1700000000 + 5 * 86400).date();
            const QDate until = QDateTime::fromSecsSinceEpoch(1700000000 + 9 * 86400).date();
            selection = {
                "--since=@" + std::to_string(since.startOfDay().toSecsSinceEpoch()),
                "--until=@" + std::to_string(until.addDays(1).startOfDay().toSecsSinceEpoch() - 1),
                "HEAD"};
        }
        EXPECT_EQ(oidsOf(store().historyCommits()), gitLog(selection));
        EXPECT_FALSE(oidsOf(store().historyCommits()).empty());
        // Merges cannot collapse under a text, path or date filter.
        EXPECT_FALSE(view.table()->historyModel().isCollapseEnabled());
        QTest::mouseClick(view.clearFiltersButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] {
            return !store().hasActiveHistoryFilters() &&
                   store().activeHistoryQuery() == store().currentHistoryQuery() &&
                   !store().isLoadingHistory() && store().historyCommits().size() == 24;
        }));
        EXPECT_TRUE(view.pathField()->text().isEmpty());
    }
}

std::string minimalPdf() {
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
           "trailer<</Root 1 0 R>>\n%%EOF\n";
}

std::string pngBytes(QColor color) {
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The numstat rows git shows for a commit: (added, deleted, path), "-" for binary counts.
std::vector<std::tuple<std::string, std::string, std::string>> gitNumstat(
    const test::TempRepo& repo, const std::string& oid, bool merge) {
    std::vector<std::string> arguments = {"show", "--numstat", "--format=", "--no-renames"};
    if (merge) {
        arguments.insert(arguments.end(), {"-m", "--first-parent"});
    }
    arguments.push_back(oid);
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (const std::string& line : lines(repo.git(arguments))) {
        if (line.empty()) {
            continue;
        }
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        rows.emplace_back(line.substr(0, first), line.substr(first + 1, second - first - 1),
                          line.substr(second + 1));
    }
    return rows;
}

// A repository with a submodule, a symlink, an image, a PDF, a merge, an octopus merge, a tag and
// a commit whose message has a body.
class CommitDetailWindow : public HistoryPageWindow {
  protected:
    test::TempRepo module;
    std::string root;
    std::string assets;
    std::string topic;
    std::string merge;
    std::string octopus;
    std::string message;

    void build() {
        module.commit_file("lib.txt", "library\n", "module start");
        repo.write("a.txt", "alpha\nbeta\ngamma\n");
        repo.write("b.txt", "one\ntwo\n");
        root = repo.commit_all("first");
        std::filesystem::create_symlink("a.txt", repo / "link");
        repo.write("image.png", pngBytes(Qt::red));
        repo.write("doc.pdf", minimalPdf());
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q",
                  module.path().string(), "sub"});
        assets = repo.commit_all("assets");
        repo.create_branch("topic");
        repo.checkout("topic");
        repo.write("a.txt", "alpha\nBETA\ngamma\ndelta\n");
        repo.write("image.png", pngBytes(Qt::blue));
        topic = repo.commit_all("topic change");
        repo.checkout("main");
        repo.write("b.txt", "one\ntwo\nthree\n");
        repo.commit_all("main change");
        EXPECT_TRUE(repo.merge("topic", "Merge topic"));
        merge = repo.head();
        for (const char* leg : {"leg1", "leg2", "leg3"}) {
            repo.create_branch(leg, merge);
            repo.checkout(leg);
            repo.write(std::string(leg) + ".txt", std::string(leg) + "\n");
            repo.commit_all(std::string(leg) + " change");
            repo.checkout("main");
        }
        repo.git({"merge", "-q", "--no-ff", "-m", "Octopus", "leg1", "leg2", "leg3"});
        octopus = repo.head();
        repo.write("a.txt", "alpha\nBETA\ngamma\ndelta\nepsilon\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "Subject line\n\n   indented body  \n"});
        message = repo.head();
        repo.git({"tag", "release"});
    }
    int rowOf(HistoryView& view, const std::string& oid) {
        return view.table()->historyModel().rowOf(oid);
    }
};

// Each commit's detail shows git's parents, message and changed files; the copy button leaves
// the hash on the clipboard.
TEST_F(CommitDetailWindow, DetailEqualsGit) {
    build();
    open();
    HistoryView& view = showHistory();
    CommitDetailView& detail = *view.detail();
    for (const std::string& oid : {message, octopus, merge, assets, root}) {
        SCOPED_TRACE(oid);
        clickRow(*view.table(), rowOf(view, oid));
        ASSERT_TRUE(detailLoaded(oid));
        EXPECT_EQ(detail.content()->currentWidget(), detail.loadedState());
        const bindings::CommitDetail& shown = *store().commitDetail();
        EXPECT_EQ(QString::fromStdString(shown.message).trimmed(),
                  QString::fromStdString(repo.git({"show", "-s", "--format=%B", oid})).trimmed());
        const std::string parents = repo.git({"show", "-s", "--format=%P", oid});
        std::string joined;
        for (const std::string& parent : shown.parents) {
            joined += (joined.empty() ? "" : " ") + parent;
        }
        EXPECT_EQ(joined + "\n", parents);
        EXPECT_EQ(detail.parentsLabel()->text(), commitParentsLine(shown.parents));
        EXPECT_EQ(detail.oidLabel()->text(), QString::fromStdString(oid));
        std::vector<std::tuple<std::string, std::string, std::string>> rows;
        for (const auto& file : shown.files) {
            rows.emplace_back(file.additions ? std::to_string(*file.additions) : "-",
                              file.deletions ? std::to_string(*file.deletions) : "-",
                              file.displayPath);
        }
        EXPECT_EQ(rows, gitNumstat(repo, oid, shown.parents.size() > 1));
        EXPECT_EQ(detail.filesList()->table()->model()->rowCount(),
                  static_cast<int>(shown.files.size()));
        EXPECT_EQ(
            detail.changedFilesHeading()->text(),
            LocalizedText::historyChangedFiles(static_cast<std::int64_t>(shown.files.size())));
    }
    EXPECT_EQ(detail.parentsLabel()->text(), LocalizedText::historyNone());

    clickRow(*view.table(), rowOf(view, message));
    ASSERT_TRUE(detailLoaded(message));
    EXPECT_EQ(detail.subjectLabel()->text(), u"Subject line"_qs);
    EXPECT_EQ(detail.bodyView()->toPlainText(), u"indented body"_qs);
    EXPECT_EQ(detail.decorationLabel()->text(), u"HEAD -> main  tag: release"_qs);
    QTest::mouseClick(detail.copyHashButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(message));
}

// The last line of a message as git prints it, without the line feeds that end it.
std::string lastMessageLine(const std::string& message) {
    std::string_view text = message;
    text = text.substr(0, text.find_last_not_of('\n') + 1);
    return std::string(text.substr(text.rfind('\n') + 1));
}

// A commit whose subject is 100 KB long and whose body has 20,000 lines (16 MB), and one whose
// body is 5,000 lines of ordinary text, each show their whole body, selectable, and the body's
// last line is reached by scrolling to the end, as git prints it; the first's subject shows its
// start as the title, and so does its row in the table. Each is chosen three times, the other
// between, as a user goes back and forth. A body of one line of 300 KB is laid out in pieces,
// and copied and scrolled to whole.
TEST_F(CommitDetailWindow, AHugeMessageShowsWholeAndScrollsToItsLastLine) {
    repo.commit_file("a.txt", "a\n", "short subject");
    const std::string small = repo.head();
    std::string huge(100 * 1024, 's');
    huge += "\n\n";
    const std::string words(780, 'w');
    for (int line = 0; line < 20000; ++line) {
        huge += "body line " + std::to_string(line) + " " + words + "\n";
    }
    ASSERT_GT(huge.size(), 16'000'000u);
    std::string ordinary = "Rework the sensor loop\n\n";
    for (int line = 0; line < 5000; ++line) {
        ordinary +=
            "Line " + std::to_string(line) + " of the notes: the loop reads each sensor once.\n";
    }
    struct Message {
        const char* name;
        std::string text;
        std::string oid;
    };
    std::vector<Message> messages = {{"huge", huge, {}}, {"ordinary", ordinary, {}}};
    for (Message& message : messages) {
        repo.write("a.txt", std::string(message.name) + "\n");
        repo.git({"add", "a.txt"});
        repo.git({"commit", "-q", "--cleanup=verbatim", "-F", "-"}, message.text);
        message.oid = repo.head();
    }
    // One line of 300 KB.
    std::string line;
    for (int word = 0; line.size() < 300 * 1024; ++word) {
        line += "word" + std::to_string(word) + " ";
    }
    line += "end";
    repo.write("a.txt", "one line\n");
    repo.git({"add", "a.txt"});
    repo.git({"commit", "-q", "--cleanup=verbatim", "-F", "-"}, "one long line\n\n" + line + "\n");
    const std::string oneLine = repo.head();
    open();
    HistoryView& view = showHistory();
    CommitDetailView& detail = *view.detail();
    CommitMessageView& body = *detail.bodyView();
    for (int round = 0; round < 3; ++round) {
        for (const Message& message : messages) {
            SCOPED_TRACE(std::string(message.name) + " round " + std::to_string(round));
            clickRow(*view.table(), rowOf(view, message.oid));
            ASSERT_TRUE(detailLoaded(message.oid));
            ASSERT_TRUE(test::waitFor([&] { return body.isShowingBody(); }));
            const std::string printed = repo.git({"log", "-1", "--format=%B", message.oid});
            const std::string_view text = printed;
            const std::size_t bodyStart = text.find_first_not_of('\n', text.find('\n'));
            EXPECT_EQ(
                body.toPlainText().toStdString(),
                std::string(text.substr(bodyStart, text.find_last_not_of('\n') + 1 - bodyStart)));
            ASSERT_TRUE(body.isVisible());
            // Scrolled to the end as a user does: into the text, then to its end.
            QTest::mouseClick(body.viewport(), Qt::LeftButton, {}, QPoint(4, 4));
            QTest::keyClick(&body, Qt::Key_End, Qt::ControlModifier);
            const QTextBlock last =
                body.cursorForPosition(QPoint(4, body.viewport()->height() - 2)).block();
            EXPECT_EQ(last.text().toStdString(), lastMessageLine(printed));
            EXPECT_FALSE(last.next().isValid()) << "the body's last line is at the bottom";
            if (round == 0 && message.text == ordinary) {
                // The metadata area scrolled down to the body, as its scroll bar takes it.
                QWidget* area = body.parentWidget();
                while (area != nullptr && qobject_cast<QScrollArea*>(area) == nullptr) {
                    area = area->parentWidget();
                }
                ASSERT_NE(area, nullptr);
                QWidget& block = *static_cast<QScrollArea*>(area)->widget();
                ASSERT_TRUE(test::waitFor([&] {
                    return body.height() == body.sizeHint().height() &&
                           block.height() >= block.heightForWidth(block.width());
                }));
                QScrollBar& bar = *static_cast<QScrollArea*>(area)->verticalScrollBar();
                bar.setValue(bar.maximum());
                test::saveScreenshot(*window, "commit_message_5000_lines_at_the_end");
                // The whole body is selected and copied as it is shown.
                QTest::keyClick(&body, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(&body, Qt::Key_C, Qt::ControlModifier);
                EXPECT_EQ(QGuiApplication::clipboard()->text(), body.toPlainText());
            }
        }
    }

    // A body of one line of 300 KB is shown in pieces, and copied and scrolled to whole.
    clickRow(*view.table(), rowOf(view, oneLine));
    ASSERT_TRUE(detailLoaded(oneLine));
    ASSERT_TRUE(test::waitFor([&] { return body.isShowingBody(); }));
    EXPECT_GT(body.document()->blockCount(), 50) << "the line is laid out in pieces";
    QTest::mouseClick(body.viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(&body, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&body, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), line) << "copied as git has it";
    QTest::keyClick(&body, Qt::Key_End, Qt::ControlModifier);
    const QTextBlock end = body.cursorForPosition(QPoint(4, body.viewport()->height() - 2)).block();
    EXPECT_FALSE(end.next().isValid());
    EXPECT_TRUE(line.ends_with(end.text().toStdString())) << "the line's end is reached";

    EXPECT_LE(detail.subjectLabel()->text().size(), 1025);
    clickRow(*view.table(), rowOf(view, messages[0].oid));
    ASSERT_TRUE(detailLoaded(messages[0].oid));
    EXPECT_TRUE(detail.subjectLabel()->text().startsWith(u"ssss"_qs));
    EXPECT_TRUE(detail.subjectLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_LE(detail.subjectLabel()->text().size(), 1025);
    // The row's cell, tooltip and spoken text hold the start of the subject, not all of it.
    const HistoryTableModel& rows = view.table()->historyModel();
    const QModelIndex cell =
        rows.index(rowOf(view, messages[0].oid), rows.column(HistoryTableModel::descriptionColumn));
    for (const int role :
         {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)}) {
        const QString shown = cell.data(role).toString();
        // The tooltip and spoken text start with the branch badge.
        EXPECT_LE(shown.size(), 1100) << role;
        EXPECT_TRUE(shown.contains(u"ssss"_qs)) << role;
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << role;
    }

    clickRow(*view.table(), rowOf(view, small));
    ASSERT_TRUE(detailLoaded(small));
    EXPECT_EQ(detail.subjectLabel()->text(), u"short subject"_qs);
    EXPECT_FALSE(body.isVisibleTo(&detail)) << "a message of one line has no body";
}

// A symlink, a submodule and the submodule's settings show git's own diff of each; a picture and
// a PDF open as their before and after previews, with nothing before a file the commit added.
TEST_F(CommitDetailWindow, EachKindOfFileShowsGitsDiffOrItsPreviews) {
    build();
    open();
    HistoryView& view = showHistory();
    CommitFileDiffView& diff = *view.detail()->fileDiff();
    for (const char* path : {"link", "sub", ".gitmodules"}) {
        SCOPED_TRACE(path);
        ASSERT_NO_FATAL_FAILURE(chooseFile(view, assets, path));
        ASSERT_TRUE(test::waitFor([&] {
            return !store().isLoadingHistoryDiff() && !store().historyDiffDocument().text.empty() &&
                   diff.isShowingCurrentDocument();
        }));
        EXPECT_EQ(store().historyDiffDocument().text,
                  repo.git({"diff-tree", "-p", "--root", "--no-commit-id", assets, "--", path}));
        EXPECT_EQ(diff.content()->currentWidget(), diff.diffBody());
        EXPECT_TRUE(diff.layoutPicker()->isVisible());
    }

    struct Case {
        const char* name;
        std::string oid;
        const char* path;
        bool added;
    };
    for (const Case& file :
         {Case{"picture", topic, "image.png", false}, Case{"pdf", assets, "doc.pdf", true}}) {
        SCOPED_TRACE(file.name);
        ASSERT_NO_FATAL_FAILURE(chooseFile(view, file.oid, file.path));
        FilePreviewPairView& pair = *diff.previews();
        ASSERT_TRUE(test::waitFor([&] {
            return diff.content()->currentWidget() == &pair &&
                   (file.added || pair.side(true)->isShowingFile()) &&
                   pair.side(false)->isShowingFile();
        }));
        EXPECT_FALSE(diff.layoutPicker()->isVisible());
        EXPECT_TRUE(diff.patchMenuButton()->isVisible());
        EXPECT_TRUE(store().historyDiffDocument().text.empty());
        if (file.added) {
            EXPECT_EQ(pair.side(true)->shownPage(), pair.side(true)->missingPage());
            EXPECT_NE(pair.side(false)->pdfView(), nullptr);
        } else {
            EXPECT_NE(pair.side(true)->imageView(), nullptr);
            EXPECT_NE(pair.side(false)->imageView(), nullptr);
        }
        test::saveScreenshot(*window, std::string("history_commit_file_preview_") + file.name);
    }
}

// A root commit, a rename, a binary change and a merge whose side changed a file: the commit
// file diff of each must be git's own, and its saved patch must apply where the commit began.
class CommitFileDiffWindow : public HistoryPageWindow {
  protected:
    struct Change {
        const char* name;
        std::string oid;
        std::string path;
        bool merge = false;
        bool binary = false;
    };
    std::vector<Change> changes;

    void build() {
        repo.write("a.txt", "alpha\nbeta\ngamma\n");
        repo.write("old.txt", "one\ntwo\nthree\nfour\n");
        repo.write("data.bin", std::string("\x00\x01\x02 binary\n", 11));
        const std::string root = repo.commit_all("root");
        repo.git({"mv", "old.txt", "new.txt"});
        repo.write("new.txt", "one\ntwo\nthree\nfour\nfive\n");
        const std::string renamed = repo.commit_all("rename");
        repo.write("data.bin", std::string("\x00\x03\x04 changed binary\n", 19));
        const std::string binary = repo.commit_all("binary");
        repo.create_branch("topic");
        repo.checkout("topic");
        repo.write("a.txt", "alpha\nBETA\ngamma\ndelta\n");
        repo.commit_all("topic change");
        repo.checkout("main");
        repo.write("new.txt", "zero\none\ntwo\nthree\nfour\nfive\n");
        repo.commit_all("main change");
        EXPECT_TRUE(repo.merge("topic", "Merge topic"));
        changes = {{"root", root, "a.txt"},
                   {"rename", renamed, "new.txt"},
                   {"binary", binary, "data.bin", false, true},
                   {"merge", repo.head(), "a.txt", true}};
    }
    // What git prints for the file's change; a merge against its first parent.
    std::string gitDiff(const Change& change) {
        if (change.merge) {
            return repo.git({"diff-tree", "-p", "--no-commit-id", change.oid + "^1", change.oid,
                             "--", change.path});
        }
        return repo.git(
            {"diff-tree", "-p", "--root", "--no-commit-id", change.oid, "--", change.path});
    }
    // Chooses the commit in the table and the file in its changed files, and waits for its
    // diff text.
    void showFile(HistoryView& view, const std::string& oid, const std::string& path) {
        ASSERT_NO_FATAL_FAILURE(chooseFile(view, oid, path));
        CommitFileDiffView& diff = *view.detail()->fileDiff();
        ASSERT_TRUE(test::waitFor([&] {
            return !store().isLoadingHistoryDiff() && !store().historyDiffDocument().text.empty() &&
                   diff.isShowingCurrentDocument();
        }));
    }
};

// Each file diff is git's diff-tree of that path (a merge's against its first parent), and
// Save as Patch writes, under the name the user chose, a patch that git applies at the parent
// and that gives the commit's file.
TEST_F(CommitFileDiffWindow, DiffEqualsGitAndTheSavedPatchAppliesAtTheParent) {
    build();
    open();
    HistoryView& view = showHistory();
    CommitFileDiffView& diff = *view.detail()->fileDiff();
    test::TempDir folder;
    QString suggested;
    store().patchDestinationChooser = [&](const QString& name) -> std::optional<QUrl> {
        suggested = name;
        return QUrl::fromLocalFile(
            QString::fromStdString((folder.path() / "chosen.diff").string()));
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        showFile(view, change.oid, change.path);
        ASSERT_FALSE(store().historyDiffError().has_value());
        EXPECT_EQ(store().historyDiffDocument().text, gitDiff(change));
        EXPECT_EQ(diff.content()->currentWidget(),
                  change.binary ? diff.noHunksState() : diff.diffBody());
        EXPECT_EQ(diff.pathLabel()->fullText(), QString::fromStdString(change.path));
        EXPECT_FALSE(diff.truncationBar()->isVisible());
        if (change.name == std::string("merge")) {
            test::saveScreenshot(*window, "history_commit_file_diff");
        }

        std::filesystem::remove(folder.path() / "chosen.diff");
        ASSERT_TRUE(diff.patchMenuButton()->isEnabled());
        diff.patchMenuButton()->menu()->actions().front()->trigger();
        ASSERT_TRUE(test::waitFor([&] { return !store().isExportingPatch(); }));
        const std::string name = std::filesystem::path(change.path).filename().string();
        EXPECT_EQ(suggested, QString::fromStdString(name + ".patch"));
        EXPECT_EQ(store().statusMessage(), LocalizedText::statusPatchSaved(u"chosen.diff"_qs));
        const std::string patch = (folder.path() / "chosen.diff").string();
        ASSERT_TRUE(std::filesystem::exists(patch));

        // A scratch clone at the commit's parent; a root commit starts from nothing.
        test::TempRepo scratch = test::TempRepo::clone(repo.path().string());
        if (change.name == std::string("root")) {
            scratch.git({"checkout", "-q", "--orphan", "empty"});
            scratch.git({"rm", "-q", "-r", "-f", "."});
        } else {
            scratch.git({"checkout", "-q", "--detach", change.oid + "^1"});
        }
        scratch.git({"apply", "--check", patch});
        scratch.git({"apply", patch});
        EXPECT_EQ(scratch.read(change.path), repo.git({"show", change.oid + ":" + change.path}));
    }
}

// A diff above the first limit shows its first 10 MiB with the loaded size and Load More; one
// press loads the rest, which is git's whole diff. A diff whose first hunk is longer than the
// limit shows the part of that hunk that was read, and offers Load More all the same.
TEST_F(CommitFileDiffWindow, LoadMoreOfALargeDiffReachesGitsWholeDiff) {
    std::string before;
    std::string after;
    for (int line = 0; before.size() < 11 * 1024 * 1024; ++line) {
        const std::string text = "line " + std::to_string(line) + " of a diff above the limit\n";
        before += text;
        after += line % 8 == 0 ? "changed " + text : text;
    }
    repo.commit_file("hunks.txt", before, "first");
    const std::string hunks = repo.commit_file("hunks.txt", after, "every eighth line");
    const std::string added = repo.commit_file("added.txt", before, "one long hunk");
    open();
    HistoryView& view = showHistory();
    CommitFileDiffView& diff = *view.detail()->fileDiff();
    struct Case {
        const char* name;
        std::string oid;
        std::string path;
        bool manyHunks;
    };
    for (const Case& change : {Case{"many hunks", hunks, "hunks.txt", true},
                               Case{"one hunk", added, "added.txt", false}}) {
        SCOPED_TRACE(change.name);
        showFile(view, change.oid, change.path);
        // Its counts of six digits show whole.
        const bindings::CommitFileChange& file = store().commitDetail()->files.front();
        const QFontMetrics metrics(nativeListTitleFont(false));
        const QTableView& list = *view.detail()->filesList()->table();
        EXPECT_GE(list.columnWidth(1),
                  metrics.horizontalAdvance(u"+"_qs + QString::number(*file.additions)) + 12);
        EXPECT_GE(list.columnWidth(2),
                  metrics.horizontalAdvance(u"-"_qs + QString::number(*file.deletions)) + 12);
        const bindings::DiffDocument& document = store().historyDiffDocument();
        ASSERT_TRUE(document.isTruncated);
        EXPECT_EQ(store().historyDiffByteLimit(), 10u * 1024 * 1024);
        EXPECT_LE(document.loadedBytes, 10u * 1024 * 1024);
        EXPECT_GT(document.loadedBytes, 9u * 1024 * 1024);
        const QString loaded =
            LocalizedText::diffTruncated(text::byteCountText(document.loadedBytes));
        EXPECT_EQ(diff.content()->currentWidget(), diff.diffBody());
        ASSERT_FALSE(document.hunks.empty());
        EXPECT_TRUE(document.hunks.back().isPartial);
        EXPECT_EQ(document.hunks.size() > 1, change.manyHunks);
        ASSERT_TRUE(diff.truncationBar()->isVisible());
        EXPECT_EQ(diff.truncationText()->text(), loaded);
        EXPECT_FALSE(diff.maximumReachedLabel()->isVisible());
        ASSERT_TRUE(diff.loadMoreButton()->isVisible());
        const std::string git = repo.git(
            {"diff-tree", "-p", "--root", "--no-commit-id", change.oid, "--", change.path});
        EXPECT_TRUE(document.text == git.substr(0, document.text.size()));
        test::saveScreenshot(*window,
                             std::string("history_commit_file_diff_truncated_") + change.name);

        QTest::mouseClick(diff.loadMoreButton(), Qt::LeftButton);
        EXPECT_EQ(store().historyDiffByteLimit(), 20u * 1024 * 1024);
        ASSERT_TRUE(test::waitFor([&] {
            return !store().isLoadingHistoryDiff() && !store().historyDiffDocument().isTruncated &&
                   diff.isShowingCurrentDocument();
        }));
        EXPECT_TRUE(store().historyDiffDocument().text == git);
        EXPECT_FALSE(diff.truncationBar()->isVisible());
        EXPECT_EQ(diff.content()->currentWidget(), diff.diffBody());
    }
}

// Each Load More raises the limit by 10 MiB until it is 100 MiB; there the bar says that limit is
// reached and offers no more, while the text loaded so far stays.
TEST_F(CommitFileDiffWindow, LoadMoreStopsAtTheDiffLimitAndSaysSo) {
    const std::string line(4000, 'x');
    std::string content;
    content.reserve(101 * 1024 * 1024 + line.size());
    while (content.size() < 101 * 1024 * 1024) {
        content += line + "\n";
    }
    const std::string big = repo.commit_file("big.txt", content, "above the limit");
    content.clear();
    content.shrink_to_fit();
    open();
    HistoryView& view = showHistory();
    CommitFileDiffView& diff = *view.detail()->fileDiff();
    showFile(view, big, "big.txt");
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    for (std::uint64_t press = 1; press <= 9; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(diff.truncationBar()->isVisible());
        ASSERT_TRUE(diff.loadMoreButton()->isVisible());
        EXPECT_FALSE(diff.maximumReachedLabel()->isVisible());
        const std::uint64_t loaded = store().historyDiffDocument().loadedBytes;
        QTest::mouseClick(diff.loadMoreButton(), Qt::LeftButton);
        EXPECT_EQ(store().historyDiffByteLimit(), (10 + 10 * press) * mebibyte);
        ASSERT_TRUE(test::waitFor([&] {
            return !store().isLoadingHistoryDiff() &&
                   store().historyDiffDocument().loadedBytes > loaded &&
                   diff.isShowingCurrentDocument();
        }));
    }
    const bindings::DiffDocument& document = store().historyDiffDocument();
    EXPECT_TRUE(document.isTruncated);
    EXPECT_LE(document.loadedBytes, 100 * mebibyte);
    EXPECT_GT(document.loadedBytes, 99 * mebibyte);
    ASSERT_TRUE(diff.truncationBar()->isVisible());
    EXPECT_TRUE(diff.maximumReachedLabel()->isVisible());
    EXPECT_FALSE(diff.loadMoreButton()->isVisible());
    // The bar names the limit in the units of the size it shows, so the two agree.
    const auto size = [](std::uint64_t bytes) { return text::byteCountText(bytes); };
    EXPECT_EQ(diff.truncationText()->text(),
              LocalizedText::diffTruncated(size(document.loadedBytes)));
    const QString limit = LocalizedText::diffLimitReached(size(100 * mebibyte));
    EXPECT_EQ(diff.maximumReachedLabel()->text(), limit);
    EXPECT_EQ(size(100 * mebibyte), size(document.loadedBytes));
    // The working diff's limit is its own.
    EXPECT_EQ(store().diffByteLimit(), 10 * mebibyte);
    // No hunk ended within the limit: the part of the one hunk that was read shows.
    EXPECT_EQ(diff.content()->currentWidget(), diff.diffBody());
    ASSERT_EQ(document.hunks.size(), 1u);
    EXPECT_TRUE(document.hunks.front().isPartial);
    test::saveScreenshot(*window, "history_commit_file_diff_limit_reached");
}

// The table's commit menu and the detail's actions menu reach the store: a branch or tag starts
// at the commit, the hash is copied, and cherry-pick, revert and reset are offered. Cherry-pick,
// revert and reset, confirmed in the store, end where plain git ends in a scratch clone.
TEST_F(HistoryPageWindow, CommitActionsEndAsPlainGit) {
    const std::string one = repo.commit_file("a.txt", "1\n", "one");
    const std::string two = repo.commit_file("a.txt", "1\n2\n", "two");
    repo.commit_file("b.txt", "b\n", "three");
    repo.create_branch("pick", two);
    repo.checkout("pick");
    const std::string picked = repo.commit_file("c.txt", "picked\n", "to pick");
    repo.checkout("main");
    const std::string head = repo.commit_file("a.txt", "1\n2\n4\n", "four");
    open();
    HistoryView& view = showHistory();
    QTest::mouseClick(view.allBranchesBox(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return store().activeHistoryQuery().allBranches && !store().isLoadingHistory() &&
               view.table()->historyModel().rowOf(picked) >= 0;
    }));
    HistoryTableView& table = *view.table();
    const int row = table.historyModel().rowOf(picked);
    std::unique_ptr<QMenu> menu(table.menuForRow(row));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(store().selectedCommitOID(), QString::fromStdString(picked));
    std::map<QString, QAction*> items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items[action->data().toString()] = action;
        }
    }
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(menu->actions().size(), 9);
    for (const char* name : {"cherryPick", "revert", "reset"}) {
        EXPECT_TRUE(items[QString::fromLatin1(name)]->isEnabled()) << name;
        EXPECT_NE(items[QString::fromLatin1(name)]->toolTip(), LocalizedText::featureNotBuilt())
            << name;
    }
    // With every branch listed, a rebase of the shown rows is not offered.
    EXPECT_FALSE(items[u"interactiveRebase"_qs]->isEnabled());
    items[u"copyHash"_qs]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(picked));
    items[u"createBranch"_qs]->trigger();
    ASSERT_TRUE(store().branchEditorRequest().has_value());
    EXPECT_EQ(store().branchEditorRequest()->startPoint, QString::fromStdString(picked));
    store().assignBranchEditorRequest(std::nullopt);
    items[u"createTag"_qs]->trigger();
    ASSERT_TRUE(store().tagCreateRequest().has_value());
    EXPECT_EQ(store().tagCreateRequest()->startPoint, QString::fromStdString(picked));
    store().assignTagCreateRequest(std::nullopt);
    ASSERT_TRUE(detailLoaded(picked));
    ASSERT_TRUE(view.detail()->actionsButton()->isVisible());
    EXPECT_EQ(view.detail()->actionsMenu()->actions().size(), 9);

    test::TempRepo scratch = test::TempRepo::clone(repo.path().string());
    scratch.git({"checkout", "-q", "main"});
    struct Case {
        const char* name;
        HistoryCommitAction action;
        std::string oid;
        std::vector<std::string> git;
    };
    const std::vector<Case> cases = {
        {"cherry-pick", HistoryCommitAction::cherryPick, picked, {"cherry-pick", picked}},
        {"revert", HistoryCommitAction::revert, head, {"revert", "--no-edit", head}},
        {"reset", HistoryCommitAction::reset, two, {"reset", "-q", "--mixed", two}},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        const int at = table.historyModel().rowOf(step.oid);
        ASSERT_GE(at, 0);
        const CommitSummary commit = table.historyModel().commits()[static_cast<std::size_t>(at)];
        store().performHistoryCommitAction(step.action, commit);
        ASSERT_TRUE(store().historyOperationRequest().has_value());
        store().confirmHistoryOperation();
        ASSERT_TRUE(test::waitFor([&] {
            return !store().isMutating() && !store().isRefreshInFlight() &&
                   !store().isLoadingHistory();
        }));
        scratch.git(step.git);
        EXPECT_EQ(repo.rev_parse("HEAD^{tree}"), scratch.rev_parse("HEAD^{tree}"));
        EXPECT_EQ(repo.git({"log", "--format=%s %P", "-1"}).substr(0, 12),
                  scratch.git({"log", "--format=%s %P", "-1"}).substr(0, 12));
        EXPECT_EQ(repo.git({"status", "--porcelain"}), scratch.git({"status", "--porcelain"}));
        ASSERT_TRUE(test::waitFor([&] {
            return !store().historyCommits().empty() &&
                   store().historyCommits().front().oid ==
                       (store().historyAllBranches() ? store().historyCommits().front().oid
                                                     : repo.head());
        }));
    }

    // With the current branch listed, a rebase onto a commit below the newest opens its editor.
    QTest::mouseClick(view.allBranchesBox(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return !store().activeHistoryQuery().allBranches && !store().isLoadingHistory() &&
               !table.isComparingRows() && table.historyModel().rowOf(one) > 0;
    }));
    std::unique_ptr<QMenu> rebaseMenu(table.menuForRow(table.historyModel().rowOf(one)));
    ASSERT_NE(rebaseMenu, nullptr);
    QAction* rebase = nullptr;
    for (QAction* action : rebaseMenu->actions()) {
        rebase = action->data().toString() == u"interactiveRebase"_qs ? action : rebase;
    }
    ASSERT_NE(rebase, nullptr);
    ASSERT_TRUE(rebase->isEnabled());
    rebase->trigger();
    ASSERT_TRUE(store().interactiveRebaseRequest().has_value());
    EXPECT_EQ(store().interactiveRebaseRequest()->base.oid, one);
    store().assignInteractiveRebaseRequest(std::nullopt);
}

// A SHA-256 repository: 64-hex ids in the rows and the detail, short ids git's own.
TEST_F(HistoryPageWindow, Sha256RepositoryShowsItsIds) {
    test::TempDir folder;
    const std::filesystem::path path = folder.path() / "sha256";
    std::filesystem::create_directories(path);
    test::git(path, {"init", "-q", "--object-format=sha256", "-b", "main"});
    for (int index = 0; index < 3; ++index) {
        std::ofstream(path / "f.txt") << index << "\n";
        test::git(path, {"add", "f.txt"});
        test::git(path, {"commit", "-q", "-m", "commit " + std::to_string(index)});
    }
    open(path);
    HistoryView& view = showHistory();
    const std::vector<std::string> expected =
        nulSeparated(test::git(path, {"log", "-z", "--topo-order", "--format=%H", "HEAD"}));
    ASSERT_EQ(oidsOf(store().historyCommits()), expected);
    for (const CommitSummary& commit : store().historyCommits()) {
        EXPECT_EQ(commit.oid.size(), 64u);
        EXPECT_EQ(commit.shortOid + "\n", test::git(path, {"rev-parse", "--short", commit.oid}));
    }
    clickRow(*view.table(), 0);
    ASSERT_TRUE(detailLoaded(expected.front()));
    EXPECT_EQ(view.detail()->oidLabel()->text(), QString::fromStdString(expected.front()));
    EXPECT_EQ(view.detail()->parentsLabel()->text(),
              QString::fromStdString(expected[1].substr(0, 12)));
}

// A refresh after more pages than the core reads at once keeps the rows, puts the new commit on
// top and keeps the rows the user scrolled to in view.
TEST_F(HistoryPageWindow, RefreshAfterSixHundredRowsPutsTheNewCommitOnTop) {
    store::testing::importHistory(repo, store::testing::linearHistory(700));
    open();
    HistoryView& view = showHistory();
    HistoryTableView& table = *view.table();
    ASSERT_TRUE(scrollUntil(table, 600));
    table.verticalScrollBar()->setValue(300 * HistoryTableView::rowHeight + 7);
    ASSERT_EQ(table.rowAt(0), 300);
    const std::string top = table.historyModel().commits()[300].oid;
    const std::string added = repo.commit_file("new.txt", "new\n", "newest");
    // The rows are compared with the refreshed list on a worker: when the store has the list,
    // the table still shows the rows it had.
    bool comparedOffTheMainThread = false;
    QObject::connect(
        &store(), &store::RepositoryStore::changed, &table, [&](store::StoreProperty property) {
            if (property == store::StoreProperty::historyCommits &&
                !store().historyCommits().empty() &&
                store().historyCommits().front().oid == added) {
                comparedOffTheMainThread =
                    table.isComparingRows() && table.historyModel().commits().front().oid != added;
            }
        });
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return !store().historyCommits().empty() && store().historyCommits().front().oid == added &&
               !store().isLoadingHistory() && table.historyModel().commits().front().oid == added;
    }));
    EXPECT_TRUE(comparedOffTheMainThread);
    // The commit that was at the top stays there, as far into its row as before.
    EXPECT_EQ(table.historyModel().rowOf(top), 301);
    EXPECT_EQ(table.rowAt(0), 301);
    EXPECT_EQ(table.verticalScrollBar()->value(), 301 * HistoryTableView::rowHeight + 7);
    EXPECT_FALSE(store().historyError().has_value());
    EXPECT_FALSE(view.errorBanner()->isVisible());
    EXPECT_GE(store().historyCommits().size(), 600u);
    EXPECT_EQ(table.historyModel().commits().front().oid, added);
    EXPECT_EQ(oidsOf(store().historyCommits()),
              gitLog({"-n", std::to_string(store().historyCommits().size()), "HEAD"}));
}

// A narrow table narrows the other columns alike before the description goes below its minimum,
// and gives them back their widths, the user's own included, when it is wide again.
TEST_F(HistoryPageWindow, ColumnsNarrowAlikeBeforeTheDescription) {
    store::testing::importHistory(repo, store::testing::linearHistory(5));
    open();
    HistoryView& view = showHistory();
    HistoryTableView& table = *view.table();
    HistoryTableModel& model = table.historyModel();
    const auto width = [&](HistoryTableModel::Column kind) {
        return table.columnWidth(model.column(kind));
    };
    const auto resizeTo = [&](int tableWidth) {
        // The page lays itself out again while its store settles (the paging footer goes, the
        // detail comes): the width is given again until it holds.
        ASSERT_TRUE(test::waitFor([&] {
            if (table.width() != tableWidth) {
                table.resize(tableWidth, 300);
            }
            QCoreApplication::processEvents();
            return table.width() == tableWidth;
        }));
    };
    using Column = HistoryTableModel::Column;
    const std::pair<Column, int> wide[] = {{HistoryTableModel::graphColumn, 84},
                                           {HistoryTableModel::commitColumn, 84},
                                           {HistoryTableModel::authorColumn, 110},
                                           {HistoryTableModel::dateColumn, 120}};
    ASSERT_NO_FATAL_FAILURE(resizeTo(1200));
    for (const auto& [kind, expected] : wide) {
        EXPECT_EQ(width(kind), expected) << kind;
    }
    EXPECT_GT(width(HistoryTableModel::descriptionColumn), 220);

    ASSERT_NO_FATAL_FAILURE(resizeTo(480));
    EXPECT_GE(width(HistoryTableModel::descriptionColumn), 140);
    int total = 0;
    for (int column = 0; column < model.columnCount(); ++column) {
        total += table.columnWidth(column);
    }
    EXPECT_LE(total, table.viewport()->width());
    EXPECT_LT(width(HistoryTableModel::authorColumn), 110);
    EXPECT_GE(width(HistoryTableModel::authorColumn), 90);

    // A width the user drags is the one given back.
    ASSERT_NO_FATAL_FAILURE(resizeTo(1200));
    table.horizontalHeader()->resizeSection(model.column(HistoryTableModel::authorColumn), 180);
    ASSERT_NO_FATAL_FAILURE(resizeTo(480));
    ASSERT_NO_FATAL_FAILURE(resizeTo(1200));
    EXPECT_EQ(width(HistoryTableModel::authorColumn), 180);
}

// Drags the divider of `splitter` by `dx`, as the pointer does.
void dragDivider(QSplitter& splitter, int dx) {
    QSplitterHandle& handle = *splitter.handle(1);
    const QPoint start = handle.rect().center();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle.mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(dx / 2, 0), Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(dx, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
}

// The divider between the table and the detail is saved per repository when the user drags it
// and comes back with the repository; another repository keeps its own.
TEST_F(HistoryPageWindow, TheDividerIsKeptPerRepository) {
    repo.commit_file("a.txt", "1\n", "one");
    test::TempRepo other;
    other.commit_file("a.txt", "1\n", "one");
    const auto saved = [](const test::TempRepo& of) {
        return windows::SplitLayoutDocument::standard().sizes(windows::splitViewAutosaveName(
            u"Corvane.layout.history"_qs,
            store::RepositoryPath::resolve(QString::fromStdString(of.path().string()))));
    };
    open();
    QSplitter* splitter = showHistory().splitter();
    ASSERT_TRUE(test::waitFor([&] { return splitter->isVisible() && splitter->sizes()[0] > 0; }));
    EXPECT_FALSE(saved(repo));
    const QList<int> before = splitter->sizes();
    dragDivider(*splitter, 80);
    const QList<int> moved = splitter->sizes();
    ASSERT_NE(moved, before);
    EXPECT_EQ(saved(repo), moved);

    // A repository shows in one window at a time.
    window.reset();
    open();
    splitter = showHistory().splitter();
    EXPECT_TRUE(test::waitFor([&] { return splitter->sizes() == moved; }))
        << splitter->sizes()[0] << " " << splitter->sizes()[1];

    window.reset();
    open(other.path());
    splitter = showHistory().splitter();
    ASSERT_TRUE(test::waitFor([&] { return splitter->isVisible() && splitter->sizes()[0] > 0; }));
    EXPECT_EQ(splitter->sizes(), before);
    EXPECT_FALSE(saved(other));
    EXPECT_EQ(saved(repo), moved);
}

// The History page chosen while the window still builds its first pages is made ahead of them;
// a divider dragged before they are done is saved all the same, and stays where it was dragged.
TEST_F(HistoryPageWindow, ADividerDraggedBeforeThePagesAreBuiltIsKept) {
    repo.commit_file("a.txt", "1\n", "one");
    window = std::make_unique<windows::RepositoryWindow>(
        client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
    window->resize(1500, 950);
    // Not shown yet: the window builds its pages only while it shows.
    ASSERT_TRUE(test::waitFor([&] {
        return store().snapshot() != nullptr && !store().isOpening() &&
               !store().isRefreshInFlight();
    }));
    QAction* action = window->menus().action(shell::RepositoryMenus::Command::showHistory);
    ASSERT_TRUE(test::waitFor([&] { return action->isEnabled(); }));
    action->trigger();
    ASSERT_TRUE(test::waitFor([&] { return !window->findChildren<HistoryView*>().isEmpty(); }));
    ASSERT_TRUE(settled());
    shell::MainWindowContent& content = window->content();
    ASSERT_FALSE(content.isBuilt());
    window->show();
    // Laid out without serving the event loop, where the steps left would run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSplitter* splitter = window->findChildren<HistoryView*>().front()->splitter();
    ASSERT_TRUE(splitter->isVisible() && splitter->sizes()[0] > 0);
    ASSERT_FALSE(content.isBuilt());
    const QList<int> before = splitter->sizes();
    dragDivider(*splitter, 80);
    const QList<int> moved = splitter->sizes();
    ASSERT_NE(moved, before);
    ASSERT_TRUE(test::waitFor([&] { return content.isBuilt(); }));
    EXPECT_EQ(splitter->sizes(), moved);
    EXPECT_EQ(windows::SplitLayoutDocument::standard().sizes(windows::splitViewAutosaveName(
                  u"Corvane.layout.history"_qs,
                  store::RepositoryPath::resolve(QString::fromStdString(repo.path().string())))),
              moved);
}

// "All Branches" lists no commit of the application's own references or of the stash, and no
// badge names them.
TEST_F(HistoryPageWindow, AllBranchesLeavesInternalReferencesOut) {
    repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("a.txt", "2\n", "two");
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "-q", "-m", "kept"});
    const std::string stash = repo.rev_parse("refs/stash");
    const std::string redo = repo.git(
        {"commit-tree", "-m", "redo target", repo.rev_parse("HEAD^{tree}"), "-p", repo.head()});
    repo.git({"update-ref", "refs/corvane/redo-target", redo.substr(0, redo.size() - 1)});
    repo.create_branch("side");
    open();
    HistoryView& view = showHistory();
    QTest::mouseClick(view.allBranchesBox(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return store().activeHistoryQuery().allBranches && !store().isLoadingHistory() &&
               !store().historyCommits().empty();
    }));
    const std::vector<std::string> rows = oidsOf(store().historyCommits());
    EXPECT_EQ(rows, gitLog({"--branches", "--remotes", "--tags", "HEAD"}));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), stash), 0);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), redo.substr(0, redo.size() - 1)), 0);
    for (const CommitSummary& commit : store().historyCommits()) {
        for (const std::string& decoration : commit.decorations) {
            EXPECT_EQ(decoration.find("refs/stash"), std::string::npos);
            EXPECT_EQ(decoration.find("refs/corvane"), std::string::npos);
        }
    }
}

// The History command turns All Branches off and answers HEAD's first page from the cache while
// the listing of every branch may still be read: the pages after it are HEAD's, never a warning.
TEST_F(HistoryPageWindow, HistoryCommandAfterAllBranchesListsHeadWithoutAnError) {
    store::testing::importHistory(repo, branchyHistory(260));
    repo.git({"branch", "other", "HEAD~40"});
    repo.git({"checkout", "-q", "-b", "ahead"});
    repo.commit_file("ahead.txt", "ahead\n", "ahead");
    open();
    HistoryView& view = showHistory();
    auto& table = *view.findChild<HistoryTableView*>();
    const std::vector<std::string> head = gitLog({"HEAD"});
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        QTest::mouseClick(view.allBranchesBox(), Qt::LeftButton);
        ASSERT_TRUE(store().historyAllBranches());
        QTest::keyClick(
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get(),
            Qt::Key_2, Qt::ControlModifier);
        ASSERT_TRUE(test::waitFor([&] {
            return !store().activeHistoryQuery().allBranches && !store().isLoadingHistory();
        }));
        ASSERT_TRUE(scrollUntil(table, std::min<std::size_t>(head.size(), 300)));
        EXPECT_FALSE(store().historyError().has_value())
            << store().historyError().value_or(QString()).toStdString();
        const std::vector<std::string> rows = oidsOf(store().historyCommits());
        ASSERT_LE(rows.size(), head.size());
        EXPECT_EQ(rows, std::vector<std::string>(head.begin(), head.begin() + rows.size()));
    }
}

// A first page goes from the loading state straight to its rows: the empty state is never made
// on the way, and a table the first page does not fill asks for the next at once. A history
// without commits still shows the empty state.
TEST_F(HistoryPageWindow, TheFirstPageGoesStraightFromLoadingToItsRows) {
    store::testing::importHistory(repo, branchyHistory(260));
    open();
    // Taller than a page of rows: the table asks for a second one without a scroll.
    window->resize(1500, 3800);
    HistoryView& view = showHistory();
    ASSERT_TRUE(test::waitFor(
        [&] { return store().historyCommits().size() == 200u && !store().isLoadingHistory(); }));
    EXPECT_EQ(oidsOf(store().historyCommits()), gitLog({"-n", "200", "HEAD"}));
    EXPECT_EQ(view.content()->currentWidget(), view.splitState());
    const QList<HistoryPlaceholder*> made =
        view.content()->findChildren<HistoryPlaceholder*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.front(), view.loadingState());

    test::TempRepo empty;
    window.reset();
    open(empty.path());
    QAction* action = window->menus().action(shell::RepositoryMenus::Command::showHistory);
    ASSERT_TRUE(test::waitFor([&] { return action->isEnabled(); }));
    action->trigger();
    ASSERT_TRUE(test::waitFor([&] {
        return page() != nullptr && !store().isLoadingHistory() &&
               page()->content()->currentWidget() != page()->loadingState();
    }));
    auto* shown = qobject_cast<HistoryPlaceholder*>(page()->content()->currentWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->titleLabel()->text(), LocalizedText::historyNoCommits());
    window.reset();
}

// The History page is made a moment after the open's status shows, and reads nothing until it is
// chosen: no history read runs before, and the page made ahead shows no state of a history it
// has not read. Its first choice reads the first page and shows git's rows.
TEST_F(HistoryPageWindow, TheHistoryPageIsMadeAheadAndReadsOnlyOnceChosen) {
    store::testing::importHistory(repo, branchyHistory(60));
    // The history's read alone walks in topological order.
    test::HeldGit git("--topo-order");
    git.armEveryRun();
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    open(std::nullopt, options);
    ASSERT_TRUE(test::waitFor([&] { return !window->findChildren<HistoryView*>().isEmpty(); }));
    const QList<HistoryView*> made = window->findChildren<HistoryView*>();
    ASSERT_EQ(made.size(), 1);
    HistoryView& ahead = *made.front();
    EXPECT_FALSE(ahead.isVisible());
    EXPECT_EQ(window->content().currentPane()->kind(), shell::WorkspacePaneKind::fileStatus);
    EXPECT_EQ(ahead.content()->currentWidget(), ahead.loadingState());
    EXPECT_EQ(ahead.content()->findChildren<HistoryPlaceholder*>(Qt::FindDirectChildrenOnly).size(),
              1);
    // Past the turns in which a read the page asked for would start.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(git.isHolding()) << "no history read before History is chosen";
    EXPECT_TRUE(store().historyCommits().empty());

    QAction* action = window->menus().action(shell::RepositoryMenus::Command::showHistory);
    action->trigger();
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    git.release();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(test::waitFor([&] { return page() == &ahead; }));
    EXPECT_EQ(ahead.content()->currentWidget(), ahead.splitState());
    EXPECT_EQ(oidsOf(store().historyCommits()), gitLog({"-n", "100", "HEAD"}));
    EXPECT_EQ(window->findChildren<HistoryView*>().size(), 1);
    window.reset();
}

// A History page chosen shows at once, made while the tab waited: its loading state while git
// reads the first page, laid out and painted beside git, then its rows.
TEST_F(HistoryPageWindow, AChosenHistoryPageShowsAtOnceWithItsLoadingStateUntilItsRows) {
    test::HeldGit git("log", test::HeldGit::Hold::afterRun);
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    store::testing::importHistory(repo, branchyHistory(60));
    open(repo.path(), options);
    auto* workspace = qobject_cast<QStackedWidget*>(window->content().workspace());
    ASSERT_NE(workspace, nullptr);
    // Whether the History pane had rows each time it became the tab's page.
    std::vector<bool> shownWithRows;
    QObject::connect(workspace, &QStackedWidget::currentChanged, window.get(), [&] {
        auto* pane = qobject_cast<shell::WorkspacePane*>(workspace->currentWidget());
        if (pane && pane->kind() == shell::WorkspacePaneKind::history) {
            shownWithRows.push_back(!store().historyCommits().empty());
        }
    });
    ASSERT_TRUE(test::waitFor([&] { return !window->findChildren<HistoryView*>().isEmpty(); }))
        << "made while the tab waits";
    git.arm();
    QAction* action = window->menus().action(shell::RepositoryMenus::Command::showHistory);
    ASSERT_TRUE(test::waitFor([&] { return action->isEnabled(); }));
    action->trigger();
    EXPECT_EQ(shownWithRows, std::vector<bool>{false}) << "shown in the turn of the choice";
    ASSERT_TRUE(test::waitFor([&] {
        return git.isHolding() && page()->content()->currentWidget() == page()->loadingState();
    }));
    git.release();
    ASSERT_TRUE(settled());
    EXPECT_EQ(page()->content()->currentWidget(), page()->splitState());
    EXPECT_EQ(oidsOf(store().historyCommits()),
              nulSeparated(repo.git({"log", "-z", "--topo-order", "--format=%H", "HEAD"})));
    EXPECT_EQ(shownWithRows.size(), 1u);
    window.reset();
}

}  // namespace
}  // namespace corvane::views
