/*
 * Builds sidebar rows from hand-made repository lists and checks them as short texts, so an
 * expected list reads in the order the sidebar shows it. The makers at the top fill the binding
 * structs, makeSidebarSnapshot turns them and the scene values into rows, and describe and
 * sectionContent reduce those rows to strings. Two seeded tests go further: one compares branch
 * folding with a simple second implementation, the other replays a computed change on the old rows
 * and through the table model. The last tests cover how collapsed sets are stored and what
 * revealing a selection opens.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "views/library/repository_sidebar_rows.h"
#include "views/library/repository_sidebar_scene.h"
#include "views/library/repository_sidebar_table_model.h"

// The sidebar's rows as a pure function of the tab's lists and the window's scene values, the
// change from one list of rows to the next, and the stored scene values.
namespace corvane::views {
namespace {

using SidebarRow = RepositorySidebarRow;
using Kind = RepositorySidebarRow::Kind;
using Selection = store::RepositorySidebarSelection;

// Copies the chars one for one without decoding, so a name that is not valid UTF-8 keeps its exact
// bytes. The braces pick vector's iterator-pair constructor here.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The raw name and the display name come from the same string, and the oid is a fixed 40
// characters, so two branches made here differ only in name and upstream.
bindings::BranchInfo branch(const std::string& name, std::optional<std::string> upstream = {}) {
    bindings::BranchInfo made;
    made.fullName = "refs/heads/" + name;
    made.reference = bytes(made.fullName);
    made.name = bytes(name);
    made.displayName = name;
    made.oid = std::string(40, 'a');
    // The bytes have to be copied before upstream is moved into upstreamDisplayName below; after
    // the move the string's content is unspecified. Without an upstream both fields stay empty.
    if (upstream) {
        made.upstream = bytes(*upstream);
    }
    made.upstreamDisplayName = std::move(upstream);
    return made;
}

// Takes the full name apart from the remote and the branch name, so a test can make two entries
// with one full name but a different remote. The struct is filled by position, so the order of the
// values must follow its fields.
bindings::RemoteBranchInfo remoteBranch(const std::string& fullName, const std::string& remote,
                                        const std::string& name, const std::string& oid) {
    return {fullName, bytes(fullName), bytes(remote), remote, bytes(name), name, oid};
}

// The usual form: the full name is put together from the parts, so remote "origin" and name "main"
// give refs/remotes/origin/main.
bindings::RemoteBranchInfo remoteBranch(const std::string& remote, const std::string& name) {
    return remoteBranch("refs/remotes/" + remote + "/" + name, remote, name, std::string(40, 'b'));
}

bindings::RemoteInfo remote(const std::string& name, const std::string& fetchUrl,
                            const std::string& pushUrl) {
    return {{name.begin(), name.end()}, name, fetchUrl, pushUrl};
}

bindings::TagInfo tag(const std::string& name) {
    bindings::TagInfo made;
    made.fullName = "refs/tags/" + name;
    made.name.assign(name.begin(), name.end());
    made.displayName = name;
    made.targetOid = "1234567";
    made.targetType = "commit";
    return made;
}

// A row as a short text: "b:name", "f:path@depth", "t:name", "r:name", "rb:fullName", "s:ref",
// "w:section", "sec:raw", "load:raw", "msg:raw:text", "err:raw:text", "wh", "rh".
std::string describe(const SidebarRow& row) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a new kind; a value that matches no case ends as "?", which equals no expected text.
    switch (row.kind) {
        case Kind::workspaceHeader:
            return "wh";
        case Kind::repositoryHeader:
            return "rh";
        case Kind::workspace:
            // Prints the enumerator's number, so expected texts such as "w:0" and "w:6" depend on
            // the order in which the workspace sections are declared.
            return "w:" + std::to_string(static_cast<int>(row.workspace));
        case Kind::section:
            return "sec:" + sidebarSectionRawValue(row.section).toStdString();
        case Kind::loading:
            return "load:" + sidebarSectionRawValue(row.section).toStdString();
        case Kind::message:
            return std::string(row.isError ? "err:" : "msg:") +
                   sidebarSectionRawValue(row.section).toStdString() + ":" +
                   row.message.toStdString();
        case Kind::branch:
            return "b:" + row.as<bindings::BranchInfo>().displayName;
        case Kind::branchFolder: {
            const auto& folder = row.as<RepositorySidebarBranchFolder>();
            return "f:" + folder.fullName.toStdString() + "@" + std::to_string(folder.depth);
        }
        case Kind::tag:
            return "t:" + row.as<bindings::TagInfo>().displayName;
        case Kind::remote:
            return "r:" + row.as<bindings::RemoteInfo>().displayName;
        case Kind::remoteBranch:
            return "rb:" + row.as<bindings::RemoteBranchInfo>().fullName;
        case Kind::stash:
            return "s:" + row.as<bindings::StashEntry>().reference;
    }
    return "?";
}

// Keeps row order and repeats, so comparing two results checks count, order and kind at once, but
// not fields that the short texts leave out, such as the oid.
std::vector<std::string> describe(const RepositorySidebarRows& rows) {
    std::vector<std::string> texts;
    for (const SidebarRow& row : rows) {
        texts.push_back(describe(row));
    }
    return texts;
}

// The rows between a section's heading and the next heading.
std::vector<std::string> sectionContent(const RepositorySidebarRows& rows,
                                        RepositorySidebarSection section) {
    std::vector<std::string> texts;
    // Starts outside, so the workspace rows above the first heading are never collected.
    bool inside = false;
    for (const SidebarRow& row : rows) {
        // The repository header must end a section as well. Stashes come last, and without this
        // check the pages below that header (w:6 to w:9) would count as stash content. The
        // headings themselves are skipped by the continue.
        if (row.kind == Kind::section || row.kind == Kind::repositoryHeader) {
            inside = row.kind == Kind::section && row.section == section;
            continue;
        }
        if (inside) {
            texts.push_back(describe(row));
        }
    }
    return texts;
}

// Leaves the scene at its defaults, where branches are expanded and tags, remotes and stashes are
// not; a test that needs those three open without a filter sets their flags itself.
RepositorySidebarSnapshotInput openRepository() {
    RepositorySidebarSnapshotInput input;
    input.hasRepository = true;
    return input;
}

// The eleven rows are the two workspace rows on top, four section headings, the repository header
// and four pages below it. The branch "main" is in the list but adds no row, because its section
// is collapsed.
TEST(SidebarSnapshot, ShowsOnlyTheWorkspaceRowsWithoutARepositoryAndElevenRowsCollapsed) {
    RepositorySidebarSnapshotInput input;
    EXPECT_EQ(describe(makeSidebarSnapshot(input)), (std::vector<std::string>{"wh", "w:0"}));
    input.showsConflicts = true;
    EXPECT_EQ(describe(makeSidebarSnapshot(input)), (std::vector<std::string>{"wh", "w:0", "w:1"}));

    input = openRepository();
    input.scene.branchesExpanded = false;
    input.localBranches = {branch("main")};
    EXPECT_EQ(describe(makeSidebarSnapshot(input)),
              (std::vector<std::string>{"wh", "w:0", "sec:branches", "sec:tags", "sec:remotes",
                                        "sec:stashes", "rh", "w:6", "w:7", "w:8", "w:9"}));
    input.showsConflicts = true;
    // The conflicts row w:1 joins the workspace rows on top: 11 + 1 = 12.
    EXPECT_EQ(makeSidebarSnapshot(input).size(), 12u);
}

TEST(SidebarSnapshot, FoldsBranchNamesIntoFoldersInPlainStringOrder) {
    RepositorySidebarSnapshotInput input = openRepository();
    input.localBranches = {branch("main"), branch("feature/b"), branch("feature/a"),
                           branch("feature-x"), branch("fix/ui/menu")};
    // '-' (0x2D) sorts before '/' (0x2F), so feature-x comes ahead of the feature folder. A folder
    // stands where its first branch sorts, and depth counts from 0 right below refs/heads, which
    // gives fix depth 0 and fix/ui depth 1.
    const std::vector<std::string> expanded{
        "b:feature-x",        "f:refs/heads/feature@0", "b:feature/a",   "b:feature/b",
        "f:refs/heads/fix@0", "f:refs/heads/fix/ui@1",  "b:fix/ui/menu", "b:main"};
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
              expanded);

    // A collapsed folder keeps its own row and loses only what is inside it. Entries are full
    // paths from refs/ on, not the short folder name.
    input.scene.collapsedBranchFolders = {QStringLiteral("refs/heads/feature")};
    EXPECT_EQ(
        sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
        (std::vector<std::string>{"b:feature-x", "f:refs/heads/feature@0", "f:refs/heads/fix@0",
                                  "f:refs/heads/fix/ui@1", "b:fix/ui/menu", "b:main"}));
    // The feature folder is still in the collapsed set, yet its branches show: a filter overrides
    // the collapse. The slash is part of the match, which is why feature-x drops out.
    input.scene.filterText = QStringLiteral("feature/");
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
              (std::vector<std::string>{"f:refs/heads/feature@0", "b:feature/a", "b:feature/b"}));

    // Case matters in the order and in the folders; empty pieces add nothing.
    input = openRepository();
    // Upper-case letters have lower code values, so F (0x46) and Z (0x5A) come before a (0x61) and
    // f (0x66). Feature and feature are therefore two folders with other branches between them.
    input.localBranches = {branch("feature/y"), branch("Feature/x"), branch("Zeta"),
                           branch("alpha")};
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
              (std::vector<std::string>{"f:refs/heads/Feature@0", "b:Feature/x", "b:Zeta",
                                        "b:alpha", "f:refs/heads/feature@0", "b:feature/y"}));
}

// The branch rows as a plain fold makes them: names decoded and split into pieces, sorted by
// the scalar values of their composed forms, a folder for each distinct decoded piece.
std::vector<std::string> plainFold(const std::vector<std::string>& names,
                                   const QSet<QString>& collapsed) {
    // Nodes name each other by index and not by pointer, because the vector that holds them grows
    // while the tree is built. The children list serves lookup by piece; the entries list keeps
    // folders and branches mixed in display order.
    struct Node {
        QString path;
        int depth;
        std::vector<std::pair<QString, std::size_t>> children;
        // Folders (index into nodes) and branches (index into sorted), in the order made.
        std::vector<std::pair<bool, std::size_t>> entries;
    };
    std::vector<std::string> sorted = names;
    // The sort has to be stable: two names can compare equal while their bytes differ, for
    // instance é as one character and as e plus an accent, and their input order then decides
    // which row comes first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return sidebarNameLess(QString::fromStdString(a), QString::fromStdString(b));
    });
    // The root has depth -1 so that its direct folders get depth 0. It never prints a row itself,
    // since walk visits only a node's entries.
    std::vector<Node> nodes{{QStringLiteral("refs/heads"), -1, {}, {}}};
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        // Dropping empty pieces makes "x//a" the same as "x/a", and "xa/" a single piece that
        // lands at the root with no folder.
        const QStringList pieces =
            QString::fromStdString(sorted[index]).split(u'/', Qt::SkipEmptyParts);
        std::size_t current = 0;
        // Stops one short of the end: the last piece is the branch itself and gets no folder. A
        // name with a single piece skips the loop and stays at the root.
        for (qsizetype piece = 0; piece + 1 < pieces.size(); ++piece) {
            const auto& children = nodes[current].children;
            const auto found =
                std::find_if(children.begin(), children.end(),
                             [&](const auto& child) { return child.first == pieces[piece]; });
            // Searching all children, and not just the latest one, matters because folders that
            // sort alike but differ in form can take turns in the sorted list; a later branch must
            // rejoin the folder already made.
            if (found != children.end()) {
                current = found->second;
                continue;
            }
            // Growing nodes can move its elements, so the children reference taken above must not
            // be used from here on; the lines below index nodes by current again.
            nodes.push_back(
                {nodes[current].path + u'/' + pieces[piece], nodes[current].depth + 1, {}, {}});
            nodes[current].children.emplace_back(pieces[piece], nodes.size() - 1);
            // The entry is added only when the folder is made, which fixes the folder's place at
            // its first branch.
            nodes[current].entries.emplace_back(true, nodes.size() - 1);
            current = nodes.size() - 1;
        }
        nodes[current].entries.emplace_back(false, index);
    }
    std::vector<std::string> rows;
    // A std::function, because the lambda calls itself and a lambda held in an auto variable
    // cannot name itself in its own body.
    std::function<void(std::size_t)> walk = [&](std::size_t node) {
        for (const auto& [isFolder, index] : nodes[node].entries) {
            if (!isFolder) {
                rows.push_back("b:" + sorted[index]);
                continue;
            }
            rows.push_back("f:" + nodes[index].path.toStdString() + "@" +
                           std::to_string(nodes[index].depth));
            // The folder's row is already pushed at this point, so collapsing hides its content
            // and keeps the folder visible.
            if (!collapsed.contains(nodes[index].path)) {
                walk(index);
            }
        }
    };
    walk(0);
    return rows;
}

TEST(SidebarSnapshot, FoldsAnyNamesAsAPlainFoldDoesSeeded) {
    // Precomposed and decomposed accents, four-byte characters, bytes that are not UTF-8, and
    // pieces that differ only in case or in an accent's form.
    const std::vector<std::string> alphabet{"a",
                                            "B",
                                            "b",
                                            "-",
                                            "/",
                                            "//",
                                            "\xc3\xa9",
                                            "e\xcc\x81",
                                            "\xe2\x82\xac",
                                            "\xf0\x9f\x98\x80",
                                            "\xff",
                                            "\xc3",
                                            "0"};
    // Two pieces of different bytes that decode alike (neither is UTF-8) are one folder.
    {
        RepositorySidebarSnapshotInput input = openRepository();
        // 0xff never occurs in UTF-8, and 0xc3 needs a continuation byte that '/' is not, so each
        // decodes to the replacement character and both branches fall under the same piece.
        input.localBranches = {branch("x\xff/a"), branch("x\xc3/b")};
        const std::vector<std::string> rows =
            sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches);
        EXPECT_EQ(rows, plainFold({"x\xff/a", "x\xc3/b"}, {}));
        // Searching backwards from position 0 can match only at the start, so this counts the
        // texts that begin with "f:", the folder rows.
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const std::string& row) { return row.rfind("f:", 0) == 0; }),
                  1);
    }
    // Every kind of row, named in ASCII and otherwise, has the id of what it selects.
    {
        RepositorySidebarSnapshotInput input = openRepository();
        input.scene.tagsExpanded = true;
        input.scene.remotesExpanded = true;
        input.scene.stashesExpanded = true;
        input.localBranches = {branch("main"), branch("caf\xc3\xa9")};
        input.tags = {tag("v1"), tag("v\xc3\xa9")};
        input.remotes = {remote("origin", "o", "o"), remote("\xc3\xa9", "e", "e")};
        input.remoteBranches = {remoteBranch("origin", "main"),
                                remoteBranch("\xc3\xa9", "caf\xc3\xa9")};
        input.stashes = {{"stash@{0}", 0, std::string(40, 'c'), "main", "wip", 0},
                         {"stash@{1}", 1, std::string(40, 'd'), "caf\xc3\xa9", "\xc3\xa9", 0}};
        int items = 0;
        // Headings and headers give no selection and are passed over, so the count covers just the
        // rows that can be selected.
        for (const SidebarRow& row : makeSidebarSnapshot(input)) {
            if (const std::optional<Selection> selection = row.selection()) {
                EXPECT_EQ(row.id(), sidebarRowID(*selection));
                ++items;
            }
        }
        // File Status above, the four pages below, and the ten items.
        EXPECT_EQ(items, 15);
    }
    // The fixed seed makes a failing round repeatable. The standard defines the numbers mt19937
    // yields, while the results of its distributions may differ between libraries; the remainder
    // operator avoids those.
    std::mt19937 random(2412);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> names;
        const int count = 1 + static_cast<int>(random() % 25);
        for (int index = 0; index < count; ++index) {
            // The leading x guarantees at least one non-empty piece, even when the random parts
            // are all slashes.
            std::string name = "x";
            const int length = 1 + static_cast<int>(random() % 7);
            for (int piece = 0; piece < length; ++piece) {
                name += alphabet[random() % alphabet.size()];
            }
            names.push_back(name);
        }
        RepositorySidebarSnapshotInput input = openRepository();
        std::vector<bindings::BranchInfo> branches;
        for (const std::string& name : names) {
            branches.push_back(branch(name));
        }
        input.localBranches = std::move(branches);
        // Names may repeat within a round, and the plain fold gives each repeat its own row, so
        // the snapshot must keep duplicates too.
        const std::vector<std::string> expanded = plainFold(names, {});
        ASSERT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
                  expanded);
        // Collapsing some of the folders hides what they hold, as in the plain fold.
        QSet<QString> collapsed;
        for (const std::string& row : expanded) {
            if (row.rfind("f:", 0) == 0 && random() % 3 == 0) {
                // Cuts the path out of the row text: in "f:refs/heads/xa@0" the '@' is at 15, so
                // 13 characters from position 2 give refs/heads/xa. The search runs from the back,
                // so only the '@' before the depth counts.
                collapsed.insert(QString::fromStdString(row.substr(2, row.rfind('@') - 2)));
            }
        }
        // The same input is used again with about a third of its folders collapsed. A folder
        // inside a collapsed one may be in the set as well; it then has no row, because the walk
        // stops at its parent.
        input.scene.collapsedBranchFolders = collapsed;
        const RepositorySidebarRows rows = makeSidebarSnapshot(input);
        ASSERT_EQ(sectionContent(rows, RepositorySidebarSection::branches),
                  plainFold(names, collapsed));
        // A row's id is the id of what it selects, whatever its name holds.
        for (const SidebarRow& row : rows) {
            if (const std::optional<Selection> selection = row.selection()) {
                EXPECT_EQ(row.id(), sidebarRowID(*selection));
            }
        }
    }
}

// Branches are collapsed by hand and the other sections by default, so the content expected below
// appears only because a filter is set.
TEST(SidebarSnapshot, FiltersTrimmedIgnoringCaseAndShowsEverySectionWhileFiltering) {
    RepositorySidebarSnapshotInput input = openRepository();
    input.scene.branchesExpanded = false;
    input.localBranches = {branch("main"), branch("fix/ui/menu"),
                           branch("topic", std::string("origin/Café"))};
    input.tags = {tag("v1.0"), tag("fixture")};
    // Origin is found through "fixtures" in its fetch URL. Nothing of upstream's own matches; it
    // is shown because its branch fix/b does.
    input.remotes = {
        remote("origin", "https://example.com/fixtures.git", "https://example.com/p.git"),
        remote("upstream", "https://example.com/u.git", "https://example.com/u.git")};
    input.remoteBranches = {remoteBranch("origin", "main"), remoteBranch("upstream", "fix/b"),
                            remoteBranch("gone", "fix/c")};
    input.stashes = {{"stash@{0}", 0, "c", "fix", "WIP on fix", 0}};

    // Trimming leaves "FIX", which has to match lower-case text in names, URLs and stashes.
    input.scene.filterText = QStringLiteral("  FIX \n");
    const RepositorySidebarRows rows = makeSidebarSnapshot(input);
    EXPECT_EQ(
        sectionContent(rows, RepositorySidebarSection::branches),
        (std::vector<std::string>{"f:refs/heads/fix@0", "f:refs/heads/fix/ui@1", "b:fix/ui/menu"}));
    EXPECT_EQ(sectionContent(rows, RepositorySidebarSection::tags),
              (std::vector<std::string>{"t:fixture"}));
    // A remote found by its URL shows none of its branches that do not match; branches of a
    // remote that is not listed never show.
    EXPECT_EQ(sectionContent(rows, RepositorySidebarSection::remotes),
              (std::vector<std::string>{"r:origin", "r:upstream", "f:refs/remotes/upstream/fix@0",
                                        "rb:refs/remotes/upstream/fix/b"}));
    EXPECT_EQ(sectionContent(rows, RepositorySidebarSection::stashes),
              (std::vector<std::string>{"s:stash@{0}"}));

    // Diacritics and case do not matter; an upstream counts for its branch.
    input.scene.filterText = QStringLiteral("cafe");
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
              (std::vector<std::string>{"b:topic"}));
    // Spaces alone do not filter: the collapsed sections stay collapsed.
    input.scene.filterText = QStringLiteral("   ");
    EXPECT_TRUE(
        sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches).empty());
}

// With an empty list, loading shows the loading row alone. Once loading ends, the row for an empty
// list and the error row can both appear.
TEST(SidebarSnapshot, LoadingEmptyAndErrorRowsFollowTheUnfilteredLists) {
    RepositorySidebarSnapshotInput input = openRepository();
    input.scene.tagsExpanded = true;
    input.scene.remotesExpanded = true;
    input.scene.stashesExpanded = true;
    input.isLoadingTags = true;
    input.isLoadingBranches = true;
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::tags),
              (std::vector<std::string>{"load:tags"}));
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
              (std::vector<std::string>{"load:branches"}));
    // The two errors differ in what stands beside them: tags show "No Tags" followed by the error,
    // while branches show the error alone.
    input.isLoadingTags = false;
    input.tagsError = QStringLiteral("git failed");
    input.branchesError = QStringLiteral("no branches");
    input.isLoadingBranches = false;
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::tags),
              (std::vector<std::string>{"msg:tags:No Tags", "err:tags:git failed"}));
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::branches),
              (std::vector<std::string>{"err:branches:no branches"}));
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::remotes),
              (std::vector<std::string>{"msg:remotes:No Remotes"}));
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::stashes),
              (std::vector<std::string>{"msg:stashes:No Stashes"}));
    // A filter that hides every tag of a non-empty list shows no message.
    input.tags = {tag("v1")};
    // The error text for tags is still set from above, so the empty result also shows that the
    // error row stays away when the list holds a tag and a filter hides it.
    input.scene.filterText = QStringLiteral("nothing");
    EXPECT_TRUE(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::tags).empty());
}

// Both remotes have a branch named release/2024. Folder paths include the remote, so
// refs/remotes/upstream/release can be collapsed without naming origin's folder, and depth starts
// at 0 again under each remote.
TEST(SidebarSnapshot, CollapsedRemotesShowTheirRowOnlyAndFoldersAreKeptApartPerRemote) {
    RepositorySidebarSnapshotInput input = openRepository();
    input.scene.remotesExpanded = true;
    input.remotes = {remote("origin", "o", "o"), remote("upstream", "u", "u")};
    input.remoteBranches = {remoteBranch("origin", "release/2024"),
                            remoteBranch("upstream", "release/2024")};
    input.scene.collapsedRemoteNames = {QStringLiteral("origin")};
    input.scene.collapsedBranchFolders = {QStringLiteral("refs/remotes/upstream/release")};
    EXPECT_EQ(
        sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::remotes),
        (std::vector<std::string>{"r:origin", "r:upstream", "f:refs/remotes/upstream/release@0"}));
    // The filter opens both the collapsed remote and the collapsed folder, though neither set has
    // been changed.
    input.scene.filterText = QStringLiteral("2024");
    EXPECT_EQ(sectionContent(makeSidebarSnapshot(input), RepositorySidebarSection::remotes),
              (std::vector<std::string>{"r:origin", "f:refs/remotes/origin/release@0",
                                        "rb:refs/remotes/origin/release/2024", "r:upstream",
                                        "f:refs/remotes/upstream/release@0",
                                        "rb:refs/remotes/upstream/release/2024"}));
}

// A remote named origin/x beside origin with a branch x/y/z gives two rows with one id: the
// first keeps the id and is the one that can be selected, the second is shown.
TEST(SidebarSnapshot, RepeatedIdsKeepTheFirstRowSelectableAndShowTheOthers) {
    RepositorySidebarSnapshotInput input = openRepository();
    input.scene.remotesExpanded = true;
    input.remotes = {remote("origin", "o", "o"), remote("origin/x", "x", "x")};
    // Origin with x/y/z and origin/x with y/z both spell refs/remotes/origin/x/y/z. The different
    // oid makes the rows unequal in content while their ids agree.
    input.remoteBranches = {remoteBranch("origin", "x/y/z"),
                            remoteBranch("refs/remotes/origin/x/y/z", "origin/x", "y/z", "c")};
    const RepositorySidebarRows rows = makeSidebarSnapshot(input);
    const QString repeated = QStringLiteral("refs/remotes/origin/x/y/z");
    std::vector<int> positions;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].kind == Kind::remoteBranch &&
            rows[index].as<bindings::RemoteBranchInfo>().fullName == repeated.toStdString()) {
            positions.push_back(static_cast<int>(index));
        }
    }
    // Must stop the test on failure, since positions[0] and positions[1] are read below.
    ASSERT_EQ(positions.size(), 2u);
    RepositorySidebarTableModel model;
    // A change is prepared against the rows the model shows at that moment and then applied, so
    // each apply is paired with a fresh prepare from model.shown().
    model.apply(RepositorySidebarTableModel::prepare(model.shown(), rows));
    EXPECT_EQ(model.count(), static_cast<int>(rows.size()));
    EXPECT_TRUE(model.isSelectable(positions[0]));
    EXPECT_FALSE(model.isSelectable(positions[1]));
    // Looking up the second row's id leads to the first row, which matches the first being the
    // selectable one.
    EXPECT_EQ(model.position(rows[positions[1]].id()), positions[0]);
    // A later snapshot without the repeat changes the rows without a fault.
    input.remotes = {remote("origin", "o", "o")};
    // The branch of origin/x is still in remoteBranches; it vanishes because its remote is no
    // longer listed.
    const RepositorySidebarRows fewer = makeSidebarSnapshot(input);
    model.apply(RepositorySidebarTableModel::prepare(model.shown(), fewer));
    EXPECT_EQ(describe(*model.shownRows()), describe(fewer));
}

// Names come from the repository: a tooltip shows a name that looks like markup as its text,
// and the row's identifier carries it unchanged.
TEST(SidebarTableModel, NamesThatLookLikeMarkupStayText) {
    RepositorySidebarSnapshotInput input = openRepository();
    input.localBranches = {branch("<b>bold</b>")};
    RepositorySidebarTableModel model;
    model.apply(RepositorySidebarTableModel::prepare(model.shown(), makeSidebarSnapshot(input)));
    // A local branch is selected by its short name, without refs/heads/, while the selection of a
    // remote branch carries the full reference.
    const std::optional<int> row = model.position(
        sidebarRowID({Selection::Kind::localBranch, store::WorkspaceSection::fileStatus,
                      QStringLiteral("<b>bold</b>")}));
    // An assertion that ends the test, because the optional is dereferenced right after it.
    ASSERT_TRUE(row);
    const QString tip = model.data(model.index(*row), Qt::ToolTipRole).toString();
    // Qt tooltips render text that looks like rich text, so the name has to arrive there escaped;
    // the display and identifier roles checked below carry it as it is.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"))) << tip.toStdString();
    EXPECT_EQ(model.data(model.index(*row), RepositorySidebarTableModel::IdentifierRole).toString(),
              QStringLiteral("sidebar.branch.refs/heads/<b>bold</b>"));
    EXPECT_EQ(model.data(model.index(*row), Qt::DisplayRole).toString(),
              QStringLiteral("<b>bold</b>"));
}

// Applying a change's removals and insertions to the old rows gives the new rows, and the rows
// kept in place are exactly those whose id stayed, in order, with their changed ones reported.
TEST(SidebarRowsChange, TurnsAnyListIntoAnyOtherSeeded) {
    std::mt19937 random(58);
    // Every other round names each branch once and keeps most of them in order, as a refresh
    // does; the others repeat names freely.
    bool distinct = false;
    // Draws from the shared generator and reads distinct at the time of the call, so the flag has
    // to be set before the two lists of a round are made.
    auto makeRows = [&](int size) {
        std::vector<int> names(60);
        std::iota(names.begin(), names.end(), 0);
        std::shuffle(names.begin(), names.end(), random);
        names.resize(static_cast<std::size_t>(size));
        // Sorting the drawn numbers gives two lists of a distinct round the same relative order
        // for the names they share; the swaps below then move a few rows out of it.
        std::sort(names.begin(), names.end());
        // The size check keeps the remainder from dividing by zero on an empty list. Both indices
        // may be equal, in which case the swap changes nothing.
        for (int swap = 0; size > 1 && swap < 2; ++swap) {
            std::swap(names[random() % names.size()], names[random() % names.size()]);
        }
        RepositorySidebarRows rows;
        for (int index = 0; index < size; ++index) {
            // The free rounds draw from 40 names for up to 29 rows, so repeated ids are common
            // there.
            const int name =
                distinct ? names[static_cast<std::size_t>(index)] : static_cast<int>(random() % 40);
            bindings::BranchInfo made = branch("b" + std::to_string(name));
            // A value that varies under the same name gives rows whose id stays while their
            // content changes, which the list of changed rows has to report.
            made.ahead = static_cast<std::uint32_t>(random() % 2);
            if (!distinct && random() % 10 == 0) {
                rows.push_back(
                    SidebarRow::sectionRow(static_cast<RepositorySidebarSection>(random() % 4)));
            } else {
                rows.push_back(SidebarRow::branchRow(made));
            }
        }
        return rows;
    };
    for (int round = 0; round < 800; ++round) {
        SCOPED_TRACE(round);
        distinct = round % 2 == 1;
        // Sizes run from 0 to 29, so filling an empty list and emptying a full one are covered
        // too.
        const RepositorySidebarRows before = makeRows(static_cast<int>(random() % 30));
        const RepositorySidebarRows after = makeRows(static_cast<int>(random() % 30));
        const SidebarRowsChange change = diffSidebarRows(before, after);
        std::vector<std::optional<SidebarRow>> working(before.begin(), before.end());
        int last = static_cast<int>(working.size());
        // Removals are inclusive ranges in old positions, listed from the back so that erasing one
        // does not shift those still to come. With five rows, {3,4} and then {0,1} leave just old
        // row 2. The + 1 turns the inclusive end into the one erase expects.
        for (const auto& [first, end] : change.removals) {
            ASSERT_LE(end, last);
            last = first;
            working.erase(working.begin() + first, working.begin() + end + 1);
        }
        // Starts at -1 so that the first inserted range may begin at row 0.
        int previous = -1;
        // Insertions are inclusive ranges in new positions, from front to back. When position p is
        // filled, everything before it is already final, so p is the right place at once and no
        // offset is needed.
        for (const auto& [first, end] : change.insertions) {
            ASSERT_GT(first, previous);
            previous = end;
            for (int position = first; position <= end; ++position) {
                working.insert(working.begin() + position,
                               after[static_cast<std::size_t>(position)]);
            }
        }
        ASSERT_EQ(working.size(), after.size());
        for (std::size_t index = 0; index < after.size(); ++index) {
            EXPECT_EQ(working[index]->id(), after[index].id());
            // Changed rows are given by new position. The check goes both ways: a reported row
            // must really differ, and an unreported one must be equal. Inserted rows are copied
            // from the new list, so they must not be reported.
            const bool reported = std::find(change.changed.begin(), change.changed.end(),
                                            static_cast<int>(index)) != change.changed.end();
            if (reported) {
                EXPECT_FALSE(*working[index] == after[index]);
            } else {
                EXPECT_TRUE(*working[index] == after[index]);
            }
        }
        // Applying it to the model leaves the model showing the new rows.
        RepositorySidebarTableModel model;
        // The model starts empty, so the first step is an insertion of everything and the second
        // is the change under test.
        model.apply(RepositorySidebarTableModel::prepare(model.shown(), before));
        model.apply(RepositorySidebarTableModel::prepare(model.shown(), after));
        ASSERT_EQ(model.rowCount(), static_cast<int>(after.size()));
        for (int index = 0; index < model.rowCount(); ++index) {
            EXPECT_TRUE(model.row(index) == after[static_cast<std::size_t>(index)]);
        }
    }
    // Inserting rows above keeps every kept row: nothing is removed.
    const RepositorySidebarRows small{SidebarRow::branchRow(branch("a")),
                                      SidebarRow::branchRow(branch("b"))};
    const RepositorySidebarRows grown{SidebarRow::branchRow(branch("0")),
                                      SidebarRow::branchRow(branch("a")),
                                      SidebarRow::branchRow(branch("b"))};
    // The fields are removals, insertions and changed rows. One range from 0 to 0 puts in the new
    // row; a and b move from 0 and 1 to 1 and 2, and a new position alone does not count as a
    // change.
    EXPECT_EQ(diffSidebarRows(small, grown), (SidebarRowsChange{{}, {{0, 0}}, {}}));
}

TEST(SidebarScene, StoresTheCollapsedSetsSortedAndReadsBadTextAsNothing) {
    // QSet has no defined iteration order, so sorting is what makes equal sets store equal text.
    EXPECT_EQ(encodeCollapsedRemoteNames({QStringLiteral("upstream"), QStringLiteral("origin")}),
              QStringLiteral("origin\nupstream"));
    EXPECT_EQ(decodeCollapsedRemoteNames(QStringLiteral("\norigin\n\nupstream\n")),
              (QSet<QString>{QStringLiteral("origin"), QStringLiteral("upstream")}));
    EXPECT_EQ(encodeCollapsedRemoteNames({}), QString());
    EXPECT_EQ(*encodeCollapsedBranchFolders({QStringLiteral("refs/remotes/origin/release"),
                                             QStringLiteral("refs/heads/feature")}),
              QStringLiteral("[\"refs/heads/feature\",\"refs/remotes/origin/release\"]"));
    EXPECT_EQ(*encodeCollapsedBranchFolders({}), QStringLiteral("[]"));
    // One wrong element discards the whole list: ["a", 2] gives an empty set and not one holding
    // "a".
    for (const char* bad : {"", "not json", "{}", "[1]", "[\"a\", 2]", "\"a\""}) {
        EXPECT_TRUE(decodeCollapsedBranchFolders(QString::fromUtf8(bad)).isEmpty()) << bad;
    }
    // JSON allows a slash to be written as \/, so text stored in that form must decode to the same
    // path.
    EXPECT_EQ(decodeCollapsedBranchFolders(QStringLiteral("[\"refs\\/heads\\/a\"]")),
              QSet<QString>{QStringLiteral("refs/heads/a")});
}

TEST(SidebarScene, RevealOpensTheSectionRemoteAndAncestorFoldersOnly) {
    RepositorySidebarScene scene;
    EXPECT_TRUE(scene.values().branchesExpanded);
    EXPECT_FALSE(scene.values().tagsExpanded);
    scene.storeCollapsedBranchFolders(
        {QStringLiteral("refs/heads/fix"), QStringLiteral("refs/heads/fix/ui"),
         QStringLiteral("refs/heads/feature"), QStringLiteral("refs/remotes/origin/release")});
    // The section is closed first, so that finding it open afterwards can only come from the
    // reveal.
    scene.setExpanded(RepositorySidebarSection::branches, false);
    // The folders follow from the name alone: fix/ui/menu lies in refs/heads/fix and
    // refs/heads/fix/ui, so just these two leave the collapsed set. No remote branch list is
    // needed for a local branch.
    scene.revealSelection({Selection::Kind::localBranch, {}, QStringLiteral("fix/ui/menu")}, {});
    EXPECT_TRUE(scene.values().branchesExpanded);
    EXPECT_EQ(scene.collapsedBranchFolderSet(),
              (QSet<QString>{QStringLiteral("refs/heads/feature"),
                             QStringLiteral("refs/remotes/origin/release")}));

    // Nothing is collapsed by remote name yet, so the toggle collapses origin.
    scene.toggleRemoteCollapsed(QStringLiteral("origin"));
    const std::vector<bindings::RemoteBranchInfo> remoteBranches{
        remoteBranch("origin", "release/2024")};
    // A full reference does not show where the remote's name ends, since origin/x can be a remote
    // as well; the matching entry in the list supplies the remote and the branch name.
    scene.revealSelection(
        {Selection::Kind::remoteBranch, {}, QStringLiteral("refs/remotes/origin/release/2024")},
        remoteBranches);
    EXPECT_TRUE(scene.values().remotesExpanded);
    EXPECT_TRUE(scene.collapsedRemoteNameSet().isEmpty());
    EXPECT_EQ(scene.collapsedBranchFolderSet(),
              QSet<QString>{QStringLiteral("refs/heads/feature")});

    // A remote branch no longer listed only opens the section; the history page's selection
    // opens nothing.
    RepositorySidebarScene other;
    // Origin is collapsed here to show that revealing an unlisted branch leaves the collapsed
    // remotes as they were.
    other.toggleRemoteCollapsed(QStringLiteral("origin"));
    other.revealSelection({Selection::Kind::remoteBranch, {}, QStringLiteral("refs/remotes/x/y")},
                          remoteBranches);
    EXPECT_TRUE(other.values().remotesExpanded);
    EXPECT_EQ(other.collapsedRemoteNameSet(), QSet<QString>{QStringLiteral("origin")});
    // A copy taken before the call, so the comparison covers every scene value that equality looks
    // at and not only the expanded flags.
    const RepositorySidebarSceneValues before = other.values();
    other.revealSelection({Selection::Kind::workspace, store::WorkspaceSection::history, {}}, {});
    EXPECT_EQ(other.values(), before);
    // The stashes page has a section of its own in the sidebar, so selecting that page opens it,
    // unlike history.
    other.revealSelection({Selection::Kind::workspace, store::WorkspaceSection::stashes, {}}, {});
    EXPECT_TRUE(other.values().stashesExpanded);
}

}  // namespace
}  // namespace corvane::views
