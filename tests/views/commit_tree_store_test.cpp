/*
 * Checks the commit file browser against git itself: a temporary repository is built, folders,
 * contents and diffs are read through the browser, and the results are compared with what ls-tree,
 * cat-file and diff-tree print for the same commit. The store tests drive a CommitTreeStore
 * through TreeFixture, which opens the tab before it builds the tree. Reads finish later than the
 * call that starts them, so the tests wait for them to settle before looking at a result. Folders
 * grow by pages of 200 entries, and selecting the status row, which displayedChildren() puts last
 * and children leaves out, asks for the next page. The view tests put widgets on such a store, and
 * the last two run a whole repository window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "shell/repository_menus.h"
#include "store/diff_projection.h"
#include "store/store_testing.h"
#include "support/temp_repo.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/history/commit_tree_outline_model.h"
#include "views/history/commit_tree_store.h"
#include "views/history/commit_tree_view.h"
#include "views/previews/file_preview_pane.h"
#include "views/previews/image_preview_view.h"
#include "views/previews/pdf_preview_view.h"
#include "views/previews/preview_placeholder.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

namespace fs = std::filesystem;
using EntryKind = bindings::CommitTreeEntryKind;

// Both sides of a listing comparison are turned into this form. The defaulted operator== compares
// all five fields, so comparing two vectors of it also checks the order of the entries.
struct ListedEntry {
    std::string mode;
    EntryKind kind = EntryKind::file;
    std::string oid;
    // Empty for directories and submodules, for which git prints "-" in place of a size.
    std::optional<std::uint64_t> size;
    std::string name;
    bool operator==(const ListedEntry&) const = default;
};

// `git ls-tree -z -l <oid> -- <dir>/`, as records of the browser's terms.
std::vector<ListedEntry> lsTree(const test::TempRepo& repo, const std::string& oid,
                                const std::string& directory) {
    std::vector<std::string> args = {"ls-tree", "-z", "-l", oid, "--"};
    if (!directory.empty()) {
        // The trailing slash makes git list what is inside the folder; without it the answer would
        // be the folder's own entry. An empty directory adds no path at all, which lists the root.
        args.push_back(directory + "/");
    }
    const std::string out = repo.git(args);
    std::vector<ListedEntry> listed;
    for (std::size_t start = 0; start < out.size();) {
        // With -z a NUL ends the last record too, so start reaches out.size() after it and the
        // loop stops. The loop depends on that terminator.
        const std::size_t end = out.find('\0', start);
        const std::string record = out.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = record.find('\t');
        // The four fields before the tab are split on white space, which also skips the padding
        // git puts before the size. The name is cut out after the tab instead, so a space in it
        // would survive.
        std::istringstream fields(record.substr(0, tab));
        std::string mode, type, object, size;
        fields >> mode >> type >> object >> size;
        ListedEntry entry{mode, EntryKind::file, object, std::nullopt, record.substr(tab + 1)};
        // git prints the path from the root, and the browser holds bare names: "docs/readme.md"
        // has its last slash at 4 and becomes "readme.md". A root entry has no slash, rfind gives
        // npos, npos + 1 wraps to 0 and the name stays whole.
        entry.name = entry.name.substr(entry.name.rfind('/') + 1);
        if (type == "tree") {
            entry.kind = EntryKind::directory;
        } else if (type == "commit") {
            entry.kind = EntryKind::gitlink;
        } else {
            // git calls a symbolic link a blob like any file, so the mode alone tells them apart.
            entry.kind = mode == "120000" ? EntryKind::symlink : EntryKind::file;
            // Parsed in this branch only: the "-" of a tree or a submodule would make stoull
            // throw.
            entry.size = std::stoull(size);
        }
        listed.push_back(entry);
    }
    return listed;
}

// The members are destroyed in reverse order, so the tree store goes before the tab it was built
// on, and the repository on disk goes last. Keep the order when adding a member.
struct TreeFixture {
    test::TempRepo repo;
    store::testing::StoreFixture fixture;
    std::unique_ptr<store::RepositoryStore> tab;
    std::unique_ptr<CommitTreeStore> tree;

    // Opens the repository in a tab, then starts a tree for the commit and waits until its root is
    // listed. A failed ASSERT leaves just this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    void open(const std::string& oid, int nodeLimit = CommitTreeStore::standardNodeLimit) {
        tab = fixture.makeStore();
        ASSERT_TRUE(store::testing::openAndSettle(*tab, repo.path()));
        tree = std::make_unique<CommitTreeStore>(*tab, QString::fromStdString(oid), nodeLimit);
        tree->start();
        ASSERT_TRUE(test::waitFor([&] { return !tree->isReadingTree(); }));
    }
    // Waits for both kinds of work, the listing of folders and the loading of the selected entry's
    // content, since one select() may start either: the status row reads a page, a file reads its
    // bytes.
    bool quiet() const {
        return test::waitFor([&] { return !tree->isReadingTree() && !tree->isLoading(); });
    }
    // Expands a folder through its status row until every page is in.
    void loadAll(CommitTreeNode* node) {
        // A folder that is not loaded yet, or has more to read, ends in its status row, so back()
        // is the row to select. A folder of 450 takes the turns 200, 400 and 450, less those
        // already read.
        while (!node->loaded || node->hasMore) {
            tree->select(node->displayedChildren().back());
            ASSERT_TRUE(quiet());
            // Ends the loop on a failed folder, which could otherwise keep hasMore set and be
            // asked for without end.
            ASSERT_FALSE(node->error) << node->error->toStdString();
        }
    }
    // Looks through what is already loaded and starts no read, so the folder's page has to be in
    // first. Gives nullptr when the name is not there; the pointer belongs to the folder's
    // children.
    CommitTreeNode* child(CommitTreeNode* folder, const std::string& name) {
        for (const auto& node : folder->children) {
            if (node->entry && node->entry->name == name) {
                return node.get();
            }
        }
        return nullptr;
    }
};

// The same lookup for the tests that run a whole window and so have no TreeFixture.
CommitTreeNode* childNamed(CommitTreeNode* folder, const std::string& name) {
    for (const auto& node : folder->children) {
        if (node->entry && node->entry->name == name) {
            return node.get();
        }
    }
    return nullptr;
}

// Shared by the writer of the PDF and the test that searches the drawn page for this colour, so
// that both change together.
const QColor treePageBlue(40, 90, 200);

// A two-page manual whose pages carry a block of their own colour.
std::string treeManual() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // At 72 dots per inch one painter unit is one point, which lets the rectangles below fit an A5
    // page of about 420 by 595 points. At a finer resolution the same numbers would draw a far
    // smaller block.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= 2; ++page) {
        // The writer begins with its first page open. Calling newPage() for page 1 too would leave
        // a blank page in front and break the expected count of 2.
        if (page > 1) {
            writer.newPage();
        }
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        painter.drawText(QRect(30, 30, 300, 60), Qt::AlignLeft,
                         QStringLiteral("Manual, page %1").arg(page));
        painter.fillRect(QRect(30, 120, 300, 120), treePageBlue);
    }
    // Finishes the document. The painter's destructor would do it only after the return value had
    // been copied from bytes, and the PDF would lack its end.
    painter.end();
    return bytes.toStdString();
}

// Commits one entry of each kind the browser tells apart: folders, files, a symbolic link and a
// submodule. With bigFolder at 0 no file is written under big, and the commit has no such folder.
void makeMixedTree(const test::TempRepo& repo, int bigFolder) {
    for (int index = 0; index < bigFolder; ++index) {
        // Counting from 100000 keeps the numbers six digits wide, so git's order by bytes is also
        // the order by number. Plain numbers would put file10 before file2.
        repo.write("big/file" + std::to_string(100000 + index) + ".txt",
                   std::to_string(index) + "\n");
    }
    repo.write("docs/readme.md", "# Read me\n");
    repo.write("docs/manual.pdf", treeManual());
    // The signature followed by 40 filler bytes, so it holds no picture that could be decoded. The
    // view test that needs an image on screen commits a real one as docs/photo.png.
    repo.write("art/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p'));
    // The length has to be given: the data begins with a NUL, and a string made from the bare
    // literal would be empty.
    repo.write("bin/blob.bin", std::string("\0\1\2\3\4", 5));
    // git stores the target path as the link's blob, here the 14 bytes of "docs/readme.md". That
    // path, not the text of the readme, is what a preview of the link has to show.
    fs::create_symlink("docs/readme.md", repo.path() / "link");
    repo.git({"add", "-A"});
    // Puts a submodule entry into the index without any repository behind it. It has to follow
    // "add -A", which would find no vendor/lib on disk and stage the entry as deleted.
    repo.git({"update-index", "--add", "--cacheinfo",
              "160000,1111111111111111111111111111111111111111,vendor/lib"});
    repo.git({"commit", "-q", "-m", "mixed"});
}

// Every folder's listing, page after page, is git's: names in order, modes, kinds (links and
// submodules included), object ids and sizes.
TEST(CommitTreeStore, FolderListingsEqualLsTree) {
    TreeFixture setup;
    // 450 entries take three pages, of 200, 200 and 50, so both a full and a short last page are
    // read.
    makeMixedTree(setup.repo, 450);
    const std::string oid = setup.repo.head();
    ASSERT_NO_FATAL_FAILURE(setup.open(oid));
    CommitTreeNode* root = setup.tree->root();
    EXPECT_TRUE(root->loaded);
    for (const char* folder : {"", "big", "docs", "vendor"}) {
        SCOPED_TRACE(folder);
        // The empty name stands for the root, which is no child of anything and cannot be looked
        // up by name.
        CommitTreeNode* node = *folder == '\0' ? root : setup.child(root, folder);
        ASSERT_NE(node, nullptr);
        if (node->isExpandable()) {
            setup.tree->loadChildren(node);
            ASSERT_TRUE(setup.quiet());
            ASSERT_NO_FATAL_FAILURE(setup.loadAll(node));
        }
        std::vector<ListedEntry> shown;
        for (const auto& each : node->children) {
            const bindings::CommitTreeEntry& entry = *each->entry;
            // The values follow the order of ListedEntry's fields. entry can be dereferenced for
            // these nodes because children holds real entries; the status row is not among them.
            shown.push_back({entry.mode, entry.kind, entry.oid, entry.size, entry.name});
        }
        EXPECT_EQ(shown, lsTree(setup.repo, oid, folder));
        // A loaded folder with nothing more shows no status row.
        EXPECT_EQ(node->displayedChildren().size(), node->children.size());
    }
    // The loop above has loaded vendor, without which lib could not be found here.
    CommitTreeNode* submodule = setup.child(setup.child(root, "vendor"), "lib");
    ASSERT_NE(submodule, nullptr);
    EXPECT_EQ(submodule->entry->kind, EntryKind::gitlink);
    EXPECT_FALSE(submodule->isExpandable());
    EXPECT_EQ(setup.child(root, "link")->entry->kind, EntryKind::symlink);
    EXPECT_FALSE(setup.child(root, "link")->isExpandable());
    // Counts the children of the folders opened so far: the root's, 450 in big, 2 in docs
    // (readme.md and manual.pdf) and 1 in vendor (lib). art and bin were not opened, so what they
    // hold is left out, and so is the root node itself.
    EXPECT_EQ(setup.tree->loadedNodeCount(), static_cast<int>(root->children.size()) + 450 + 2 + 1);
}

// The entry limit: a page that would pass it is dropped whole and the folder says why; nothing
// more is asked for once it is reached.
TEST(CommitTreeStore, StopsAtItsEntryLimit) {
    TreeFixture setup;
    makeMixedTree(setup.repo, 450);
    // Root entries count towards the 300 as well. With 6 of them the first page of big makes 206
    // and fits; a second would make 406, so it is dropped although part of it would have had room.
    ASSERT_NO_FATAL_FAILURE(setup.open(setup.repo.head(), 300));
    CommitTreeNode* root = setup.tree->root();
    const int rootEntries = static_cast<int>(root->children.size());
    CommitTreeNode* big = setup.child(root, "big");
    setup.tree->loadChildren(big);
    ASSERT_TRUE(setup.quiet());
    EXPECT_EQ(big->children.size(), 200u);
    EXPECT_TRUE(big->hasMore);
    // hasMore is set, so the last displayed child is the status row and this asks for the second
    // page.
    setup.tree->select(big->displayedChildren().back());
    ASSERT_TRUE(setup.quiet());
    EXPECT_EQ(big->children.size(), 200u);
    // The refusal is recorded on the folder, and the 200 entries read before stay in place.
    EXPECT_EQ(big->error, text::LocalizedText::commitTreeNodeLimit());
    EXPECT_EQ(setup.tree->loadedNodeCount(), rootEntries + 200);
    // Selecting the status row never changes the selection.
    EXPECT_EQ(setup.tree->selected(), nullptr);
}

// Content of the selected entry: text up to the limit equal to git's blob, Load More, files the
// previews claim shown by a rich preview, and a merge's diff against its second parent equal to
// git's; history and blame open in the tab's inspection.
TEST(CommitTreeStore, ShowsContentDiffsAgainstEachParentAndOpensInspection) {
    TreeFixture setup;
    makeMixedTree(setup.repo, 3);
    std::string large;
    // Each line carries its own offset, so no two are alike and a piece read from the wrong place
    // would not compare equal. The size of 3 MiB lies above the first preview limit and within the
    // next one, hence one Load More below is enough.
    while (large.size() < 3 * 1024 * 1024) {
        large += "line " + std::to_string(large.size()) + " of a long text\n";
    }
    setup.repo.commit_file("docs/large.txt", large, "large");
    // The branch starts after large.txt is committed, so both parents of the merge hold that file.
    setup.repo.git({"checkout", "-q", "-b", "side"});
    setup.repo.commit_file("docs/readme.md", "# Read me\nFrom the side.\n", "side");
    setup.repo.git({"checkout", "-q", "main"});
    // Gives main a commit of its own, so the two branches diverge. The merge then has main as its
    // first parent and side as its second.
    setup.repo.commit_file("docs/other.md", "other\n", "other");
    setup.repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    const std::string merge = setup.repo.head();
    ASSERT_NO_FATAL_FAILURE(setup.open(merge));
    EXPECT_EQ(setup.tree->parents().size(), 2u);
    CommitTreeNode* docs = setup.child(setup.tree->root(), "docs");
    setup.tree->loadChildren(docs);
    ASSERT_TRUE(setup.quiet());

    setup.tree->select(setup.child(docs, "large.txt"));
    ASSERT_TRUE(setup.quiet());
    ASSERT_TRUE(setup.tree->preview());
    const std::string blob = setup.repo.git({"cat-file", "blob", merge + ":docs/large.txt"});
    // Asks the store for its preview again at each call, since loading more or selecting another
    // file changes what it holds. A preview has to be present when it is called.
    const auto shown = [&] {
        const auto& bytes = setup.tree->preview()->bytes;
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_TRUE(setup.tree->preview()->isTruncated);
    EXPECT_EQ(shown(), blob.substr(0, CommitTreeStore::firstPreviewLimit));
    setup.tree->loadMoreContent();
    ASSERT_TRUE(setup.quiet());
    EXPECT_FALSE(setup.tree->preview()->isTruncated);
    EXPECT_EQ(shown(), blob);

    setup.tree->select(setup.child(docs, "manual.pdf"));
    ASSERT_TRUE(setup.quiet());
    ASSERT_TRUE(setup.tree->filePreview());
    // The two kinds of preview exclude each other here: a file taken by the rich preview leaves no
    // plain bytes behind.
    EXPECT_FALSE(setup.tree->preview());

    CommitTreeNode* readme = setup.child(docs, "readme.md");
    setup.tree->select(readme);
    ASSERT_TRUE(setup.quiet());
    EXPECT_EQ(shown(), setup.repo.git({"cat-file", "blob", merge + ":docs/readme.md"}));
    setup.tree->setMode(CommitTreeStore::Mode::diff);
    // Parents count from 0 here and from 1 in git, so index 1 is merge^2. Mode and parent are set
    // back to back with a single wait, and the result has to be the diff for the parent chosen
    // last.
    setup.tree->setParentIndex(1);
    ASSERT_TRUE(setup.quiet());
    ASSERT_TRUE(setup.tree->document());
    // git's answer is empty in this case, because the readme's text came from the side branch. The
    // document must be there all the same, with empty text; that is how "no change" differs from
    // "not loaded".
    EXPECT_EQ(setup.tree->document()->text,
              setup.repo.git({"diff-tree", "-p", "--no-renames", "--no-commit-id", "--no-color",
                              merge + "^2", merge, "--", "docs/readme.md"}));
    setup.tree->setParentIndex(0);
    ASSERT_TRUE(setup.quiet());
    // Against the first parent the added line "From the side." shows up, so this comparison has
    // real content on both sides.
    EXPECT_EQ(setup.tree->document()->text,
              setup.repo.git({"diff-tree", "-p", "--no-renames", "--no-commit-id", "--no-color",
                              merge + "^1", merge, "--", "docs/readme.md"}));

    // The argument chooses blame when true and history when false, the reverse of the history flag
    // in the request that comes out of it.
    EXPECT_TRUE(setup.tree->canOpenInspection(true));
    setup.tree->openInspection(true);
    ASSERT_TRUE(setup.tab->fileInspectionRequest());
    EXPECT_FALSE(setup.tab->fileInspectionRequest()->history);
    EXPECT_EQ(setup.tab->fileInspectionRequest()->target.displayPath, u"docs/readme.md"_qs);
    EXPECT_EQ(setup.tab->fileInspectionRequest()->target.revision, QString::fromStdString(merge));
    setup.tree->select(docs);
    // A directory has a history but no blame. The request that follows replaces the one made for
    // the readme.
    EXPECT_FALSE(setup.tree->canOpenInspection(true));
    setup.tree->openInspection(false);
    EXPECT_TRUE(setup.tab->fileInspectionRequest()->history);
    EXPECT_TRUE(setup.tab->fileInspectionRequest()->target.isDirectory);
    CommitTreeNode* vendor = setup.child(setup.tree->root(), "vendor");
    setup.tree->loadChildren(vendor);
    ASSERT_TRUE(setup.quiet());
    setup.tree->select(setup.child(vendor, "lib"));
    // A submodule entry is refused even its history.
    EXPECT_FALSE(setup.tree->canOpenInspection(false));
}

// A folder of 25,000 entries beside a link, a submodule, a picture, a PDF and a binary: the
// folder pages are git's listing in order up to the browser's entry limit, read from one
// ls-tree, and each file's preview holds git's blob.
TEST(CommitTreeStore, PagesALargeFolderFromOneListingUpToItsLimit) {
    TreeFixture setup;
    makeMixedTree(setup.repo, 0);
    // One blob under 25,000 names, put into the index in one update.
    const std::string blob = setup.repo.git({"hash-object", "-w", "--stdin"}, "same\n");
    std::string index;
    for (int entry = 0; entry < 25'000; ++entry) {
        // The form that --index-info reads: mode, object id, a tab and the path. The files exist
        // in the index alone, which spares writing 25,000 of them to disk.
        index += "100644 " + blob.substr(0, blob.find('\n')) + "\tbig/file" +
                 std::to_string(100000 + entry) + ".txt\n";
    }
    setup.repo.git({"update-index", "--add", "--index-info"}, index);
    // Commits the index as it stands. Adding the working tree first would drop the big folder,
    // since none of its files are on disk.
    setup.repo.git({"commit", "-q", "-m", "big folder"});
    const std::string oid = setup.repo.head();
    ASSERT_NO_FATAL_FAILURE(setup.open(oid));
    CommitTreeNode* root = setup.tree->root();
    const int rootEntries = static_cast<int>(root->children.size());
    CommitTreeNode* big = setup.child(root, "big");
    ASSERT_NE(big, nullptr);
    setup.tree->loadChildren(big);
    ASSERT_TRUE(setup.quiet());
    while (!big->error && big->hasMore) {
        const std::size_t before = big->children.size();
        setup.tree->select(big->displayedChildren().back());
        ASSERT_TRUE(setup.quiet());
        // Each turn has to bring a full page or an error, so the loop cannot spin in place. 25,000
        // divides evenly by 200, so there is no short last page to allow for.
        ASSERT_TRUE(big->error || big->children.size() == before + 200);
    }
    // Whole pages up to the limit, the next one dropped; the folder says why.
    const int pages = (CommitTreeStore::standardNodeLimit - rootEntries) / 200;
    ASSERT_EQ(big->children.size(), static_cast<std::size_t>(pages) * 200);
    EXPECT_EQ(big->error, text::LocalizedText::commitTreeNodeLimit());
    EXPECT_EQ(setup.tree->loadedNodeCount(), rootEntries + pages * 200);
    std::vector<ListedEntry> listed = lsTree(setup.repo, oid, "big");
    ASSERT_EQ(listed.size(), 25'000u);
    // Cuts git's listing to as many entries as the browser holds. The comparison then shows that
    // these are the first ones, in git's order, with no gap where two pages meet.
    listed.resize(big->children.size());
    std::vector<ListedEntry> shown;
    for (const auto& each : big->children) {
        const bindings::CommitTreeEntry& entry = *each->entry;
        shown.push_back({entry.mode, entry.kind, entry.oid, entry.size, entry.name});
    }
    EXPECT_EQ(shown, listed);
    std::shared_ptr<bindings::RepositorySession> session = setup.tab->gitClient().openSession();
    // The log is read on a worker thread while result() waits for it here. The lambda copies the
    // shared pointer, which keeps the session alive for as long as the call runs.
    const std::vector<bindings::GitCommandLogEntry> log =
        QtConcurrent::run([session] { return session->commandLog(); }).result();
    int listings = 0;
    for (const bindings::GitCommandLogEntry& entry : log) {
        // The bool adds 0 or 1. Searching for ":big" as well leaves out the listing of the root,
        // which is also an ls-tree.
        listings += entry.displayCommand.find("ls-tree") != std::string::npos &&
                    entry.displayCommand.find(":big") != std::string::npos;
    }
    EXPECT_EQ(listings, 1);

    // Every kind of file: the bytes the browser shows are git's blob.
    for (const char* folder : {"art", "bin", "docs"}) {
        setup.tree->loadChildren(setup.child(root, folder));
        ASSERT_TRUE(setup.quiet());
    }
    struct Case {
        const char* folder;
        const char* name;
        // True where the file is expected in filePreview(), false where its bytes are expected in
        // preview().
        bool rich;
    };
    for (const Case& each : {Case{"art", "logo.png", true}, Case{"docs", "manual.pdf", true},
                             Case{"bin", "blob.bin", true}, Case{"docs", "readme.md", false},
                             Case{"", "link", false}}) {
        SCOPED_TRACE(each.name);
        const std::string path =
            *each.folder ? std::string(each.folder) + "/" + each.name : std::string(each.name);
        CommitTreeNode* folder = *each.folder ? setup.child(root, each.folder) : root;
        setup.tree->select(setup.child(folder, each.name));
        ASSERT_TRUE(setup.quiet());
        const std::string expected = setup.repo.git({"cat-file", "blob", oid + ":" + path});
        if (each.rich) {
            ASSERT_TRUE(setup.tree->filePreview());
            const auto preview = setup.tree->filePreview();
            ASSERT_TRUE(test::waitFor([&] {
                // A preview may hold back its content until asked. The check asks whenever it
                // finds that phase and goes on polling, so the same wait serves previews that load
                // by themselves.
                if (preview->phase() == previews::FilePreviewStore::Phase::deferred) {
                    preview->loadContent();
                }
                return preview->phase() == previews::FilePreviewStore::Phase::ready;
            }));
            // A rich preview works from a file on disk, so the bytes are read back from there
            // rather than from the store.
            EXPECT_EQ(test::read_file(preview->file()->filePath().toStdString()), expected);
        } else {
            ASSERT_TRUE(setup.tree->preview());
            const auto& bytes = setup.tree->preview()->bytes;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
            EXPECT_FALSE(setup.tree->preview()->isTruncated);
        }
    }
}

// Closing stops every read for good: a page asked for just before arrives to nothing.
TEST(CommitTreeStore, ClosingDropsLateResults) {
    TreeFixture setup;
    makeMixedTree(setup.repo, 450);
    ASSERT_NO_FATAL_FAILURE(setup.open(setup.repo.head()));
    CommitTreeNode* big = setup.child(setup.tree->root(), "big");
    setup.tree->loadChildren(big);
    // Called with no event handled in between, so the page requested above cannot have reached the
    // tree yet.
    setup.tree->close();
    // Taken after close(), so the comparison below is about what arrives later and not about
    // closing itself.
    const int revision = setup.tree->revision();
    EXPECT_FALSE(setup.tree->isReadingTree());
    ASSERT_TRUE(test::waitFor([&] { return store::testing::settled(*setup.tab); }));
    // A settled tab may still have results queued for this thread. Handling them now gives a late
    // page its chance to do harm before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(big->children.empty());
    EXPECT_EQ(setup.tree->revision(), revision);
    // A closed tree ignores new requests too, even for a folder it had never loaded.
    setup.tree->loadChildren(big);
    EXPECT_FALSE(setup.tree->isReadingTree());
}

// The outline shows a folder's pages as they come, under a status row while more can be read,
// and keeps its rows (and so the selection and expansion) when a page is appended.
TEST(CommitTreeOutline, PagesAppendToTheOpenFolder) {
    TreeFixture setup;
    makeMixedTree(setup.repo, 450);
    const std::string oid = setup.repo.head();
    ASSERT_NO_FATAL_FAILURE(setup.open(oid));
    // Model and view are declared after the fixture, so they are destroyed before the store they
    // show, the view first.
    CommitTreeOutlineModel model(*setup.tree);
    QTreeView view;
    view.setModel(&model);
    view.resize(400, 600);
    view.show();
    CommitTreeNode* root = setup.tree->root();
    ASSERT_EQ(model.rowCount(), static_cast<int>(root->children.size()));
    CommitTreeNode* big = setup.child(root, "big");
    const QModelIndex folder = model.indexOf(big);
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(model.hasChildren(folder));
    EXPECT_FALSE(model.hasChildren(model.indexOf(setup.child(root, "link"))));
    // Nothing here calls loadChildren(): expanding the row has to start the read by itself.
    view.expand(folder);
    ASSERT_GE(model.rowCount(folder), 1);
    // Conditional because the first page may already have arrived, in which case row 0 is a file
    // and not the loading text.
    if (big->loading) {
        EXPECT_EQ(model.index(0, 0, folder).data().toString(),
                  text::LocalizedText::commitTreeLoading());
    }
    ASSERT_TRUE(setup.quiet());
    // 200 entries and the status row, which therefore sits at row 200.
    ASSERT_EQ(model.rowCount(folder), 201);
    EXPECT_EQ(model.index(200, 0, folder).data().toString(),
              text::LocalizedText::historyLoadMore());
    // A persistent index follows its row through insertions but is lost when a model resets. That
    // it is still valid after two more pages shows that they were inserted and the model was not
    // rebuilt.
    const QPersistentModelIndex first(model.index(0, 0, folder));
    view.setCurrentIndex(first);
    setup.tree->select(CommitTreeOutlineModel::nodeAt(model.index(200, 0, folder)));
    ASSERT_TRUE(setup.quiet());
    EXPECT_EQ(model.rowCount(folder), 401);
    setup.tree->select(big->displayedChildren().back());
    ASSERT_TRUE(setup.quiet());
    // The last page brings 50 entries and leaves nothing to read, so the count goes from 401 to
    // 450: the status row is gone as well.
    ASSERT_EQ(model.rowCount(folder), 450);
    EXPECT_TRUE(first.isValid());
    EXPECT_EQ(first.row(), 0);
    EXPECT_EQ(view.currentIndex(), QModelIndex(first));
    EXPECT_TRUE(view.isExpanded(folder));
    const std::vector<ListedEntry> listed = lsTree(setup.repo, oid, "big");
    for (int row = 0; row < 450; ++row) {
        EXPECT_EQ(model.index(row, 0, folder).data().toString().toStdString(),
                  listed[static_cast<std::size_t>(row)].name);
    }
    test::saveScreenshot(view, "commit_tree_outline");
    // The folder was listed by git once and paged from memory.
    std::shared_ptr<bindings::RepositorySession> session = setup.tab->gitClient().openSession();
    const std::vector<bindings::GitCommandLogEntry> log =
        QtConcurrent::run([session] { return session->commandLog(); }).result();
    int listings = 0;
    for (const bindings::GitCommandLogEntry& entry : log) {
        listings += entry.displayCommand.find("ls-tree") != std::string::npos &&
                    entry.displayCommand.find(":big") != std::string::npos;
    }
    EXPECT_EQ(listings, 1);
}

// getline drops the newlines and yields no empty line after a final one: "a\nb\n" gives two lines,
// and empty text gives none. shownDiffLines() strips its newlines to match.
std::vector<std::string> treeDiffLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The rows of a diff view as raw diff lines: code rows get their "+", "-" or space back.
std::vector<std::string> shownDiffLines(const DiffCodeView& view) {
    const store::DiffCodeProjection& projection = view.projection();
    std::vector<std::string> lines;
    for (const store::DiffProjectionRow& row : projection.rows()) {
        // A row holds no text of its own, just a range in the text that the whole projection
        // shares.
        QString line = projection.text().mid(row.range().location, row.range().length);
        while (line.endsWith(u'\n')) {
            line.chop(1);
        }
        switch (row.kind()) {
            case bindings::DiffLineKind::addition:
                line.prepend(u'+');
                break;
            case bindings::DiffLineKind::deletion:
                line.prepend(u'-');
                break;
            case bindings::DiffLineKind::context:
                line.prepend(u' ');
                break;
            // Headers and hunk lines are kept as git wrote them, with no marker taken away, so
            // there is none to put back.
            case bindings::DiffLineKind::metadata:
                break;
        }
        lines.push_back(line.toStdString());
    }
    return lines;
}

// The browser sheet: rows chosen in the outline show their text, a rich preview or their diff
// against the chosen parent; the limit bar names the limit of the mode shown.
TEST(CommitTreeView, ShowsTextPreviewsAndDiffsOfTheChosenRow) {
    TreeFixture setup;
    makeMixedTree(setup.repo, 3);
    std::string large;
    // 11 MiB is more than the highest preview limit, so the text is still cut after the last Load
    // More.
    while (large.size() < 11 * 1024 * 1024) {
        large += "line " + std::to_string(large.size()) + " of a long text\n";
    }
    setup.repo.commit_file("docs/large.txt", large, "large");
    {
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(40, 110, 190));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        setup.repo.commit_file("docs/photo.png", bytes.toStdString(), "photo");
    }
    setup.repo.git({"checkout", "-q", "-b", "side"});
    setup.repo.commit_file("docs/readme.md", "# Read me\nFrom the side.\n", "side");
    setup.repo.git({"checkout", "-q", "main"});
    setup.repo.commit_file("docs/other.md", "other\n", "other");
    setup.repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    const std::string merge = setup.repo.head();
    // Sets up the tab without open(), because the view gets a tree store of its own. The fixture's
    // tree stays null, so its quiet() and loadAll() cannot be used in this test; the waits below
    // ask the view's model instead.
    setup.tab = setup.fixture.makeStore();
    ASSERT_TRUE(store::testing::openAndSettle(*setup.tab, setup.repo.path()));
    // The test does not call start() on this store. The wait for the loaded root below relies on
    // the view doing so.
    CommitTreeView view(
        std::make_shared<CommitTreeStore>(*setup.tab, QString::fromStdString(merge)));
    view.resize(1080, 720);
    view.show();
    CommitTreeStore& model = view.model();
    ASSERT_TRUE(test::waitFor([&] { return model.root()->loaded; }));
    EXPECT_EQ(view.title()->text(), text::LocalizedText::commitTreeFiles());
    // With no row chosen there is nothing to open a history for, and the title falls back to a
    // general one.
    EXPECT_FALSE(view.historyButton()->isEnabled());
    CommitTreeOutlineModel& outline = *view.outlineModel();
    CommitTreeNode* docs = nullptr;
    for (const auto& node : model.root()->children) {
        if (node->entry->name == "docs") {
            docs = node.get();
        }
    }
    ASSERT_NE(docs, nullptr);
    view.outline()->expand(outline.indexOf(docs));
    ASSERT_TRUE(test::waitFor([&] { return docs->loaded && !docs->loading; }));
    // Picks a row as a user would, through the outline's current index, so the step from the view
    // to the store is tested too. A name that docs does not hold changes nothing and still returns
    // true; the checks that follow have to notice.
    const auto choose = [&](const std::string& name) {
        for (const auto& node : docs->children) {
            if (node->entry->name == name) {
                view.outline()->setCurrentIndex(outline.indexOf(node.get()));
            }
        }
        return test::waitFor([&] { return !model.isLoading(); });
    };

    ASSERT_TRUE(choose("readme.md"));
    EXPECT_EQ(view.title()->text(), u"docs/readme.md"_qs);
    EXPECT_EQ(view.body()->currentWidget()->isAncestorOf(view.textPreview()), true);
    // The store being done means that the bytes are in. The view takes further time to turn them
    // into text, so it has a wait of its own.
    ASSERT_TRUE(test::waitFor([&] { return view.isTextSettled(); }));
    ASSERT_TRUE(view.shownText());
    EXPECT_EQ(view.shownText()->toStdString(),
              setup.repo.git({"cat-file", "blob", merge + ":docs/readme.md"}));
    EXPECT_TRUE(view.textPreview()->isVisible());
    // One row for each newline: "# Read me\nFrom the side.\n" has two, so two rows and no empty
    // third.
    EXPECT_EQ(view.textPreview()->projection().rows().size(),
              static_cast<std::size_t>(
                  std::count(view.shownText()->begin(), view.shownText()->end(), u'\n')));
    EXPECT_TRUE(view.historyButton()->isEnabled());
    EXPECT_TRUE(view.blameButton()->isEnabled());
    test::saveScreenshot(view, "commit_tree_text");
    // The row's file history and blame, at this commit, go to the tab's inspection.
    for (const bool history : {true, false}) {
        QTest::mouseClick(history ? view.historyButton() : view.blameButton(), Qt::LeftButton);
        ASSERT_TRUE(setup.tab->fileInspectionRequest());
        EXPECT_EQ(setup.tab->fileInspectionRequest()->history, history);
        EXPECT_EQ(setup.tab->fileInspectionRequest()->target.displayPath, u"docs/readme.md"_qs);
        EXPECT_EQ(setup.tab->fileInspectionRequest()->target.revision,
                  QString::fromStdString(merge));
    }

    QTest::mouseClick(view.diffModeButton(), Qt::LeftButton);
    // Checks for the document as well, since isLoading() alone could be false before the diff is
    // there.
    ASSERT_TRUE(test::waitFor([&] { return !model.isLoading() && model.document(); }));
    EXPECT_TRUE(view.parentPicker()->isVisible());
    ASSERT_EQ(view.parentPicker()->count(), 2);
    // The picker numbers parents from 1 as git does, followed by the first 8 digits of the commit
    // id. HEAD is still the merge at this point.
    EXPECT_EQ(view.parentPicker()->itemText(1),
              u"2: "_qs + QString::fromStdString(setup.repo.rev_parse("HEAD^2").substr(0, 8)));
    const std::string againstFirst =
        setup.repo.git({"diff-tree", "-p", "--no-renames", "--no-commit-id", "--no-color",
                        merge + "^1", merge, "--", "docs/readme.md"});
    EXPECT_EQ(model.document()->text, againstFirst);
    // Shown in the program's diff view: its rows, prefixed again by their kind, are git's lines.
    ASSERT_TRUE(view.diffView()->isVisible());
    EXPECT_EQ(shownDiffLines(*view.diffView()), treeDiffLines(againstFirst));
    test::saveScreenshot(view, "commit_tree_diff");
    // The side branch brought the change: against the second parent there is none.
    model.setParentIndex(1);
    ASSERT_TRUE(test::waitFor([&] { return !model.isLoading() && model.document(); }));
    ASSERT_EQ(setup.repo.git({"diff-tree", "-p", "--no-renames", "--no-commit-id", "--no-color",
                              merge + "^2", merge, "--", "docs/readme.md"}),
              "");
    // An empty diff is shown as a placeholder in the stack, not as a diff view without rows. The
    // cast gives null if any other widget is current.
    auto* unchanged = qobject_cast<PreviewPlaceholder*>(view.body()->currentWidget());
    ASSERT_NE(unchanged, nullptr);
    EXPECT_EQ(unchanged->title()->text(), text::LocalizedText::diffNoTextTitle());

    // The mode outlasts a change of row, so the view is put back to previews before the next file
    // is chosen.
    QTest::mouseClick(view.previewModeButton(), Qt::LeftButton);
    ASSERT_TRUE(choose("manual.pdf"));
    EXPECT_EQ(view.filePreview()->store(), model.filePreview());
    ASSERT_TRUE(test::waitFor([&] { return view.filePreview()->isShowingFile(); }));
    PDFPreviewView* manual = view.filePreview()->pdfView();
    ASSERT_NE(manual, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return manual->isLoaded(); }));
    EXPECT_EQ(manual->pageCount(), 2);
    // Pictured once a drawn page is on screen: its block's blue.
    EXPECT_TRUE(test::waitFor([&] {
        // A page is drawn some time after the document has loaded, so each poll repaints the
        // viewport and takes a new picture of it.
        QWidget* pages = manual->documentView()->viewport();
        pages->update();
        const QImage shown = pages->grab().toImage();
        for (int y = 0; y < shown.height(); y += 4) {
            for (int x = 0; x < shown.width(); x += 4) {
                const QColor colour = shown.pixelColor(x, y);
                // Scaling and smoothing may shift a colour slightly, so a channel may be up to 29
                // off: red 11 to 69, green 61 to 119, blue 171 to 229. Looking at every fourth
                // pixel is enough to hit a block this large.
                if (std::abs(colour.red() - treePageBlue.red()) < 30 &&
                    std::abs(colour.green() - treePageBlue.green()) < 30 &&
                    std::abs(colour.blue() - treePageBlue.blue()) < 30) {
                    return true;
                }
            }
        }
        return false;
    }));
    test::saveScreenshot(view, "commit_tree_preview");
    ASSERT_TRUE(choose("photo.png"));
    ASSERT_TRUE(test::waitFor([&] {
        // The image view may not exist yet when the wait begins, so the pointer is tested before
        // it is used.
        return view.filePreview()->imageView() != nullptr &&
               view.filePreview()->imageView()->isShowingImage();
    }));
    test::saveScreenshot(view, "commit_tree_preview_image");

    // Text cut at its limit: Load More up to 10 MiB, where the bar says so.
    ASSERT_TRUE(choose("large.txt"));
    ASSERT_TRUE(test::waitFor([&] { return view.isTextSettled(); }));
    EXPECT_EQ(view.shownText()->toStdString(), large.substr(0, CommitTreeStore::firstPreviewLimit));
    // Three presses lead from the first limit to the highest. Bar and button are checked before
    // each press, since the button has to remain until the last step is taken.
    for (int press = 0; press < 3; ++press) {
        ASSERT_TRUE(view.truncationBar()->isVisible());
        ASSERT_TRUE(view.loadMoreButton()->isVisible());
        QTest::mouseClick(view.loadMoreButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return !model.isLoading() && model.preview(); }));
    }
    EXPECT_EQ(model.previewLimit(), CommitTreeStore::highestPreviewLimit);
    ASSERT_TRUE(test::waitFor([&] { return view.isTextSettled(); }));
    EXPECT_EQ(view.shownText()->toStdString(),
              large.substr(0, CommitTreeStore::highestPreviewLimit));
    EXPECT_TRUE(view.textPreview()->isVisible());
    EXPECT_TRUE(view.truncationBar()->isVisible());
    // At the highest limit the text is still incomplete, so the bar stays to say so while the
    // button, which could bring no more, goes away.
    EXPECT_FALSE(view.loadMoreButton()->isVisible());
    EXPECT_TRUE(view.limitLabel()->isVisible());
    // The words for a diff at its maximum belong to the other mode and must not appear over a
    // text.
    EXPECT_NE(view.limitLabel()->text(), text::LocalizedText::diffMaximumReached());
    // The limit in the catalog's words for a number of bytes, as every size the window shows.
    EXPECT_EQ(view.limitLabel()->text(), text::LocalizedText::diffTruncated(text::byteCountText(
                                             CommitTreeStore::highestPreviewLimit)));

    // Close and Escape ask the sheet's host to end the sheet, whose end closes the model.
    QSignalSpy closing(&view, &CommitTreeView::closeRequested);
    QTest::mouseClick(view.closeButton(), Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(closing.count(), 2);
}

// How many folder listings the tab's git ran.
int treeListingsLogged(store::RepositoryStore& store) {
    std::shared_ptr<bindings::RepositorySession> session = store.gitClient().openSession();
    const std::vector<bindings::GitCommandLogEntry> log =
        QtConcurrent::run([session] { return session->commandLog(); }).result();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const auto& entry) {
        return entry.displayCommand.find("ls-tree") != std::string::npos;
    }));
}

// A minimised window keeps its browser and all it read; closing the sheet while a folder is
// being listed stops that git at once, before it would have answered, and nothing it would have
// read reaches the browser.
TEST(CommitTreeView, ClosingTheSheetStopsItsGitAndAMinimisedWindowKeepsIt) {
    test::TempRepo repo;
    makeMixedTree(repo, 3);
    const std::string oid = repo.head();
    // Stands in as the tab's git and holds back ls-tree once armed. It is declared before the
    // window, so it outlives the window that runs it.
    test::HeldGit git("ls-tree");
    client::GitClient::Options options;
    // Has to be set before the window is built, because the window takes its options in the
    // constructor.
    options.gitExecutable = git.path();
    windows::RepositoryWindow window(options, QString::fromStdString(repo.path().string()));
    window.resize(1500, 950);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isRefreshInFlight();
    }));
    openCommitTree(store, QString::fromStdString(oid));
    CommitTreeView* sheet = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        sheet = window.findChild<CommitTreeView*>();
        return sheet != nullptr && sheet->isVisible() && sheet->model().root()->loaded;
    }));
    // The store hands out a more general type. Keeping this pointer also keeps the model and its
    // nodes alive after the sheet has closed, so they can still be examined at the end.
    auto model = std::dynamic_pointer_cast<CommitTreeStore>(store.commitTree());
    ASSERT_NE(model, nullptr);
    // The count before minimising. It has to be the same after the window returns, which shows
    // that nothing was listed again.
    const int listings = treeListingsLogged(store);

    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->isClosed());
    window.showNormal();
    ASSERT_TRUE(test::waitFor([&] { return window.isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(store.commitTree(), model);
    EXPECT_EQ(window.findChild<CommitTreeView*>(), sheet);
    EXPECT_FALSE(model->isClosed());
    EXPECT_TRUE(model->root()->loaded);
    EXPECT_EQ(treeListingsLogged(store), listings);

    CommitTreeNode* docs = childNamed(model->root(), "docs");
    ASSERT_NE(docs, nullptr);
    // Armed only now: the root's listing had to get through for the sheet to open, and the next
    // one, for docs, is the one to hold.
    git.arm();
    sheet->outline()->expand(sheet->outlineModel()->indexOf(docs));
    // Waits until git is running and held. Closing earlier could come before the process had
    // started, and there would be nothing to stop.
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    EXPECT_TRUE(docs->loading);
    // Taken before Close, so neither the closing nor a late answer may change the tree's revision.
    const int revision = model->revision();
    QElapsedTimer stopping;
    stopping.start();
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    // The gate is still shut, so the process cannot have ended by answering; it reaches 0 because
    // closing stopped it. The time is printed below and not checked against a bound.
    ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    std::printf("the held listing ended %lld ms after Close\n",
                static_cast<long long>(stopping.elapsed()));
    EXPECT_TRUE(model->isClosed());
    EXPECT_EQ(store.commitTree(), nullptr);
    // Let the gate go: there is no git left to answer, and the browser stays as it was.
    git.release();
    ASSERT_TRUE(test::waitFor([&] { return store::testing::settled(store); }));
    QCoreApplication::processEvents();
    // docs is a node of the model held above, so the pointer is still good after the sheet has
    // gone.
    EXPECT_TRUE(docs->children.empty());
    EXPECT_EQ(model->revision(), revision);
}

// Browse Files in the commit detail pane asks the tab's store for the browser, and the window
// shows it as the tab's sheet while the store holds it; a second browser replaces the first,
// whose reads stop, and Close lets the store's browser go.
TEST(CommitTreeView, OpensFromTheDetailPaneThroughTheStore) {
    test::TempRepo repo;
    makeMixedTree(repo, 3);
    const std::string first = repo.head();
    repo.commit_file("docs/later.md", "later\n", "later");
    const std::string second = repo.head();
    windows::RepositoryWindow window(client::GitClient::Options{},
                                     QString::fromStdString(repo.path().string()));
    window.resize(1500, 950);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isRefreshInFlight();
    }));
    QAction* history = window.menus().action(shell::RepositoryMenus::Command::showHistory);
    ASSERT_TRUE(test::waitFor([&] { return history->isEnabled(); }));
    history->trigger();
    // Looks for the visible sheet among all there are, since one that was replaced or closed may
    // still exist as a child of the window for a while.
    const auto shownSheet = [&]() -> CommitTreeView* {
        for (CommitTreeView* sheet : window.findChildren<CommitTreeView*>()) {
            if (sheet->isVisible()) {
                return sheet;
            }
        }
        return nullptr;
    };
    // Goes the user's way from the history list to the sheet. It uses EXPECT throughout because
    // ASSERT returns no value and cannot stand in a lambda that returns a pointer; callers check
    // the result for null.
    const auto browse = [&](const std::string& oid) -> CommitTreeView* {
        EXPECT_TRUE(test::waitFor(
            [&] { return store.historyCommits().size() >= 2 && !store.isLoadingHistory(); }));
        for (const bindings::CommitSummary& commit : store.historyCommits()) {
            if (commit.oid == oid) {
                store.selectCommit(commit);
            }
        }
        // The pane may still show the commit chosen before. Clicking its button before the detail
        // has changed would open the browser for the wrong commit.
        EXPECT_TRUE(test::waitFor([&] {
            return store.commitDetail() && store.commitDetail()->oid == oid &&
                   !store.isLoadingCommitDetail();
        }));
        QPushButton* button = nullptr;
        EXPECT_TRUE(test::waitFor([&] {
            // Several buttons can carry this object name, and the click must go to one that is on
            // screen.
            for (QPushButton* each : window.findChildren<QPushButton*>(u"browseCommitFiles"_qs)) {
                if (each->isVisible()) {
                    button = each;
                }
            }
            return button != nullptr;
        }));
        if (button == nullptr) {
            return nullptr;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        CommitTreeView* sheet = nullptr;
        EXPECT_TRUE(test::waitFor([&] {
            sheet = shownSheet();
            // The sheet must show the very browser that the store holds, for the commit asked for.
            // Being visible is not enough, as an older sheet could still be up.
            return sheet != nullptr && &sheet->model() == store.commitTree().get() &&
                   sheet->model().oid() == QString::fromStdString(oid);
        }));
        return sheet;
    };

    CommitTreeView* sheet = browse(first);
    ASSERT_NE(sheet, nullptr);
    // Holds the model beyond the sheet's life, so that isClosed() can be asked after the store has
    // let it go.
    auto firstModel = std::dynamic_pointer_cast<CommitTreeStore>(store.commitTree());
    ASSERT_NE(firstModel, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return firstModel->root()->loaded; }));
    EXPECT_EQ(firstModel->root()->children.size(), lsTree(repo, first, "").size());
    // Closing the sheet lets the store's browser go and stops it.
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return store.commitTree() == nullptr && shownSheet() == nullptr; }));
    EXPECT_TRUE(firstModel->isClosed());

    // A browser opened while another is shown replaces it; the first stops reading.
    sheet = browse(first);
    ASSERT_NE(sheet, nullptr);
    auto replaced = std::dynamic_pointer_cast<CommitTreeStore>(store.commitTree());
    // Goes straight to the store instead of through browse(), so the second browser arrives while
    // the first sheet is still open.
    openCommitTree(store, QString::fromStdString(second));
    ASSERT_TRUE(test::waitFor([&] {
        CommitTreeView* shown = shownSheet();
        return shown != nullptr && shown->model().oid() == QString::fromStdString(second);
    }));
    EXPECT_TRUE(replaced->isClosed());
    auto current = std::dynamic_pointer_cast<CommitTreeStore>(store.commitTree());
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return current->root()->loaded; }));
    EXPECT_NE(childNamed(current->root(), "docs"), nullptr);
    // In a window the sheet has a host that acts on its request to close, so Escape alone makes
    // the store drop its browser and close it.
    QTest::keyClick(shownSheet(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return store.commitTree() == nullptr; }));
    EXPECT_TRUE(current->isClosed());
}

}  // namespace
}  // namespace corvane::views
