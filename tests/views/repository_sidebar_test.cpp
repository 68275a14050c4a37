/*
 * Drives the real repository window on temporary git repositories and checks what its sidebar
 * shows and does against the output of git commands run on the same repositories. A test builds a
 * repository, opens a window on it, waits until store and rows agree, and then acts by mouse,
 * keyboard or context menu. The results are read back from the sidebar's model and delegate, from
 * the window's store and from git. Store and rows catch up through the event loop, so a step that
 * reads rows after a change has to wait for sidebarSettled first. Tests that need another
 * interface language run again as a child process, because the language is fixed per process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/in_each_language.h"
#include "app_support/layout_check.h"
#include "settings/background_synced_settings.h"
#include "shell/main_window_content.h"
#include "shell/workspace_panes.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/language.h"
#include "views/kit/tab_sheet_host.h"
#include "views/kit/text_styles.h"
#include "views/library/repository_sidebar_context_menu.h"
#include "views/library/repository_sidebar_view.h"
#include "views/status_views_testing.h"
#include "windows/appearance.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_persistence.h"
#include "windows/repository_window_registry.h"
#include "windows/window_launch.h"

// The sidebar in the real window on real repositories: its rows against git's own lists, its
// clicks, its filter, its values per window across a restart, and its pictures.
namespace corvane::views {
namespace {

using Kind = RepositorySidebarRow::Kind;
using Selection = store::RepositorySidebarSelection;
using store::RepositoryStore;
using store::WorkspaceSection;
using test::TempDir;
using test::TempRepo;
using windows::RepositoryWindow;

// Carries the language from SimplifiedChineseScreenshot to the process it starts. ChineseWindow
// skips itself while the variable is unset or empty, so an ordinary run of the whole binary does
// not switch its language.
constexpr char childVariable[] = "CORVANE_SIDEBAR_CHILD";

using test::qpath;

// Splits git's output into lines and drops the empty ones, so "a\n\nb\n" gives "a" and "b", and
// empty output gives an empty vector. Trailing spaces are kept on purpose: the callers that print
// %(symref) tell plain references from symbolic ones by the space at the end of the line.
std::vector<std::string> gitLines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            found.push_back(line);
        }
    }
    return found;
}

// The result belongs to the window and is valid only as long as it lives. A test that closes its
// window and opens another has to fetch the sidebar again.
RepositorySidebarView& sidebarOf(RepositoryWindow& window) {
    return *window.content().sidebar();
}

// The store has opened and read its lists, and the sidebar shows rows made from them.
bool sidebarSettled(RepositoryWindow& window) {
    // The store's flags alone are not enough, because the rows are made after the lists arrive;
    // isCurrent and the snapshot count cover that last step. Worktrees, submodules and the history
    // are not part of the condition, so tests that need them wait for them separately. It can also
    // still be true just after a refresh was requested, so it does not prove that the refresh has
    // run.
    const RepositoryStore& store = window.store();
    return store.repositoryInfo() && store.snapshot() && !store.isOpening() &&
           !store.isMutating() && !store.isRefreshInFlight() && !store.isLoadingBranches() &&
           !store.isLoadingTags() && !store.isLoadingRemotes() && !store.isLoadingStashes() &&
           sidebarOf(window).isCurrent() && sidebarOf(window).appliedSnapshots() > 0;
}

// Gives the rows of one kind in the order the model shows them, which the stash comparisons depend
// on. The pointers lead into the model itself, so they may be used only until its rows change; do
// not hold them across a wait.
std::vector<const RepositorySidebarRow*> rowsOf(const RepositorySidebarView& sidebar, Kind kind) {
    std::vector<const RepositorySidebarRow*> found;
    for (int index = 0; index < sidebar.model().count(); ++index) {
        if (sidebar.model().row(index).kind == kind) {
            found.push_back(&sidebar.model().row(index));
        }
    }
    return found;
}

// Finds the row by the text identifier that the model derives from it, such as
// "sidebar.section.tags". An empty result means that the row is not shown now, for example because
// its folder is folded. Test the optional itself, not its value, since 0 is a valid row.
std::optional<int> rowWithIdentifier(const RepositorySidebarView& sidebar, const QString& id) {
    for (int index = 0; index < sidebar.model().count(); ++index) {
        if (RepositorySidebarTableModel::identifier(sidebar.model().row(index)) == id) {
            return index;
        }
    }
    return std::nullopt;
}

// Gives the row's rectangle in viewport coordinates and scrolls the table as a side effect. The
// scroll has to come first: visualRect depends on the scroll position, and a row outside the
// visible part would give a point where a click cannot reach it.
QRect rowRect(RepositorySidebarView& sidebar, int row) {
    const QModelIndex index = sidebar.model().index(row);
    sidebar.table()->scrollTo(index);
    return sidebar.table()->visualRect(index);
}

// Item views take their mouse events on the viewport, so the click goes there and the point must
// be in the viewport's coordinates, as rowRect gives them.
void click(RepositorySidebarView& sidebar, const QPoint& point) {
    QTest::mouseClick(sidebar.table()->viewport(), Qt::LeftButton, {}, point);
}

void clickRow(RepositorySidebarView& sidebar, const QString& identifier) {
    const std::optional<int> row = rowWithIdentifier(sidebar, identifier);
    // The assertion leaves this helper, not the test that called it: a row that is not there
    // records a failure and the test goes on without the click.
    ASSERT_TRUE(row) << identifier.toStdString();
    click(sidebar, rowRect(sidebar, *row).center());
}

// Clicks the small arrow of a section header and not the header's middle, which clickRow uses to
// open a section's page. The click toggles, so on an expanded section it folds it.
void clickDisclosure(RepositorySidebarView& sidebar, RepositorySidebarSection section) {
    const std::optional<int> row = rowWithIdentifier(
        sidebar, QStringLiteral("sidebar.section.") + sidebarSectionRawValue(section));
    ASSERT_TRUE(row);
    // The arrow's place comes from the delegate's own geometry for this section, row rectangle and
    // font, so the click follows a change of the layout without numbers repeated here.
    const RepositorySidebarDelegate::SectionParts parts = RepositorySidebarDelegate::sectionParts(
        section, rowRect(sidebar, *row), sidebar.table()->font());
    click(sidebar, parts.disclosure.center());
}

void expandEverySection(RepositoryWindow& window) {
    RepositorySidebarView& sidebar = sidebarOf(window);
    for (const RepositorySidebarSection section :
         {RepositorySidebarSection::branches, RepositorySidebarSection::tags,
          RepositorySidebarSection::remotes, RepositorySidebarSection::stashes}) {
        // Sections that are open already are left alone, since a click on their arrow would fold
        // them.
        if (!sidebar.scene().isExpanded(section)) {
            clickDisclosure(sidebar, section);
            // The rows below an opened section move, so the next header may be looked up only
            // after the rows have been made again.
            ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(window); }));
        }
        ASSERT_TRUE(sidebar.scene().isExpanded(section));
    }
}

// A clone with local branches in folders, an upstream that is ahead, one that is gone, a second
// remote, lightweight and annotated tags, stashes, a linked worktree and a submodule.
struct RichRepository {
    // Stands in for the server: the clone has it as two remotes, "origin" and "upstream". Commits
    // and branches made here reach the clone only through a fetch.
    TempRepo origin;
    // The linked worktree is put in a directory of its own, outside the clone, so that it does not
    // turn up in the clone's status as an untracked folder.
    TempDir worktreeHome;
    // A pointer, because the clone can be made only after origin has its first commits and
    // branches, which happens in the constructor's body. As the last member it is also destroyed
    // first.
    std::unique_ptr<TempRepo> repo;

    // The order of the steps matters. Origin's branches must exist before the clone to become its
    // remote branches, and "doomed" must be fetched and tracked before it is deleted. In the end
    // main is two commits ahead (local.txt and the submodule) and two behind, topic's upstream is
    // gone, and the other local branches have no upstream.
    RichRepository() {
        origin.commit_file("file.txt", "base\n", "base");
        origin.create_branch("release/2024");
        origin.create_branch("feature/x");
        origin.create_branch("doomed");
        repo = std::make_unique<TempRepo>(TempRepo::clone(origin.path().string()));
        TempRepo& r = *repo;
        r.git({"remote", "add", "upstream", origin.path().string()});
        // This remote is fetched once and not pruned later, so it keeps its "doomed" branch while
        // origin loses it. The two remotes therefore list different branches.
        r.git({"fetch", "upstream"});
        r.git({"branch", "feature/login"});
        r.git({"branch", "feature/signup"});
        r.git({"branch", "fix/ui/menu"});
        r.git({"branch", "--track", "topic", "origin/doomed"});
        r.commit_file("local.txt", "local\n", "ahead");
        origin.commit_file("remote.txt", "remote\n", "behind 1");
        origin.commit_file("remote.txt", "remote 2\n", "behind 2");
        origin.git({"branch", "-D", "doomed"});
        // The prune removes refs/remotes/origin/doomed, while topic keeps it configured as its
        // upstream. That is the state git reports as "[gone]".
        r.git({"fetch", "--prune", "origin"});
        r.git({"tag", "v1.0"});
        r.git({"tag", "-a", "v2.0", "-m", "Second"});
        // An annotated tag on a tree instead of a commit. It covers the case where no branch can
        // be created at the tag, which shortens the tag's menu.
        r.git({"tag", "-a", "tree-tag", "-m", "A tree", "HEAD^{tree}"});
        // A stash push puts the file back as committed, so the second change starts from the clean
        // tree again. The newest entry is stash@{0}: "second stash" is number 0 and "first stash"
        // number 1.
        r.write("file.txt", "stashed one\n");
        r.git({"stash", "push", "-m", "first stash"});
        r.write("file.txt", "stashed two\n");
        r.git({"stash", "push", "-m", "second stash"});
        // Creates the branch and checks it out in the linked worktree, so there is one branch
        // besides the current one that has a worktree of its own.
        r.git({"worktree", "add", "-b", "wt-branch", (worktreeHome.path() / "linked").string()});
        // By default git refuses to clone a submodule over the file protocol; the option allows it
        // for this one command without touching the user's configuration.
        r.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
               origin.path().string(), "sub"});
        // Adding a submodule leaves staged changes. Committing them gives a clean working tree,
        // which the File Status test asserts before it makes its own change.
        r.git({"commit", "-q", "-m", "Add submodule"});
    }
};

TEST(RepositorySidebar, RowsEqualGitsListsWithEverySectionExpanded) {
    RichRepository rich;
    TempRepo& repo = *rich.repo;
    // The QPointer turns null when the window is destroyed. After close() the tests wait for
    // exactly that, so a window that outlives its closing makes them fail.
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(repo.path()));
    window->resize(1220, 900);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    RepositorySidebarView& sidebar = sidebarOf(*window);
    expandEverySection(*window);

    // Compared as sets of full reference names: this checks that the same branches are there and
    // says nothing about the order of the rows.
    std::set<std::string> branches;
    for (const auto* row : rowsOf(sidebar, Kind::branch)) {
        branches.insert(row->as<bindings::BranchInfo>().fullName);
    }
    const std::vector<std::string> gitBranches =
        gitLines(repo.git({"for-each-ref", "--format=%(refname)", "refs/heads"}));
    EXPECT_EQ(branches, std::set<std::string>(gitBranches.begin(), gitBranches.end()));

    // Ahead and behind as git counts them, and "gone" exactly where git says so.
    for (const auto* row : rowsOf(sidebar, Kind::branch)) {
        const auto& branch = row->as<bindings::BranchInfo>();
        SCOPED_TRACE(branch.displayName);
        // Git prints "[gone]" for topic, a text such as "[ahead 2, behind 2]" for main, and
        // nothing for a branch without an upstream. Only the presence of "[gone]" is read from it;
        // the numbers are counted separately below.
        const std::string track =
            repo.git({"for-each-ref", "--format=%(upstream:track)", branch.fullName});
        const bool gone = track.find("[gone]") != std::string::npos;
        EXPECT_EQ(branch.upstreamGone, gone);
        const QString caption = sidebar.delegate().rowCaption(*row);
        EXPECT_EQ(caption.endsWith(QStringLiteral("gone")), gone) << caption.toStdString();
        if (branch.upstream && !gone) {
            // With three dots and --left-right, git prints the commits found only on the branch, a
            // tab, and those found only on its upstream: "2\t2" for main. A gone upstream is left
            // out beforehand, because @{upstream} has nothing to resolve to.
            std::istringstream counts(
                repo.git({"rev-list", "--left-right", "--count",
                          branch.displayName + "..." + branch.displayName + "@{upstream}"}));
            std::uint32_t ahead = 0;
            std::uint32_t behind = 0;
            counts >> ahead >> behind;
            EXPECT_EQ(branch.ahead, ahead);
            EXPECT_EQ(branch.behind, behind);
            EXPECT_TRUE(caption.endsWith(text::LocalizedText::sidebarAheadBehind(ahead, behind)));
        }
        if (!branch.upstream) {
            EXPECT_TRUE(caption.isEmpty());
        }
    }
    std::map<std::string, bool> tags;
    for (const auto* row : rowsOf(sidebar, Kind::tag)) {
        const auto& tag = row->as<bindings::TagInfo>();
        // The map pairs a tag's name with whether it is annotated, so one comparison covers both a
        // wrong set of tags and a wrong kind.
        tags[tag.displayName] = tag.kind == bindings::TagKind::annotated;
    }
    std::map<std::string, bool> gitTags;
    for (const std::string& name : gitLines(repo.git({"tag", "--list"}))) {
        // cat-file names the type of the object the reference points to directly: "tag" for an
        // annotated tag and "commit" for a lightweight one. The tag on a tree is a "tag" too,
        // whatever it leads to.
        gitTags[name] = gitLines(repo.git({"cat-file", "-t", "refs/tags/" + name}))[0] == "tag";
    }
    EXPECT_EQ(tags, gitTags);

    std::vector<std::string> remotes;
    for (const auto* row : rowsOf(sidebar, Kind::remote)) {
        // The name arrives as raw bytes and is copied byte for byte into a string, so it can be
        // compared with git's output without a conversion in between.
        const std::vector<std::uint8_t>& name = row->as<bindings::RemoteInfo>().name;
        remotes.emplace_back(name.begin(), name.end());
    }
    std::vector<std::string> gitRemotes = gitLines(repo.git({"remote"}));
    std::sort(remotes.begin(), remotes.end());
    std::sort(gitRemotes.begin(), gitRemotes.end());
    EXPECT_EQ(remotes, gitRemotes);
    for (const std::string& remote : gitRemotes) {
        std::set<std::string> shown;
        for (const auto* row : rowsOf(sidebar, Kind::remoteBranch)) {
            if (row->as<bindings::RemoteBranchInfo>().remoteDisplayName == remote) {
                shown.insert(row->as<bindings::RemoteBranchInfo>().fullName);
            }
        }
        std::set<std::string> listed;
        // A plain reference has an empty %(symref), so its line ends in the separating space:
        // "refs/remotes/origin/feature/x " is listed without that space. "refs/remotes/origin/HEAD
        // refs/remotes/origin/main" ends in a name and is left out, because the sidebar does not
        // show the remote's HEAD as a branch.
        for (const std::string& line : gitLines(repo.git(
                 {"for-each-ref", "--format=%(refname) %(symref)", "refs/remotes/" + remote}))) {
            if (line.back() == ' ') {
                listed.insert(line.substr(0, line.size() - 1));
            }
        }
        EXPECT_EQ(shown, listed) << remote;
    }

    std::vector<std::string> stashes;
    for (const auto* row : rowsOf(sidebar, Kind::stash)) {
        stashes.push_back(row->as<bindings::StashEntry>().reference);
    }
    // Here the order counts: vectors are compared, so the rows must run from stash@{0} upwards
    // just as git lists them.
    EXPECT_EQ(stashes, gitLines(repo.git({"stash", "list", "--format=%gd"})));

    // The worktrees and submodules rows count git's lists once their pages have read them; each
    // opens its section, whose page this build shows as its placeholder.
    clickRow(sidebar, QStringLiteral("sidebar.section.worktrees"));
    ASSERT_TRUE(test::waitFor([&] { return !window->store().worktrees().empty(); }));
    EXPECT_EQ(window->store().workspaceSection(), WorkspaceSection::worktrees);
    EXPECT_EQ(window->content().currentPane()->kind(), shell::WorkspacePaneKind::secondaryPages);
    EXPECT_EQ(sidebar.delegate().marks().worktreeCount,
              gitLines(repo.git({"worktree", "list"})).size());
    // Finds the row by what it selects instead of by its identifier, through the same lookup that
    // ties the store's selection to a row.
    const std::optional<int> submodules =
        sidebar.rowOf({Selection::Kind::workspace, WorkspaceSection::submodules, {}});
    ASSERT_TRUE(submodules);
    click(sidebar, rowRect(sidebar, *submodules).center());
    ASSERT_TRUE(test::waitFor([&] { return !window->store().submodules().empty(); }));
    EXPECT_EQ(window->store().workspaceSection(), WorkspaceSection::submodules);
    EXPECT_EQ(sidebar.delegate().marks().submoduleCount,
              gitLines(repo.git({"submodule", "status"})).size());
    // Without a selection, value(0) gives an invalid index whose row is -1, so a lost highlight
    // shows up as a failed comparison and not as an access past the end.
    EXPECT_EQ(sidebar.table()->selectionModel()->selectedIndexes().value(0).row(), *submodules);

    // A branch opens its history; the highlighted row follows the store.
    clickRow(sidebar, QStringLiteral("sidebar.branch.refs/heads/feature/login"));
    ASSERT_TRUE(test::waitFor(
        [&] { return window->store().workspaceSection() == WorkspaceSection::history; }));
    EXPECT_EQ(window->store().historyRefFilter(), QStringLiteral("refs/heads/feature/login"));
    // The selection names the branch by its short name while the history filter above holds the
    // full reference. Its section member stays at fileStatus although the history page is open, so
    // the open page has to be read from workspaceSection.
    EXPECT_EQ(window->store().sidebarSelection(),
              (Selection{Selection::Kind::localBranch, WorkspaceSection::fileStatus,
                         QStringLiteral("feature/login")}));
    const std::optional<int> login =
        rowWithIdentifier(sidebar, QStringLiteral("sidebar.branch.refs/heads/feature/login"));
    EXPECT_EQ(sidebar.table()->selectionModel()->selectedIndexes().value(0).row(), *login);
    EXPECT_TRUE(sidebar.delegate().isMarked(sidebar.model().row(*login)));
    // A remote opens the remotes page; a folder is not selected by a click, it folds.
    clickRow(sidebar, QStringLiteral("sidebar.remote.upstream"));
    ASSERT_TRUE(test::waitFor(
        [&] { return window->store().workspaceSection() == WorkspaceSection::remotes; }));
    // The click on the remote sets both the page and the remote selected on it; the branch opened
    // before no longer decides what is shown.
    EXPECT_EQ(window->store().selectedRemoteName(), QStringLiteral("upstream"));
    EXPECT_EQ(window->content().currentPane()->kind(), shell::WorkspacePaneKind::remotes);
    clickRow(sidebar, QStringLiteral("sidebar.branchFolder.refs/heads/feature"));
    EXPECT_TRUE(
        sidebar.scene().collapsedBranchFolderSet().contains(QStringLiteral("refs/heads/feature")));
    // The remotes page opened before is still there, which shows that a click on a folder touches
    // only the sidebar's own state and not the store's page.
    EXPECT_EQ(window->store().workspaceSection(), WorkspaceSection::remotes);
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    EXPECT_FALSE(
        rowWithIdentifier(sidebar, QStringLiteral("sidebar.branch.refs/heads/feature/login")));

    test::saveScreenshot(*window, "sidebar_all_sections");
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

// At the sidebar's default width a branch row's counts stay readable: where the whole caption
// does not fit, they take their short form and the upstream's name gives way first. So in each
// interface language (a process of its own each) and at each width of the window.
TEST(RepositorySidebar, TheUpstreamCountsStayReadableAtTheDefaultWidth) {
    test::runInEachLanguage(
        "RepositorySidebarChild.TheUpstreamCountsStayReadableAtTheDefaultWidth");
}

TEST(RepositorySidebarChild, TheUpstreamCountsStayReadableAtTheDefaultWidth) {
    // The language is set only in the processes started by the test above. In an ordinary run this
    // test skips itself, as it would otherwise measure just the language the process happens to
    // have.
    if (test::childLanguage().isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by RepositorySidebar";
    }
    RichRepository rich;
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(rich.repo->path()));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    expandEverySection(*window);
    RepositorySidebarView& sidebar = sidebarOf(*window);
    const QFont caption = textFont(TextStyle::caption, sidebar.font());
    const QFontMetrics metrics(caption);
    const std::optional<int> branches =
        rowWithIdentifier(sidebar, QStringLiteral("sidebar.section.branches"));
    ASSERT_TRUE(branches);
    for (const int windowWidth : test::windowWidths) {
        SCOPED_TRACE(windowWidth);
        window->resize(windowWidth, window->height());
        // Queued layout requests are delivered inside the wait, so the layouts have acted on the
        // new size before it is checked. Measuring captions before the window has its new width
        // would test the width of the round before.
        ASSERT_TRUE(test::waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return window->width() == windowWidth && sidebarSettled(*window);
        }));
        test::settleLayouts(*window);
        // The picture shows the branches with their upstreams, from the section's title down.
        sidebar.table()->scrollTo(sidebar.model().index(*branches),
                                  QAbstractItemView::PositionAtTop);
        // Counts the branches that were really measured. The loop passes over branches without an
        // upstream, so without this count it could succeed having checked nothing.
        int upstreams = 0;
        for (const auto* row : rowsOf(sidebar, Kind::branch)) {
            const auto& branch = row->as<bindings::BranchInfo>();
            if (!branch.upstream) {
                continue;
            }
            ++upstreams;
            SCOPED_TRACE(branch.displayName);
            // The room the row's caption has, as the row is drawn.
            const int width = sidebar.table()->viewport()->width() - 8 -
                              RepositorySidebarDelegate::leadingInset(*row) - 23;
            // The width repeats the room the delegate leaves for the caption, so the two have to
            // change together. With a viewport 240 wide and an inset of 30, for example, 240 - 8 -
            // 30 - 23 leaves 179.
            const QString shown = sidebar.delegate().fittedBranchCaption(*row, caption, width);
            EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
            const QString state =
                branch.upstreamGone
                    ? text::LocalizedText::sidebarUpstreamGone()
                    : text::LocalizedText::statusCompactAheadBehind(branch.ahead, branch.behind);
            const bool whole = shown == sidebar.delegate().rowCaption(*row);
            // Two results are right: the whole caption where it fits, or a shortened one that
            // still ends in the separator and the complete short state. A caption cut off at its
            // end would fail both, because the counts stand last.
            EXPECT_TRUE(whole || shown.endsWith(QStringLiteral(" · ") + state))
                << shown.toStdString();
            // The short form of a narrow row still fits.
            const QString narrow = sidebar.delegate().fittedBranchCaption(*row, caption, 90);
            // A fixed small width forces the short form in each language, even where the sidebar
            // is wide enough for the whole caption above.
            EXPECT_TRUE(narrow.endsWith(QStringLiteral(" · ") + state)) << narrow.toStdString();
            // The row is in the picture, from its top to its bottom.
            const std::optional<int> index =
                rowWithIdentifier(sidebar, RepositorySidebarTableModel::identifier(*row));
            ASSERT_TRUE(index);
            const QRect shownRow = sidebar.table()->visualRect(sidebar.model().index(*index));
            // visualRect is relative to the viewport, so a negative top means that the row begins
            // above the visible part.
            EXPECT_GE(shownRow.top(), 0);
            // QRect::bottom is the last pixel inside the rectangle, hence the 1: in a viewport 500
            // high the lowest visible pixel is 499.
            EXPECT_LE(shownRow.bottom(), sidebar.table()->viewport()->height() - 1);
        }
        // main and topic are the two branches of the rich repository that have an upstream, one
        // with counts and one gone, so both forms of the state have been measured.
        EXPECT_GE(upstreams, 2) << "main is ahead and behind, topic's upstream is gone";
        test::saveScreenshot(*window, test::screenshotName("sidebar_upstream_counts", windowWidth));
    }
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositorySidebar, AFilterShowsGitsMatchingRowsAndEscapeClearsIt) {
    RichRepository rich;
    TempRepo& repo = *rich.repo;
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(repo.path()));
    window->resize(1220, 800);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    RepositorySidebarView& sidebar = sidebarOf(*window);
    EXPECT_FALSE(sidebar.clearFilterButton()->isEnabled());
    sidebar.filterField()->setFocus();
    // Typed in capitals while the branches are in small letters, so the matches below exist only
    // if the filter ignores case. The scene has the text as soon as the keys are handled; the rows
    // follow later and are waited for.
    QTest::keyClicks(sidebar.filterField(), QStringLiteral("FEAT"));
    EXPECT_EQ(sidebar.scene().filterText(), QStringLiteral("FEAT"));
    EXPECT_TRUE(sidebar.clearFilterButton()->isEnabled());
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));

    std::set<std::string> shown;
    // Collects just the rows that stand for a branch, tag or stash. Section headers and folders
    // stay in view to hold their children and have no match of their own to compare. No stash
    // message contains the text, so a stash row here would make the sets differ.
    for (int index = 0; index < sidebar.model().count(); ++index) {
        const Kind kind = sidebar.model().row(index).kind;
        if (kind == Kind::branch || kind == Kind::remoteBranch || kind == Kind::tag ||
            kind == Kind::stash) {
            shown.insert(
                RepositorySidebarTableModel::identifier(sidebar.model().row(index)).toStdString());
        }
    }
    // Git's references whose short name contains the text, ignoring case.
    std::set<std::string> matching;
    for (const std::string& line : gitLines(repo.git(
             {"for-each-ref", "--format=%(refname) %(refname:lstrip=2) %(upstream:short) %(symref)",
              "refs/heads", "refs/tags"}))) {
        std::istringstream fields(line);
        std::string full;
        std::string name;
        fields >> full >> name;
        // Everything after the full name is searched, that is the short name and the upstream's
        // short name, so a branch can match by its upstream as well. The full name is cut off
        // because "refs/heads/" is not part of what the filter looks at.
        std::string lower = line.substr(full.size());
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (lower.find("feat") != std::string::npos) {
            // rfind with position 0 tests whether the name starts with "refs/heads/"; the other
            // references asked for are tags. The prefix turns git's name into the identifier of
            // the row.
            matching.insert(
                (full.rfind("refs/heads/", 0) == 0 ? "sidebar.branch." : "sidebar.tag.") + full);
        }
    }
    for (const std::string& line :
         gitLines(repo.git({"for-each-ref", "--format=%(refname) %(symref)", "refs/remotes"}))) {
        const std::string full = line.substr(0, line.find(' '));
        // The remote's name is not searched either. In "refs/remotes/origin/feature/x" the search
        // for a slash starts at 13, just behind the prefix, finds the one at 19, and the text from
        // 20 on is "feature/x".
        std::string lower = full.substr(full.find('/', std::string("refs/remotes/").size()) + 1);
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        // The space at the end again marks a plain reference, so origin/HEAD is not expected as a
        // row.
        if (line.back() == ' ' && lower.find("feat") != std::string::npos) {
            matching.insert("sidebar.remoteBranch." + full);
        }
    }
    // With the rich repository this comes to four rows: feature/login, feature/signup, and
    // feature/x on each of the two remotes.
    EXPECT_EQ(shown, matching);
    // Collapsed sections show what matches; every folder shows open.
    EXPECT_FALSE(sidebar.scene().values().remotesExpanded);
    test::saveScreenshot(*window, "sidebar_filtered");

    // Escape goes to the field itself, and the field, the scene's filter and the clear button are
    // checked at once, since all three have to agree without waiting for the rows.
    QTest::keyClick(sidebar.filterField(), Qt::Key_Escape);
    EXPECT_EQ(sidebar.scene().filterText(), QString());
    EXPECT_EQ(sidebar.filterField()->text(), QString());
    EXPECT_FALSE(sidebar.clearFilterButton()->isEnabled());
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    // The Remotes section was collapsed all along; the filter showed its matches without changing
    // the stored state. With the filter gone its branches must therefore disappear again.
    EXPECT_TRUE(rowsOf(sidebar, Kind::remoteBranch).empty());
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositorySidebar, CollapsedRowsComeBackWithTheirWindowAndANewWindowStartsWithDefaults) {
    RichRepository rich;
    TempRepo& repo = *rich.repo;
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(repo.path()));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    RepositorySidebarView* sidebar = &sidebarOf(*window);
    clickRow(*sidebar, QStringLiteral("sidebar.branchFolder.refs/heads/feature"));
    // Remotes start collapsed, so this opens them. The wait that follows is needed because the
    // folder clicked next has no row before that.
    clickDisclosure(*sidebar, RepositorySidebarSection::remotes);
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    clickRow(*sidebar, QStringLiteral("sidebar.branchFolder.refs/remotes/origin/release"));
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    // Both folders are stored in one text, by their full reference paths. The path is what keeps a
    // local folder apart from a remote's folder of the same name.
    EXPECT_EQ(sidebar->scene().storedText(RepositorySidebarScene::collapsedBranchFoldersKey),
              QStringLiteral("[\"refs/heads/feature\",\"refs/remotes/origin/release\"]"));
    EXPECT_FALSE(
        rowWithIdentifier(*sidebar, QStringLiteral("sidebar.branch.refs/heads/feature/login")));
    EXPECT_FALSE(rowWithIdentifier(
        *sidebar, QStringLiteral("sidebar.remoteBranch.refs/remotes/origin/release/2024")));
    // Read while the window still exists: the id is the one link between the closed window and the
    // one restored from it.
    const QUuid id = window->workspace().restorationID();

    // Closing while the application terminates keeps the window's values for the next start,
    // whereas closing a single window discards them, as the end of this test shows. The flag
    // therefore has to be set before the shutdown and the close.
    windows::RepositoryWindow::setApplicationTerminating(true);
    windows::RepositoryWindowRegistry::shared().shutdownAll();
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
    // The flag belongs to the process and not to the window. It is reset so that the closes
    // further down count as closing a window for good.
    windows::RepositoryWindow::setApplicationTerminating(false);
    settings::BackgroundSyncedSettings::flush();

    window = new RepositoryWindow({}, windows::RepositoryWindowID::restoring(id), true);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    // The earlier pointer led into the window that has just been destroyed, so it must be set to
    // the new window's sidebar before it is used again.
    sidebar = &sidebarOf(*window);
    EXPECT_EQ(sidebar->scene().collapsedBranchFolderSet(),
              (QSet<QString>{QStringLiteral("refs/heads/feature"),
                             QStringLiteral("refs/remotes/origin/release")}));
    EXPECT_TRUE(sidebar->scene().values().remotesExpanded);
    EXPECT_TRUE(
        rowWithIdentifier(*sidebar, QStringLiteral("sidebar.branchFolder.refs/heads/feature")));
    EXPECT_FALSE(
        rowWithIdentifier(*sidebar, QStringLiteral("sidebar.branch.refs/heads/feature/login")));
    // The folders of this branch were not folded, so it shows. Restoring brings back the folded
    // folders one by one and does not fold the whole section.
    EXPECT_TRUE(
        rowWithIdentifier(*sidebar, QStringLiteral("sidebar.branch.refs/heads/fix/ui/menu")));
    EXPECT_FALSE(rowWithIdentifier(
        *sidebar, QStringLiteral("sidebar.remoteBranch.refs/remotes/origin/release/2024")));

    // A repository shows in one window only; the new window opens another one.
    TempRepo other;
    other.commit_file("file.txt", "other\n", "base");
    // The branch lies in the same folder, refs/heads/feature, that is folded in the restored
    // window. It can show in the new window only if folded folders are kept per window.
    other.git({"branch", "feature/other"});
    QPointer<RepositoryWindow> fresh = new RepositoryWindow({}, qpath(other.path()));
    fresh->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*fresh); }));
    EXPECT_EQ(sidebarOf(*fresh).scene().values(), RepositorySidebarSceneValues{});
    EXPECT_TRUE(rowWithIdentifier(sidebarOf(*fresh),
                                  QStringLiteral("sidebar.branch.refs/heads/feature/other")));
    // A window closed for good leaves no values behind.
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
    // Flushed before the settings are read directly, so that the removal of the window's values
    // has taken effect when the key is looked up.
    settings::BackgroundSyncedSettings::flush();
    EXPECT_FALSE(settings::BackgroundSyncedSettings::standard().contains(
        RepositorySidebarScene::settingsGroup(id) + QStringLiteral("/") +
        QLatin1String(RepositorySidebarScene::collapsedBranchFoldersKey)));
    fresh->close();
    ASSERT_TRUE(test::waitFor([&] { return !fresh; }));
}

TEST(RepositorySidebar, OutsideChangesShowAfterTheRefreshWithTheSelectionKept) {
    RichRepository rich;
    TempRepo& repo = *rich.repo;
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(repo.path()));
    window->resize(1220, 800);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    RepositorySidebarView& sidebar = sidebarOf(*window);
    expandEverySection(*window);
    // Selects a row before anything changes. References are added and removed around it, so
    // keeping the selection means following the branch and not the row's number.
    clickRow(sidebar, QStringLiteral("sidebar.branch.refs/heads/fix/ui/menu"));
    ASSERT_TRUE(test::waitFor(
        [&] { return window->store().workspaceSection() == WorkspaceSection::history; }));

    repo.git({"branch", "added/outside"});
    repo.git({"tag", "outside-tag"});
    // Moved and gone references: the tags read before keep their objects, the moved ones not.
    repo.git({"tag", "--delete", "v1.0"});
    // HEAD^ is the commit v2.0 pointed to already, because the submodule was committed after the
    // tag was made. The tag object is new while its target stays the same, so the tag's own id and
    // its target's id have to be checked separately.
    repo.git({"tag", "--force", "--annotate", "--message", "Moved", "v2.0", "HEAD^"});
    // This branch was made at the first commit and moves one commit on. Git allows it because the
    // branch is not checked out in a worktree.
    repo.git({"branch", "--force", "feature/signup", "HEAD^"});
    repo.write("file.txt", "third stash\n");
    repo.git({"stash", "push", "-m", "outside stash"});
    // Created on the server side, so the clone learns of it only by the fetch that follows.
    rich.origin.create_branch("fetched/branch");
    repo.git({"fetch", "origin"});
    window->store().requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
    const QString added = QStringLiteral("sidebar.branch.refs/heads/added/outside");
    // The new rows are part of the condition because the sidebar can still count as settled before
    // the refresh has begun. There were two stashes, so three rows show that the new one has
    // arrived.
    ASSERT_TRUE(test::waitFor([&] {
        return sidebarSettled(*window) && rowWithIdentifier(sidebar, added) &&
               rowWithIdentifier(sidebar, QStringLiteral("sidebar.tag.refs/tags/outside-tag")) &&
               rowWithIdentifier(
                   sidebar,
                   QStringLiteral("sidebar.remoteBranch.refs/remotes/origin/fetched/branch")) &&
               rowsOf(sidebar, Kind::stash).size() == 3;
    }));
    EXPECT_FALSE(rowWithIdentifier(sidebar, QStringLiteral("sidebar.tag.refs/tags/v1.0")));
    // The rows the refresh changed in place are the rows made anew from the store's lists.
    RepositorySidebarSnapshotInput input;
    const store::RepositoryStore& store = window->store();
    input.hasRepository = true;
    input.showsConflicts = store.operationState().has_value();
    input.localBranches = store.localBranches();
    input.tags = store.tags();
    input.remotes = store.remotes();
    input.remoteBranches = store.remoteBranches();
    input.stashes = store.stashes();
    input.scene = sidebar.scene().values();
    const RepositorySidebarRows rebuilt = makeSidebarSnapshot(input);
    // The counts must be equal before the loop, which uses the model's index in the rebuilt rows
    // as well.
    ASSERT_EQ(sidebar.model().count(), static_cast<int>(rebuilt.size()));
    for (int index = 0; index < sidebar.model().count(); ++index) {
        EXPECT_TRUE(sidebar.model().row(index) == rebuilt[static_cast<std::size_t>(index)])
            << sidebar.model().row(index).id().toStdString();
    }
    for (const bindings::TagInfo& tag : store.tags()) {
        // For an annotated tag this is the id of the tag object itself and not of the commit it
        // leads to. For a lightweight tag such as outside-tag the two are the same.
        EXPECT_EQ(tag.oid, repo.rev_parse(tag.fullName));
        // "^{}" follows the tag to the object behind it, which for tree-tag is a tree. Git's
        // answer ends in a newline, so the 40 characters of the id are cut out.
        EXPECT_EQ(tag.targetOid, repo.git({"rev-parse", tag.fullName + "^{}"}).substr(0, 40));
    }
    std::vector<std::string> stashes;
    for (const auto* row : rowsOf(sidebar, Kind::stash)) {
        stashes.push_back(row->as<bindings::StashEntry>().message);
    }
    const std::vector<std::string> gitStashes =
        gitLines(repo.git({"stash", "list", "--format=%gs"}));
    ASSERT_EQ(stashes.size(), gitStashes.size());
    for (std::size_t index = 0; index < stashes.size(); ++index) {
        // Git's text has the branch in front, as in "On main: outside stash". Looking for the
        // row's message inside it avoids depending on that prefix.
        EXPECT_NE(gitStashes[index].find(stashes[index]), std::string::npos);
    }
    const std::optional<int> menu =
        rowWithIdentifier(sidebar, QStringLiteral("sidebar.branch.refs/heads/fix/ui/menu"));
    ASSERT_TRUE(menu);
    // The row is looked up again because the added branch may have moved it; the highlight has to
    // be on the row the branch has now.
    EXPECT_EQ(sidebar.table()->selectionModel()->selectedIndexes().value(0).row(), *menu);
    EXPECT_EQ(window->store().historyRefFilter(), QStringLiteral("refs/heads/fix/ui/menu"));
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

// A refresh reloads every list. While no list changes and none is empty, the rows stay as
// they are: forty thousand references are not made into rows again for nothing.
TEST(RepositorySidebar, ARefreshThatChangesNoListMakesNoNewRows) {
    RichRepository rich;
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(rich.repo->path()));
    window->resize(1220, 800);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    expandEverySection(*window);
    RepositorySidebarView& sidebar = sidebarOf(*window);
    // Taken after the sections are expanded, since opening them makes new rows as well. From here
    // on the number must not change.
    const std::uint64_t applied = sidebar.appliedSnapshots();
    const int rows = sidebar.model().count();
    const std::set<store::StoreProperty> loading{store::StoreProperty::isLoadingBranches,
                                                 store::StoreProperty::isLoadingTags,
                                                 store::StoreProperty::isLoadingStashes};
    int loadingChanges = 0;
    // The sidebar is the connection's context object, so Qt drops the connection when the sidebar
    // is destroyed. The count goes up at the beginning and at the end of loading, because the flag
    // changes both times.
    QObject::connect(&window->store(), &RepositoryStore::changed, &sidebar,
                     [&](store::StoreProperty property) {
                         loadingChanges += loading.contains(property) ? 1 : 0;
                     });
    // Nothing in the repository has changed, so the lists read again equal the ones already shown.
    // Three lists with two changes each give the 6 awaited below; without that count the wait
    // could end before the refresh had begun.
    window->store().requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
    // Each of the three lists began and ended loading.
    ASSERT_TRUE(test::waitFor([&] { return loadingChanges >= 6 && sidebarSettled(*window); }));
    // Equal row counts alone would not be enough, because the same rows could have been made anew.
    // The number of applied snapshots rules that out.
    EXPECT_EQ(sidebar.appliedSnapshots(), applied);
    EXPECT_EQ(sidebar.model().count(), rows);
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

// Unmerged paths after a stash pop, without an operation in progress, still give the
// Conflicts row with its count.
TEST(RepositorySidebar, UnmergedPathsWithoutAnOperationShowTheConflictsRow) {
    TempRepo repo;
    repo.commit_file("file.txt", "base\n", "base");
    repo.write("file.txt", "stashed\n");
    repo.git({"stash", "push", "-m", "change"});
    // Commits another text for the line that the stash changed, so the pop below cannot combine
    // the two and leaves the file unmerged.
    repo.commit_file("file.txt", "committed\n", "other");
    // git_result is used because this command is meant to fail and its exit code is what counts.
    EXPECT_NE(repo.git_result({"stash", "pop"}).exit_code, 0);
    // A stash pop is no merge in progress, so git writes no MERGE_HEAD. The window then has only
    // the unmerged path to go by, which is the case under test.
    ASSERT_FALSE(std::filesystem::exists(repo.path() / ".git" / "MERGE_HEAD"));
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(repo.path()));
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    RepositorySidebarView& sidebar = sidebarOf(*window);
    EXPECT_FALSE(window->store().operationState().has_value());
    const std::optional<int> conflicts =
        sidebar.rowOf({Selection::Kind::workspace, WorkspaceSection::conflicts, {}});
    ASSERT_TRUE(conflicts);
    // The filter U keeps unmerged paths. There is one, file.txt, so the badge has to show 1.
    EXPECT_EQ(sidebar.delegate().badgeCount(sidebar.model().row(*conflicts)),
              gitLines(repo.git({"diff", "--name-only", "--diff-filter=U"})).size());
    test::saveScreenshot(*window, "sidebar_conflicts");

    // Resolved, the row goes.
    repo.write("file.txt", "resolved\n");
    // Adding the file replaces its conflicting versions in the index with a single one, which is
    // how git records that a conflict is resolved.
    repo.git({"add", "file.txt"});
    window->store().requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] {
        return sidebarSettled(*window) &&
               !sidebar.rowOf({Selection::Kind::workspace, WorkspaceSection::conflicts, {}});
    }));
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositorySidebar, DarkPaletteScreenshot) {
    RichRepository rich;
    // The dark palette the appearance setting gives, so every role a view draws with is dark.
    windows::applyAppearance(windows::AppearanceMode::dark);
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(rich.repo->path()));
    window->resize(1220, 900);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    expandEverySection(*window);
    // Selects a tag, so that the picture also shows the highlight in dark colours.
    clickRow(sidebarOf(*window), QStringLiteral("sidebar.tag.refs/tags/v2.0"));
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    EXPECT_TRUE(isDarkPalette(sidebarOf(*window).table()->palette()));
    const std::filesystem::path picture = test::saveScreenshot(*window, "sidebar_dark");
    EXPECT_TRUE(test::showsContent(QImage(qpath(picture))));
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
    // The appearance holds for the whole process. It is set back so that tests running later in
    // the same process do not inherit the dark palette.
    windows::applyAppearance(windows::AppearanceMode::system);
}

// The interface language is chosen before the first window and kept by the process, so the
// Chinese picture is taken in a process of its own.
TEST(RepositorySidebar, SimplifiedChineseScreenshot) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Does two things in the child: it names the language to install and it keeps ChineseWindow
    // from skipping itself.
    environment.insert(QLatin1String(childVariable), QStringLiteral("zh_Hans"));
    // The child draws without a display, whatever platform this process runs on.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    // Joins the error output to the standard output, so readAll gives the child's whole report
    // when its exit code is not 0.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again with a filter that lets a single test run, the one that
    // installs the language.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RepositorySidebarChild.ChineseWindow")});
    // The wait is given in milliseconds, so the child has 240 seconds. It also returns false when
    // the child could not be started.
    ASSERT_TRUE(child.waitForFinished(240'000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

TEST(RepositorySidebarChild, ChineseWindow) {
    const QString language = qEnvironmentVariable(childVariable);
    if (language.isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by SimplifiedChineseScreenshot";
    }
    // Installed before the window is made, so that the texts set while its views are built come
    // from the translation.
    ASSERT_TRUE(text::installCatalogTranslation(*QCoreApplication::instance(), language));
    RichRepository rich;
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(rich.repo->path()));
    window->resize(1220, 900);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    expandEverySection(*window);
    RepositorySidebarView& sidebar = sidebarOf(*window);
    const std::optional<int> tags =
        rowWithIdentifier(sidebar, QStringLiteral("sidebar.section.tags"));
    ASSERT_TRUE(tags);
    EXPECT_EQ(sidebar.delegate().rowTitle(sidebar.model().row(*tags)), QStringLiteral("标签"));
    EXPECT_EQ(sidebar.filterField()->placeholderText(), text::LocalizedText::sidebarFilter());
    // The comparison above would hold without any translation too, as both sides use the same
    // lookup. This one shows that the text really differs from the English.
    EXPECT_NE(sidebar.filterField()->placeholderText(), QStringLiteral("Filter"));
    test::saveScreenshot(*window, "sidebar_zh_Hans");
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

}  // namespace
}  // namespace corvane::views

namespace corvane::views {
namespace {

using testing::settled;

// Lists the visible texts of a menu in their order, without separators. With enabledOnly it leaves
// out the greyed entries, so comparing both lists tells an entry that is disabled from one that is
// absent.
std::vector<QString> menuTitles(const QMenu& menu, bool enabledOnly = false) {
    std::vector<QString> titles;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator() && (!enabledOnly || action->isEnabled())) {
            titles.push_back(action->text());
        }
    }
    return titles;
}

// Passes the titles through the same conversion the menus use for their entries, so the
// expectations do not spell out how a menu writes a title.
std::vector<QString> actionTitles(std::initializer_list<QString> titles) {
    std::vector<QString> shown;
    for (const QString& title : titles) {
        shown.push_back(text::LocalizedText::forAction(title));
    }
    return shown;
}

// Builds the menu of a row without opening it, so its actions can be read or triggered with no
// event loop of its own. The result is null when the row is not shown and also when it has no
// menu. The failure is added by hand because gtest's ASSERT macros cannot be used in a function
// that returns a value.
std::unique_ptr<QMenu> menuOfRow(RepositorySidebarView& sidebar, const QString& identifier) {
    const std::optional<int> row = rowWithIdentifier(sidebar, identifier);
    if (!row) {
        ADD_FAILURE() << "no row " << identifier.toStdString();
        return nullptr;
    }
    return sidebar.contextMenu(*row);
}

// Triggers the first enabled entry with this title and tells whether there was one. A row that is
// not shown, a row without a menu and a disabled entry all give false, so callers wrap it in
// ASSERT_TRUE. The menu lives until the function returns, so the action is still there while it
// runs.
bool choose(RepositorySidebarView& sidebar, const QString& identifier, const QString& title) {
    std::unique_ptr<QMenu> menu = menuOfRow(sidebar, identifier);
    for (QAction* action : menu ? menu->actions() : QList<QAction*>{}) {
        if (action->text() == text::LocalizedText::forAction(title) && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Builds the row identifier from a short branch name: "feature/login" becomes
// "sidebar.branch.refs/heads/feature/login".
QString branchRow(const char* name) {
    return QStringLiteral("sidebar.branch.refs/heads/") + QString::fromUtf8(name);
}

// The real window on the rich repository, every section of its sidebar expanded.
std::unique_ptr<RepositoryWindow> expandedWindow(const RichRepository& rich) {
    // The caller owns the window and ends its test with closeNow(). The repository must outlive
    // the window, so callers declare it first.
    auto window = std::make_unique<RepositoryWindow>(
        client::GitClient::Options{}, QString::fromStdString(rich.repo->path().string()));
    window->resize(1000, 900);
    window->show();
    // EXPECT and not ASSERT, since the function has to return the window; the caller goes on even
    // if the wait failed.
    EXPECT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    expandEverySection(*window);
    return window;
}

TEST(RepositorySidebar, EachRowKindHasItsMenuInOrder) {
    RichRepository rich;
    const std::unique_ptr<RepositoryWindow> window = expandedWindow(rich);
    RepositorySidebarView& sidebar = sidebarOf(*window);
    store::RepositoryStore& store = window->store();
    // The branch menus depend on which branches have a worktree. The list is loaded here and must
    // hold both, the clone's own and the linked one, before any menu is built.
    store.loadWorktrees(false);
    ASSERT_TRUE(
        test::waitFor([&] { return store.worktrees().size() >= 2 && sidebarSettled(*window); }));
    using text::LocalizedText;

    // Goes through every row, so headers and folders are checked as well: they fall to the default
    // case and must have no menu.
    for (int index = 0; index < sidebar.model().count(); ++index) {
        const RepositorySidebarRow& row = sidebar.model().row(index);
        std::unique_ptr<QMenu> menu = sidebar.contextMenu(index);
        SCOPED_TRACE(RepositorySidebarTableModel::identifier(row).toStdString());
        std::vector<QString> expected;
        switch (row.kind) {
            case Kind::branch: {
                const bindings::BranchInfo& b = row.as<bindings::BranchInfo>();
                expected = actionTitles(
                    {LocalizedText::branchShowInHistory(), LocalizedText::fastForwardTitle()});
                // The current branch cannot be switched to, merged into itself or rebased onto
                // itself, so these three entries are expected for the other branches only. For
                // feature/login, which has no worktree, the finished list has nine entries.
                if (!b.isHead) {
                    for (const QString& title :
                         actionTitles({LocalizedText::branchSwitch(),
                                       LocalizedText::branchMergeIntoCurrent(),
                                       LocalizedText::branchRebaseCurrentOnto()})) {
                        expected.push_back(title);
                    }
                }
                for (const QString& title : actionTitles({LocalizedText::branchCreateHere(),
                                                          LocalizedText::worktreeCreate(),
                                                          LocalizedText::branchRename()})) {
                    expected.push_back(title);
                }
                // For wt-branch the two worktree entries come on top, which makes eleven. Their
                // place is between Rename and Delete, so they have to be added in this order.
                if (!store.worktreesForBranch(b).empty()) {
                    expected.push_back(LocalizedText::forAction(LocalizedText::worktreeRemove()));
                    expected.push_back(LocalizedText::forAction(LocalizedText::worktreeTitle()));
                }
                if (!b.isHead) {
                    expected.push_back(LocalizedText::forAction(LocalizedText::branchDelete()));
                }
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menuTitles(*menu), expected);
                // Without an upstream there is nothing to fast-forward from.
                EXPECT_EQ(menu->actions().at(1)->isEnabled(), store.canFastForwardBranch(b, true));
                // Fast-forward stays in the menu for such a branch but is greyed. It can be
                // reached as action 1 because no separator stands before it.
                if (!b.upstream) {
                    EXPECT_FALSE(menu->actions().at(1)->isEnabled());
                }
                break;
            }
            case Kind::tag: {
                const bindings::TagInfo& t = row.as<bindings::TagInfo>();
                expected = actionTitles({LocalizedText::branchShowInHistory()});
                // v1.0 and v2.0 lead to a commit, so their menu has five entries; tree-tag leads
                // to a tree and has four, without creating a branch.
                if (t.targetType == "commit") {
                    expected.push_back(LocalizedText::forAction(LocalizedText::branchCreateHere()));
                }
                for (const QString& title :
                     actionTitles({LocalizedText::tagCheckout(), LocalizedText::tagPush(),
                                   LocalizedText::tagDelete()})) {
                    expected.push_back(title);
                }
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menuTitles(*menu), expected);
                break;
            }
            case Kind::remote:
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menuTitles(*menu),
                          actionTitles({LocalizedText::remoteFetch(), LocalizedText::remoteEdit(),
                                        LocalizedText::remoteDelete()}));
                break;
            case Kind::remoteBranch:
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menuTitles(*menu), actionTitles({LocalizedText::branchShowInHistory(),
                                                           LocalizedText::branchMergeIntoCurrent(),
                                                           LocalizedText::branchRebaseCurrentOnto(),
                                                           LocalizedText::branchCreateHere(),
                                                           LocalizedText::worktreeCreate()}));
                // actions() counts separators, which menuTitles leaves out. Five actions for five
                // titles therefore means that this menu has no separator.
                EXPECT_EQ(menu->actions().size(), 5);
                break;
            case Kind::stash:
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menuTitles(*menu),
                          actionTitles({LocalizedText::stashApply(), LocalizedText::stashPop(),
                                        LocalizedText::stashBranch(), LocalizedText::stashDrop()}));
                // The view marks the entry with a dynamic property. Where it is not set,
                // property() gives an invalid value that reads as false, so the check fails as it
                // should.
                EXPECT_TRUE(menu->actions().last()->property("destructive").toBool());
                break;
            case Kind::workspace:
                // File Status offers the commit editor and the reset of the working tree; the
                // Worktrees row the worktrees page's own menu without a worktree.
                if (row.workspace == WorkspaceSection::fileStatus) {
                    ASSERT_NE(menu, nullptr);
                    EXPECT_EQ(menuTitles(*menu), actionTitles({LocalizedText::fileDiscardCommit(),
                                                               LocalizedText::fileDiscardReset()}));
                } else if (row.workspace == WorkspaceSection::worktrees) {
                    ASSERT_NE(menu, nullptr);
                    EXPECT_EQ(menuTitles(*menu), actionTitles({LocalizedText::worktreeCreate(),
                                                               LocalizedText::actionRefresh()}));
                } else {
                    EXPECT_EQ(menu, nullptr);
                }
                break;
            default:
                EXPECT_EQ(menu, nullptr);
                break;
        }
    }

    // The pictures of the menus, opened where a secondary click opens them.
    for (const auto& [identifier, name] :
         {std::pair{branchRow("feature/login"), "sidebar_menu_branch"},
          std::pair{QStringLiteral("sidebar.tag.refs/tags/v1.0"), "sidebar_menu_tag"},
          std::pair{QStringLiteral("sidebar.remote.origin"), "sidebar_menu_remote"},
          std::pair{QStringLiteral("sidebar.remoteBranch.refs/remotes/origin/feature/x"),
                    "sidebar_menu_remote_branch"},
          std::pair{QStringLiteral("sidebar.stash.stash@{0}"), "sidebar_menu_stash"},
          std::pair{QStringLiteral("sidebar.section.fileStatus"), "sidebar_menu_file_status"},
          std::pair{QStringLiteral("sidebar.section.worktrees"), "sidebar_menu_worktrees"}}) {
        const std::optional<int> row = rowWithIdentifier(sidebar, identifier);
        ASSERT_TRUE(row) << identifier.toStdString();
        std::unique_ptr<QMenu> menu = sidebar.contextMenu(*row);
        ASSERT_NE(menu, nullptr);
        // popup() returns at once, unlike exec(), so the test can take the picture and close the
        // menu itself. The row's centre is in viewport coordinates and has to be mapped to the
        // screen.
        menu->popup(sidebar.table()->viewport()->mapToGlobal(rowRect(sidebar, *row).center()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        test::saveScreenshot(*menu, name);
        menu->close();
    }

    // A remote branch's Show in History opens the Remotes section even when it was collapsed.
    const std::optional<int> remoteBranch = rowWithIdentifier(
        sidebar, QStringLiteral("sidebar.remoteBranch.refs/remotes/origin/feature/x"));
    ASSERT_TRUE(remoteBranch);
    // The menu is built while the row is still shown. Folding the section next takes the row away,
    // and the action has to work from what the menu remembers.
    std::unique_ptr<QMenu> remoteBranchMenu = sidebar.contextMenu(*remoteBranch);
    ASSERT_NE(remoteBranchMenu, nullptr);
    clickDisclosure(sidebar, RepositorySidebarSection::remotes);
    ASSERT_FALSE(sidebar.scene().isExpanded(RepositorySidebarSection::remotes));
    // The first entry is Show in History. The section counts as expanded right after the action,
    // while the rows follow later and are waited for below.
    remoteBranchMenu->actions().front()->trigger();
    EXPECT_TRUE(sidebar.scene().isExpanded(RepositorySidebarSection::remotes));
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    window->closeNow();
}

// A secondary click opens a row's menu and does nothing else: the page, the history's filter
// and the row marked stay as they were, whatever the menu is chosen from afterwards.
TEST(RepositorySidebar, ASecondaryClickOnAnyRowKindOpensItsMenuAndChangesNoPage) {
    RichRepository rich;
    const std::unique_ptr<RepositoryWindow> window = expandedWindow(rich);
    RepositorySidebarView& sidebar = sidebarOf(*window);
    store::RepositoryStore& store = window->store();
    // Starts from a page and a filter setting that a plain click on these rows would replace, so
    // that a secondary click acting like a plain one would be noticed.
    store.assignWorkspaceSection(WorkspaceSection::history);
    store.assignHistoryAllBranches(true);
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    // Gathers what a row could change in the store into one value. The same lambda is called again
    // after each menu, and one comparison covers the six parts.
    const auto state = [&] {
        return std::make_tuple(store.workspaceSection(), store.historyAllBranches(),
                               store.historyRefFilter(), store.selectedTagName(),
                               store.selectedRemoteName(), store.selectedStashReference());
    };
    const auto before = state();
    const QModelIndex current = sidebar.table()->currentIndex();
    for (const QString& identifier :
         {branchRow("feature/login"), QStringLiteral("sidebar.tag.refs/tags/v1.0"),
          QStringLiteral("sidebar.remote.origin"),
          QStringLiteral("sidebar.remoteBranch.refs/remotes/origin/feature/x"),
          QStringLiteral("sidebar.stash.stash@{0}"), QStringLiteral("sidebar.section.fileStatus"),
          QStringLiteral("sidebar.section.worktrees")}) {
        SCOPED_TRACE(identifier.toStdString());
        const std::optional<int> row = rowWithIdentifier(sidebar, identifier);
        ASSERT_TRUE(row);
        const QPoint point = rowRect(sidebar, *row).center();
        // The menu runs its own loop until it closes: it is counted and closed from there.
        int menus = 0;
        // A menu opened by exec() does not return to the test until it closes, so nothing after
        // the click could close it. The timer fires inside the menu's own loop, counts the popup
        // if it is a menu, and closes it, which lets the click return.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menus += qobject_cast<QMenu*>(popup) != nullptr ? 1 : 0;
                popup->close();
            }
        });
        closer.start();
        QTest::mouseClick(sidebar.table()->viewport(), Qt::RightButton, {}, point);
        if (menus == 0) {
            // Where the platform leaves the menu to a context-menu event of its own.
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point,
                                        sidebar.table()->viewport()->mapToGlobal(point));
            QApplication::sendEvent(sidebar.table()->viewport(), &menuEvent);
        }
        closer.stop();
        // Exactly one: 0 means that neither the click nor the context-menu event opened a menu,
        // and 2 that the menu came up again after it was closed.
        EXPECT_EQ(menus, 1);
        // Lets changes that were queued while the menu was open take effect, so that the
        // comparison does not run before them.
        QCoreApplication::processEvents();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(sidebar.table()->currentIndex(), current);
    }
    window->closeNow();
}

// The File Status row's Commit… focuses the commit editor and its Reset… asks before discarding
// the working tree's changes (offered only while there are some); the worktree menu, for the
// Worktrees row and for each worktree of the list, offers what each worktree allows, and its
// Remove asks first.
TEST(RepositorySidebar, FileStatusAndWorktreeMenusReachTheirSheets) {
    RichRepository rich;
    TempRepo& repo = *rich.repo;
    auto window =
        std::make_unique<RepositoryWindow>(client::GitClient::Options{}, qpath(repo.path()));
    window->resize(1000, 900);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    RepositorySidebarView& sidebar = sidebarOf(*window);
    store::RepositoryStore& store = window->store();
    using text::LocalizedText;
    const QString fileStatus = QStringLiteral("sidebar.section.fileStatus");
    const QString worktrees = QStringLiteral("sidebar.section.worktrees");

    // A clean tree has nothing to reset.
    ASSERT_TRUE(store.snapshot()->files.empty());
    // Both entries are in the menu at this point; reading only the enabled ones shows that Reset
    // is greyed.
    std::unique_ptr<QMenu> clean = menuOfRow(sidebar, fileStatus);
    ASSERT_NE(clean, nullptr);
    EXPECT_EQ(menuTitles(*clean, true), actionTitles({LocalizedText::fileDiscardCommit()}));

    // Moves to another page first, so that arriving at File Status is the work of the menu entry
    // and not the state from before.
    store.selectWorkspaceSection(WorkspaceSection::history);
    const auto focusRevision = store.commitEditorFocusRevision();
    ASSERT_TRUE(choose(sidebar, fileStatus, LocalizedText::fileDiscardCommit()));
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::fileStatus);
    // Focus is asked for through a counter, not a flag, so a second request is seen even if the
    // page is open already. One choice must raise it by exactly one.
    EXPECT_EQ(store.commitEditorFocusRevision(), focusRevision + 1);

    repo.write("file.txt", "changed\n");
    store.requestRefresh(true, store::RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] {
        return sidebarSettled(*window) && store.snapshot() && store.snapshot()->files.size() == 1;
    }));
    store.selectWorkspaceSection(WorkspaceSection::history);
    ASSERT_TRUE(choose(sidebar, fileStatus, LocalizedText::fileDiscardReset()));
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::fileStatus);
    ASSERT_TRUE(store.fileDiscardConfirmation().has_value());
    ASSERT_EQ(store.fileDiscardConfirmation()->changes.size(), 1u);
    EXPECT_EQ(store.fileDiscardConfirmation()->changes.front().displayPath, "file.txt");
    // Asking changed nothing yet.
    EXPECT_EQ(repo.read("file.txt"), "changed\n");
    // Takes the question back, which leaves the changed file in place and lets the following steps
    // start without an open question.
    store.dismissFileDiscardConfirmation();

    // The Worktrees row: a new worktree from HEAD, and a reload of the list.
    ASSERT_TRUE(choose(sidebar, worktrees, LocalizedText::worktreeCreate()));
    ASSERT_TRUE(store.worktreeCreateRequest().has_value());
    // The start point may be given by name or as the commit HEAD has now; both stand for the same
    // commit.
    EXPECT_TRUE(store.worktreeStartPoint() == QStringLiteral("HEAD") ||
                store.worktreeStartPoint().toStdString() == repo.head())
        << store.worktreeStartPoint().toStdString();
    // Withdraws the request without creating anything, so the repository still has its two
    // worktrees for the checks below.
    store.assignWorktreeCreateRequest(std::nullopt);
    ASSERT_TRUE(
        test::waitFor([&] { return sidebarSettled(*window) && !store.isLoadingWorktrees(); }));
    ASSERT_TRUE(choose(sidebar, worktrees, LocalizedText::actionRefresh()));
    ASSERT_TRUE(test::waitFor(
        [&] { return !store.isLoadingWorktrees() && store.worktrees().size() == 2; }));

    // Each worktree of the list: the one open here can be neither opened again nor removed; the
    // linked one can, and its Remove asks first.
    const std::vector<bindings::WorktreeInfo> listed = store.worktrees();
    // The iterators point into a copy of the list, so they stay valid when the store loads its
    // worktrees again.
    const auto current = std::find_if(listed.begin(), listed.end(),
                                      [](const bindings::WorktreeInfo& w) { return w.isCurrent; });
    const auto linked = std::find_if(listed.begin(), listed.end(),
                                     [](const bindings::WorktreeInfo& w) { return !w.isCurrent; });
    ASSERT_NE(current, listed.end());
    ASSERT_NE(linked, listed.end());
    const std::vector<QString> all =
        actionTitles({LocalizedText::worktreeOpenCorvane(), LocalizedText::actionOpenInFinder(),
                      LocalizedText::actionCopyPath(), LocalizedText::worktreeCreate(),
                      LocalizedText::actionRefresh(), LocalizedText::worktreeRemove()});
    std::unique_ptr<QMenu> ofCurrent = worktreeContextMenu(store, *current);
    EXPECT_EQ(menuTitles(*ofCurrent), all);
    // Compared with the full list above, two entries are greyed: opening the worktree in a window
    // and removing it. They stay visible, so the menu has the same order for all worktrees.
    EXPECT_EQ(menuTitles(*ofCurrent, true),
              actionTitles({LocalizedText::actionOpenInFinder(), LocalizedText::actionCopyPath(),
                            LocalizedText::worktreeCreate(), LocalizedText::actionRefresh()}));
    std::unique_ptr<QMenu> ofLinked = worktreeContextMenu(store, *linked);
    EXPECT_EQ(menuTitles(*ofLinked, true), all);
    QAction* remove = ofLinked->findChild<QAction*>(QStringLiteral("worktree.context.remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->property("destructive").toBool());
    // Triggering Remove only stores the question. The folder checked two steps below must still be
    // there, and clearing the confirmation leaves it so.
    remove->trigger();
    ASSERT_TRUE(store.worktreeRemoveConfirmation().has_value());
    EXPECT_EQ(store.worktreeRemoveConfirmation()->worktree, *linked);
    EXPECT_TRUE(std::filesystem::exists(rich.worktreeHome.path() / "linked"));
    store.assignWorktreeRemoveConfirmation(std::nullopt);

    // Copy Path puts the path as it is shown on the clipboard.
    QAction* copy = nullptr;
    for (QAction* action : ofLinked->actions()) {
        if (action->text() == LocalizedText::forAction(LocalizedText::actionCopyPath())) {
            copy = action;
        }
    }
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(linked->displayPath));

    // A worktree whose path cannot be shown faithfully is neither revealed nor copied, and one
    // without a head commit is no start for another.
    bindings::WorktreeInfo lossy = *linked;
    lossy.isLossyDisplay = true;
    lossy.headOid.clear();
    std::unique_ptr<QMenu> ofLossy = worktreeContextMenu(store, lossy);
    EXPECT_EQ(menuTitles(*ofLossy, true), actionTitles({LocalizedText::actionRefresh()}));
    window->closeNow();
}

// Double-click switches, the menu's merge and rebase ask first and then run, Delete Branch opens
// the delete sheet, and a stash entry's double-click asks before popping it: git checks each.
TEST(RepositorySidebar, MenuAndDoubleClickActionsAskFirstAndReachGit) {
    // Each branch adds a file of its own after the common start, so the merge and the rebase below
    // run without conflicts. The stash changes a.txt, which none of the branches touches
    // afterwards, so it can be popped at any later point.
    TempRepo repo;
    repo.commit_file("a.txt", "base\n", "base");
    repo.create_branch("side");
    repo.create_branch("other");
    repo.checkout("side");
    repo.commit_file("s.txt", "s\n", "side work");
    repo.checkout("other");
    repo.commit_file("o.txt", "o\n", "other work");
    repo.checkout("main");
    repo.commit_file("m.txt", "m\n", "main work");
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "--quiet", "-m", "kept"});
    auto window = std::make_unique<RepositoryWindow>(client::GitClient::Options{},
                                                     QString::fromStdString(repo.path().string()));
    window->resize(1000, 800);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    expandEverySection(*window);
    RepositorySidebarView& sidebar = sidebarOf(*window);
    store::RepositoryStore& store = window->store();
    TabSheetHost& host = *window->content().sheets();
    using text::LocalizedText;
    const auto current = [&] {
        // Git ends the name with a newline, which is cut off so the name can be compared directly.
        std::string name = repo.git({"branch", "--show-current"});
        name.pop_back();
        return name;
    };
    // What the pointer sends for a double-click: press, release, double-click, release. The
    // double-click event alone is not one to a list: it only counts on the row the press chose.
    const auto doubleClick = [&](const QString& identifier) {
        const std::optional<int> row = rowWithIdentifier(sidebar, identifier);
        ASSERT_TRUE(row) << identifier.toStdString();
        const QPoint point = rowRect(sidebar, *row).center();
        QWidget* viewport = sidebar.table()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, point);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    };
    // Presses the sheet's button until its question is gone: a repository read again under the
    // question makes the first press only say so.
    const auto answer = [&](const QString& title, const std::function<bool()>& asked) {
        // The buttons are searched anew on each attempt, as the sheet may have been built again
        // after the first press. Only visible ones with the wanted title count. After two presses
        // the question must be gone, otherwise the check behind the loop fails.
        for (int attempt = 0; attempt < 2 && asked(); ++attempt) {
            QPushButton* found = nullptr;
            for (QPushButton* button : host.sheet()->findChildren<QPushButton*>()) {
                if (button->text() == LocalizedText::forAction(title) && button->isVisible()) {
                    found = button;
                }
            }
            ASSERT_NE(found, nullptr) << title.toStdString();
            QTest::mouseClick(found, Qt::LeftButton);
        }
        EXPECT_FALSE(asked());
    };

    // A clean tree switches at once on a double-click.
    doubleClick(branchRow("side"));
    // Git is asked as well as the store: the switch may be done in git while the store is still
    // reading the result, and the next step needs both.
    ASSERT_TRUE(test::waitFor([&] { return current() == "side" && settled(store); }));
    // A row's menu is made from the row as shown: until the rows follow the switch, "main" is
    // still the current branch there, whose menu has no Switch.
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    ASSERT_TRUE(choose(sidebar, branchRow("main"), LocalizedText::branchSwitch()));
    ASSERT_TRUE(test::waitFor([&] { return current() == "main" && settled(store); }));
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));

    // Merge into the current branch: asked, then git merges.
    ASSERT_TRUE(choose(sidebar, branchRow("side"), LocalizedText::branchMergeIntoCurrent()));
    // The question is put into the store first and the sheet follows from it, so the sheet has to
    // be waited for before its button can be pressed.
    ASSERT_TRUE(test::waitFor([&] { return host.showsSheet(); }));
    // The history that the row's click showed has loaded beneath the question.
    ASSERT_TRUE(test::waitFor([&] { return !store.isLoadingHistory(); }));
    test::saveScreenshot(*window, "sidebar_merge_question");
    answer(LocalizedText::syncMerge(),
           [&] { return store.branchIntegrationConfirmation().has_value(); });
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(repo.git({"merge-base", "--is-ancestor", "side", "HEAD"}), "");
    // main has a commit that side does not have, so git cannot simply move it forward and has to
    // make a merge commit; before this there was none.
    EXPECT_EQ(repo.git({"rev-list", "--count", "--merges", "HEAD"}), "1\n");

    // Rebase the current branch onto another: asked, then git rebases.
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    ASSERT_TRUE(choose(sidebar, branchRow("other"), LocalizedText::branchRebaseCurrentOnto()));
    ASSERT_TRUE(test::waitFor([&] { return host.showsSheet(); }));
    answer(LocalizedText::syncRebase(),
           [&] { return store.branchIntegrationConfirmation().has_value(); });
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(repo.git({"merge-base", "--is-ancestor", "other", "HEAD"}), "");
    // Git works on a detached HEAD during a rebase. Being on main again shows that the rebase ran
    // to its end.
    EXPECT_EQ(current(), "main");

    // Delete Branch opens the delete sheet; the side branch is merged, so Delete is offered.
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    ASSERT_TRUE(choose(sidebar, branchRow("side"), LocalizedText::branchDelete()));
    ASSERT_TRUE(store.branchDeleteConfirmation().has_value());
    // The question is there at once, but whether it may be confirmed is known only later. Pressing
    // the button before both conditions hold could meet a sheet that does not accept it yet.
    ASSERT_TRUE(
        test::waitFor([&] { return store.canConfirmBranchDeletion() && host.showsSheet(); }));
    answer(LocalizedText::branchDelete(),
           [&] { return store.branchDeleteConfirmation().has_value(); });
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(repo.git({"branch", "--list", "side"}), "");

    // A stash entry's double-click asks; popping restores its change and drops it.
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    doubleClick(QStringLiteral("sidebar.stash.stash@{0}"));
    ASSERT_TRUE(test::waitFor([&] { return store.stashActionConfirmation().has_value(); }));
    // The entry is still in git's list while the question is open, so the double-click alone has
    // popped nothing.
    EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On main: kept\n");
    ASSERT_TRUE(test::waitFor([&] { return host.showsSheet(); }));
    answer(LocalizedText::stashPop(), [&] { return store.stashActionConfirmation().has_value(); });
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(repo.git({"stash", "list"}), "");
    EXPECT_EQ(repo.read("a.txt"), "stashed\n");

    // With the change back in the tree, a double-click asks before it switches, and the switch
    // keeps the change.
    ASSERT_TRUE(test::waitFor([&] { return sidebarSettled(*window); }));
    doubleClick(branchRow("other"));
    ASSERT_TRUE(test::waitFor([&] { return store.branchSwitchConfirmation().has_value(); }));
    ASSERT_TRUE(test::waitFor([&] { return host.showsSheet(); }));
    // Still on main while the question is open: with a changed file in the tree, the double-click
    // does not switch at once as it did at the beginning.
    EXPECT_EQ(current(), "main");
    answer(LocalizedText::branchSwitch(),
           [&] { return store.branchSwitchConfirmation().has_value(); });
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && current() == "other"; }));
    // a.txt is the same in both branches, so git can carry the uncommitted change over to the
    // other branch as it is.
    EXPECT_EQ(repo.read("a.txt"), "stashed\n");
    window->closeNow();
}

}  // namespace
}  // namespace corvane::views
