/*
 * Exports patches from the store to files and to the clipboard, and judges them by what git makes
 * of them, by the clipboard's formats and by the status messages. An export outlives the call that
 * starts it, so the tests start one, wait on exported and only then look at the file, clipboard or
 * error. An empty PatchExportDestination means the clipboard, one with a URL means that file.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "store/history_testing.h"

namespace corvane::store {
namespace {

using namespace testing;

// Also true when no export was ever started, so it says nothing about success; the status and the
// error have to be checked after it.
bool exported(const RepositoryStore& store) {
    return !store.isExportingPatch();
}

// Exports commits of one repository and applies the files with git apply to a copy at the
// base: the copy must end with the same tree, binary-safe and with the deletion and addition.
TEST(PatchExport, OneAndSeveralCommitsApplyToACopyAtTheirBase) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "1\n2\n3\n", "base");
    repo.commit_file("a.txt", "1\ntwo\n3\n", "change a");
    repo.write("b.txt", "new\n");
    repo.remove("a.txt");
    const std::string head = repo.commit_all("add b and drop a\n\nwith a body");
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    struct ExportCase {
        const char* name;
        bindings::PatchGenerationOptions options;
        // The revision the copy is reset to before the patch is applied. The single commit deletes
        // a.txt with "two" in its second line, so it fits only on its parent head~1; the range
        // starts from base, where that line is still "2".
        std::string from;
    };
    bindings::PatchGenerationOptions one;
    one.source = bindings::PatchSourceKind::commit;
    one.commitOid = head;
    bindings::PatchGenerationOptions several;
    several.source = bindings::PatchSourceKind::commitRange;
    several.baseOid = base;
    several.headOid = head;
    const std::vector<ExportCase> cases = {{"one", one, head + "~1"}, {"several", several, base}};
    for (const ExportCase& exportCase : cases) {
        SCOPED_TRACE(exportCase.name);
        const std::filesystem::path file =
            fixture.folder.path() / (std::string(exportCase.name) + ".patch");
        store->exportPatch(PatchExportDescription{exportCase.options, QStringLiteral("x.patch")},
                           PatchExportDestination{QUrl::fromLocalFile(pathOf(file))});
        // Read before the wait, while the message set at the start still stands.
        EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchGenerating());
        ASSERT_TRUE(test::waitFor([&] { return exported(*store); }));
        // The streamed text is evaluated only when the expectation fails, which is when the
        // optional holds a value, so the dereference never meets an empty one.
        EXPECT_FALSE(store->presentedError()) << store->presentedError()->toStdString();
        EXPECT_EQ(store->statusMessage(),
                  text::LocalizedText::statusPatchSaved(pathOf(file.filename())));

        test::TempRepo copy = test::TempRepo::clone(repo.path().string());
        copy.git({"reset", "-q", "--hard", repo.rev_parse(exportCase.from)});
        // With --index the patch changes the index along with the files. The write-tree below
        // reads the index, and without the option it would still return the starting tree.
        copy.git({"apply", "--index", file.string()});
        // Equal tree ids mean equal names, modes and contents throughout. The newline is added
        // because git returns its output untrimmed, while rev_parse gives the bare id.
        EXPECT_EQ(copy.git({"write-tree"}), repo.rev_parse(head + "^{tree}") + "\n");
    }
}

TEST(PatchExport, ClipboardCarriesThePatchTypeAndPlainText) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.commit_file("a.txt", "2\n", "change");
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadWholeHistory(*store));
    // No commit is picked by hand here; the later comparison of commitOid with repo.head()
    // confirms that the detail belongs to the newest commit.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommitDetail(); }));
    ASSERT_TRUE(store->commitDetail());
    store->selectCommitFile(store->commitDetail()->files.front());
    const std::optional<PatchExportDescription> description =
        store->selectedCommitFilePatchDescription();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->name, QStringLiteral("a.txt.patch"));
    EXPECT_EQ(description->options.commitOid, repo.head());

    store->exportPatch(*description, PatchExportDestination{});
    // One export at a time: a second start is refused without a word.
    store->exportPatchData({'x'}, PatchExportDestination{}, QStringLiteral("x"));
    // Still the first export's message, and the "+2" found on the clipboard afterwards shows that
    // its patch arrived and not the refused "x".
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchGenerating());
    ASSERT_TRUE(test::waitFor([&] { return exported(*store); }));
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchCopied());
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QByteArray patch = mime->data(QStringLiteral("text/x-patch"));
    EXPECT_TRUE(patch.contains("+2"));
    EXPECT_EQ(mime->text().toUtf8(), patch);

    // Bytes that are not UTF-8 go only under the patch type.
    store->exportPatchData({0xff, 0xfe, '\n'}, PatchExportDestination{}, QStringLiteral("x"));
    ASSERT_TRUE(test::waitFor([&] { return exported(*store); }));
    // The byte 0xff cannot occur in UTF-8, so no text is offered; this also shows that the text of
    // the previous export was replaced.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());

    // Empty bytes, or a cancelled save panel, start nothing.
    const QString status = store->statusMessage();
    store->exportPatchData({}, PatchExportDestination{}, QStringLiteral("x"));
    store->patchDestinationChooser = [](const QString&) -> std::optional<QUrl> { return {}; };
    // The description is a valid one, so the empty answer of the chooser is the only thing that
    // stops this export.
    store->exportPatchToFile([&] { return description; });
    EXPECT_FALSE(store->isExportingPatch());
    EXPECT_EQ(store->statusMessage(), status);
}

// The folder "missing" is never created, so the file cannot be opened. The bytes are passed in
// directly, which is why one commit without any change to export is enough.
TEST(PatchExport, UnwritableFileReportsTheFailure) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->exportPatchData({'x', '\n'},
                           PatchExportDestination{QUrl::fromLocalFile(
                               pathOf(fixture.folder.path() / "missing" / "x.patch"))},
                           QStringLiteral("x.patch"));
    // A failed export must clear the exporting state too, or this wait would run out.
    ASSERT_TRUE(test::waitFor([&] { return exported(*store); }));
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchExportFailed());
    EXPECT_TRUE(store->presentedError().has_value());
}

}  // namespace
}  // namespace corvane::store
