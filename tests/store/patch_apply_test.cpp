#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/working_tree_testing.h"
#include "support/lines.h"

namespace corvane::store {
namespace {

using testing::WorkingTreeFixture;

class PatchApply : public ::testing::Test, protected WorkingTreeFixture {
  protected:
    // A patch that turns line 5 of the committed file into "five", taken from git itself.
    std::string makePatch() {
        repo.write("a.txt", test::numbered({{5, "five"}}));
        const std::string patch = repo.git({"diff"});
        repo.git({"checkout", "--", "a.txt"});
        return patch;
    }
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    bool checked() {
        return test::waitFor([&] { return !store->isCheckingPatch(); });
    }
};

// From a file: read, checked, applied to the working tree; the sheet closes and the lists show
// the change.
TEST_F(PatchApply, FromFileChecksAndApplies) {
    repo.commit_file("a.txt", test::numbered(), "base");
    const std::string patch = makePatch();
    open();
    store->readPatchFile(testing::pathOf(writeFile("change.patch", patch)));
    ASSERT_TRUE(test::waitFor([&] { return store->patchApplyRequest().has_value(); }));
    EXPECT_EQ(store->patchApplyRequest()->source, QStringLiteral("change.patch"));
    ASSERT_TRUE(checked());
    ASSERT_TRUE(store->patchCheckReport());
    EXPECT_TRUE(store->patchCheckReport()->canApply);
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchReady());
    ASSERT_TRUE(store->canApplyPatch());
    store->applyPatchRequest();
    ASSERT_TRUE(test::waitFor([&] { return !store->isApplyingPatch() && idle(); }));
    EXPECT_FALSE(store->patchApplyRequest());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchApplied());
    EXPECT_EQ(repo.read("a.txt"), test::numbered({{5, "five"}}));
    EXPECT_TRUE(item("a.txt", ChangeArea::unstaged));

    // Applied again in reverse to the index after staging: the check follows the options.
    repo.git({"add", "a.txt"});
    refresh();
    store->presentPatchApply(std::vector<std::uint8_t>(patch.begin(), patch.end()), std::nullopt);
    ASSERT_TRUE(checked());
    EXPECT_FALSE(store->patchCheckReport()->canApply);
    store->assignPatchApplyTarget(bindings::PatchApplyTarget::index);
    store->assignPatchApplyReverse(true);
    store->recheckPatchApplication();
    ASSERT_TRUE(checked());
    ASSERT_TRUE(store->canApplyPatch());
    store->applyPatchRequest();
    ASSERT_TRUE(test::waitFor([&] { return !store->isApplyingPatch() && idle(); }));
    EXPECT_EQ(indexContent("a.txt"), test::numbered());
    EXPECT_EQ(repo.read("a.txt"), test::numbered({{5, "five"}}));
}

// A patch that does not apply is reported and cannot be applied; nothing changes.
TEST_F(PatchApply, APatchThatDoesNotApply) {
    repo.commit_file("a.txt", test::numbered(), "base");
    const std::string patch = makePatch();
    repo.write("a.txt", test::numbered({{5, "other"}}));
    repo.commit_all("moved on");
    open();
    store->readPatchFile(testing::pathOf(writeFile("old.patch", patch)));
    ASSERT_TRUE(test::waitFor([&] { return store->patchApplyRequest().has_value(); }));
    ASSERT_TRUE(checked());
    ASSERT_TRUE(store->patchCheckReport());
    EXPECT_FALSE(store->patchCheckReport()->canApply);
    EXPECT_FALSE(store->patchCheckReport()->diagnostics.empty());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::patchCheckFailed());
    EXPECT_FALSE(store->canApplyPatch());
    store->applyPatchRequest();
    EXPECT_FALSE(store->isMutating());
    EXPECT_EQ(repo.read("a.txt"), test::numbered({{5, "other"}}));

    // Text that is no patch at all fails the check the same way, or with the core's message.
    store->presentPatchApply({'n', 'o', '\n'}, std::nullopt);
    ASSERT_TRUE(checked());
    EXPECT_FALSE(store->canApplyPatch());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::patchCheckFailed());
}

// From the clipboard: the patch type wins over plain text; plain text serves alone; an empty
// clipboard is refused with the catalog's text.
TEST_F(PatchApply, FromTheClipboard) {
    repo.commit_file("a.txt", test::numbered(), "base");
    const std::string patch = makePatch();
    open();
    QClipboard* clipboard = QGuiApplication::clipboard();

    auto* both = new QMimeData;
    both->setData(QStringLiteral("text/x-patch"), QByteArray::fromStdString(patch));
    both->setText(QStringLiteral("not the patch"));
    clipboard->setMimeData(both);
    store->applyPatchFromClipboard();
    ASSERT_TRUE(store->patchApplyRequest());
    EXPECT_EQ(std::string(store->patchApplyRequest()->patch.begin(),
                          store->patchApplyRequest()->patch.end()),
              patch);
    EXPECT_FALSE(store->patchApplyRequest()->source);
    ASSERT_TRUE(checked());
    EXPECT_TRUE(store->patchCheckReport()->canApply);
    store->dismissPatchApply();

    clipboard->setText(QString::fromStdString(patch));
    store->applyPatchFromClipboard();
    ASSERT_TRUE(store->patchApplyRequest());
    ASSERT_TRUE(checked());
    ASSERT_TRUE(store->canApplyPatch());
    store->applyPatchRequest();
    ASSERT_TRUE(test::waitFor([&] { return !store->isApplyingPatch() && idle(); }));
    EXPECT_EQ(repo.read("a.txt"), test::numbered({{5, "five"}}));

    clipboard->clear();
    store->applyPatchFromClipboard();
    EXPECT_FALSE(store->patchApplyRequest());
    EXPECT_EQ(store->presentedError(), text::LocalizedText::patchClipboardEmpty());
}

// The limit: a file one byte over 100 MiB is refused by its size before it is read; a patch in
// memory one byte over is refused too, exactly 100 MiB is not.
TEST_F(PatchApply, OversizedPatchesAreRefused) {
    repo.commit_file("a.txt", "a\n", "base");
    open();
    const std::filesystem::path huge = folder.path() / "huge.patch";
    std::ofstream(huge).close();
    // Sparse: no 100 MiB are written to the disk for it.
    std::filesystem::resize_file(huge, 104857601);
    store->readPatchFile(testing::pathOf(huge));
    ASSERT_TRUE(test::waitFor([&] { return store->presentedError().has_value(); }));
    EXPECT_EQ(store->presentedError(), text::LocalizedText::patchTooLarge());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchReadFailed());
    EXPECT_FALSE(store->patchApplyRequest());

    store->dismissPresentedError();
    store->readPatchFile(testing::pathOf(folder.path() / "missing.patch"));
    ASSERT_TRUE(test::waitFor([&] { return store->presentedError().has_value(); }));
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchReadFailed());
    EXPECT_FALSE(store->patchApplyRequest());

    store->dismissPresentedError();
    store->presentPatchApply(std::vector<std::uint8_t>(104857601, 'x'), std::nullopt);
    EXPECT_FALSE(store->patchApplyRequest());
    EXPECT_EQ(store->presentedError(), text::LocalizedText::patchTooLarge());
    store->dismissPresentedError();
    store->presentPatchApply(std::vector<std::uint8_t>(104857600, 'x'), std::nullopt);
    EXPECT_TRUE(store->patchApplyRequest());
    store->cancelPatchCheck();
    EXPECT_FALSE(store->isCheckingPatch());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::statusPatchCheckCancelled());
    EXPECT_FALSE(store->patchCheckReport());
    EXPECT_FALSE(store->patchCheckError());
    store->dismissPatchApply();
}

// The selected change exported as a patch file applies where it came from; its selected hunk is
// copied as the hunk's own patch; a cancelled save panel writes nothing.
TEST_F(PatchApply, SelectedChangeAndHunkAsPatches) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{3, "three"}, {17, "seventeen"}}));
    repo.write("new.txt", "new\n");
    open();
    const std::filesystem::path target = folder.path() / "a.patch";
    std::optional<QString> asked;
    store->patchDestinationChooser = [&](const QString& name) -> std::optional<QUrl> {
        asked = name;
        return QUrl::fromLocalFile(testing::pathOf(target));
    };
    select("a.txt");
    store->exportSelectedChangePatch();
    ASSERT_TRUE(test::waitFor([&] { return !store->isExportingPatch(); }));
    EXPECT_EQ(asked, QStringLiteral("a.txt.patch"));
    // It undoes exactly the working change.
    EXPECT_EQ(repo.git_result({"apply", "--check", "-R", target.string()}).exit_code, 0);
    repo.git({"apply", "-R", target.string()});
    EXPECT_EQ(repo.read("a.txt"), test::numbered());
    refresh();

    select("new.txt");
    ASSERT_TRUE(store->selectedChangePatchDescription());
    EXPECT_TRUE(store->selectedChangePatchDescription()->options.includeUntracked);
    EXPECT_EQ(store->selectedChangePatchDescription()->options.source,
              bindings::PatchSourceKind::workingTree);

    repo.write("a.txt", test::numbered({{3, "three"}, {17, "seventeen"}}));
    refresh();
    select("a.txt");
    store->selectNextHunk();
    store->copySelectedHunkPatch();
    ASSERT_TRUE(test::waitFor([&] { return !store->isExportingPatch(); }));
    const std::vector<std::uint8_t> hunk = store->selectedHunk()->patch;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              std::string(hunk.begin(), hunk.end()));

    std::filesystem::remove(target);
    store->patchDestinationChooser = [](const QString&) -> std::optional<QUrl> { return {}; };
    store->saveSelectedHunkPatch();
    EXPECT_FALSE(store->isExportingPatch());
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace corvane::store
