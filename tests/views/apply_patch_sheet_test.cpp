/*
 * Drives a real RepositoryWindow over a temporary repository and a one-line patch to a.txt.
 * PatchWindow makes the patch, a test then leaves a.txt as it is or rewrites it, and that choice
 * decides the verdict: applies, is in already, or does not match. open() shows the window and
 * waits for the store to go quiet; checkedSheet(), which needs that window, sends the patch
 * through the clipboard and returns the sheet with its answer. The last test takes the same steps
 * by hand, because it asks for the patch while the window is still hidden.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/lines.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/diff/apply_patch_sheet.h"
#include "windows/repository_window.h"

// The apply-patch sheet as the user meets it: its controls at their full size once the check's
// result has arrived, the files the patch touches, and why a patch does not apply, in a sentence.
namespace corvane::views {
namespace {

using test::TempRepo;
using text::LocalizedText;

// The window is declared last and so is destroyed first, while the repository it shows still
// exists. Opening is a separate step from construction, which gives a test the chance to change
// a.txt before the window reads it.
struct PatchWindow {
    TempRepo repo;
    std::string patch;
    std::unique_ptr<windows::RepositoryWindow> window;

    PatchWindow() {
        repo.commit_file("a.txt", test::numbered(), "base");
        repo.write("a.txt", test::numbered({{5, "five"}}));
        // The diff leads from numbered() to numbered({{5, "five"}}). The checkout that follows
        // puts the base text back, so an unchanged PatchWindow holds a patch that applies.
        patch = repo.git({"diff"});
        repo.git({"checkout", "--", "a.txt"});
    }
    void open() {
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1200, 800);
        window->show();
        // A snapshot alone is not enough: the wait also covers the opening, a running change and a
        // refresh, so that the patch is asked for in a quiet store.
        ASSERT_TRUE(test::waitFor([&] {
            const auto& store = window->store();
            return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
                   !store.isRefreshInFlight();
        }));
    }
    // The sheet for the patch from the clipboard, once git's check has answered.
    ApplyPatchSheet* checkedSheet() {
        QGuiApplication::clipboard()->setText(QString::fromStdString(patch));
        window->store().applyPatchFromClipboard();
        ApplyPatchSheet* sheet = nullptr;
        // The sheet is looked up again on each poll, since it comes into being some time after the
        // request. The last pointer found stays in `sheet` for the failure message below.
        const bool checked = test::waitFor([&] {
            sheet = window->findChild<ApplyPatchSheet*>();
            return sheet != nullptr && sheet->isVisible() && !window->store().isCheckingPatch() &&
                   window->store().patchCheckReport().has_value();
        });
        // gtest's ASSERT macros need a function that returns void, so this one records the failure
        // with the state that held it up and returns null, which the tests check for.
        if (!checked) {
            const auto& store = window->store();
            ADD_FAILURE() << "sheet "
                          << (sheet ? (sheet->isVisible() ? "shown" : "hidden") : "absent")
                          << ", checking " << store.isCheckingPatch() << ", report "
                          << store.patchCheckReport().has_value() << ", error \""
                          << store.patchCheckError().value_or(QString()).toStdString()
                          << "\", status \"" << store.statusMessage().toStdString() << '"';
            return nullptr;
        }
        // The sheet is placed again at the size its new content needs.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return sheet;
    }
};

// Every control of the sheet is as tall as it needs and lies inside the sheet.
void expectWholeControls(const ApplyPatchSheet& sheet) {
    std::vector<const QWidget*> controls;
    for (const QWidget* widget : sheet.findChildren<QComboBox*>()) {
        controls.push_back(widget);
    }
    for (const QWidget* widget : sheet.findChildren<QCheckBox*>()) {
        controls.push_back(widget);
    }
    for (const QWidget* widget : sheet.findChildren<QPushButton*>()) {
        controls.push_back(widget);
    }
    for (const QWidget* widget : sheet.findChildren<QLabel*>()) {
        // Hidden labels are left out of the check; combo boxes, check boxes and buttons are
        // measured whether they show or not.
        if (widget->isVisible()) {
            controls.push_back(widget);
        }
    }
    // Without this floor the loop below would pass on an empty list.
    ASSERT_GE(controls.size(), 6u);
    for (const QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_GE(control->height(), control->minimumSizeHint().height());
        // The control's corner is mapped to the sheet's coordinates first, because its own
        // position is relative to its parent. In a sheet 400 high, a button 30 high at y 380
        // covers rows 380 to 409 and fails, as the last row is 399.
        EXPECT_TRUE(
            sheet.rect().contains(QRect(control->mapTo(&sheet, QPoint(0, 0)), control->size())));
    }
}

TEST(ApplyPatchSheet, APatchThatIsInAlreadySaysSoAndListsItsFiles) {
    PatchWindow open;
    // The file already holds the text the patch leads to, so there is nothing left to apply.
    open.repo.write("a.txt", test::numbered({{5, "five"}}));
    open.open();
    ApplyPatchSheet* sheet = open.checkedSheet();
    ASSERT_NE(sheet, nullptr) << open.window->store().statusMessage().toStdString();
    EXPECT_TRUE(open.window->store().isPatchAlreadyApplied());
    EXPECT_EQ(sheet->checkStatus()->text(), LocalizedText::patchAlreadyApplied());
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    ASSERT_TRUE(sheet->fileList()->isVisible());
    EXPECT_EQ(sheet->fileList()->text(),
              LocalizedText::patchAffectedFiles(1) + QStringLiteral("\na.txt"));
    expectWholeControls(*sheet);
    const auto picture = test::saveScreenshot(*open.window, "apply_patch_already_applied");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
}

TEST(ApplyPatchSheet, APatchThatDoesNotMatchSaysWhichFileInASentence) {
    PatchWindow open;
    open.repo.write("a.txt", test::numbered({{5, "something else"}}));
    open.open();
    ApplyPatchSheet* sheet = open.checkedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(open.window->store().isPatchAlreadyApplied());
    EXPECT_EQ(sheet->checkStatus()->text(),
              LocalizedText::patchCannotApply() + u'\n' +
                  LocalizedText::patchFileDoesNotApply(QStringLiteral("a.txt")));
    // "patch failed" is the wording of git apply itself, which must reach neither the status nor
    // the file list.
    EXPECT_FALSE(sheet->checkStatus()->text().contains(QStringLiteral("patch failed")));
    EXPECT_FALSE(sheet->fileList()->text().contains(QStringLiteral("patch")));
    EXPECT_EQ(sheet->fileList()->text(),
              LocalizedText::patchAffectedFiles(1) + QStringLiteral("\na.txt"));
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    expectWholeControls(*sheet);
    const auto picture = test::saveScreenshot(*open.window, "apply_patch_does_not_apply");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
    // The check reads the working file and must leave it as it was.
    EXPECT_EQ(open.repo.read("a.txt"), test::numbered({{5, "something else"}}));
}

TEST(ApplyPatchSheet, APatchThatAppliesShowsItsControlsWhole) {
    PatchWindow open;
    open.open();
    ApplyPatchSheet* sheet = open.checkedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->checkStatus()->text(), LocalizedText::patchCanApply());
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    expectWholeControls(*sheet);
}

// A patch asked for while the tab's pages are still being built shows once they are.
TEST(ApplyPatchSheet, APatchAskedForBeforeThePagesAreBuiltShowsOnceTheyAre) {
    PatchWindow open;
    // open() would show the window at once, so it is built here and kept hidden. The store opens
    // the repository all the same.
    open.window = std::make_unique<windows::RepositoryWindow>(
        client::GitClient::Options{}, QString::fromStdString(open.repo.path().string()));
    store::RepositoryStore& store = open.window->store();
    ASSERT_TRUE(test::waitFor(
        [&] { return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating(); }));
    ASSERT_FALSE(open.window->content().isBuilt()) << "a hidden window builds no pages";
    QGuiApplication::clipboard()->setText(QString::fromStdString(open.patch));
    store.applyPatchFromClipboard();
    // The request is held in the store before there is a sheet to show it, and showing the window
    // is what brings the sheet up.
    ASSERT_TRUE(test::waitFor([&] { return store.patchApplyRequest().has_value(); }));
    open.window->resize(1200, 800);
    open.window->show();
    ApplyPatchSheet* sheet = nullptr;
    EXPECT_TRUE(test::waitFor([&] {
        sheet = open.window->findChild<ApplyPatchSheet*>();
        return sheet != nullptr && sheet->isVisible();
    }));
}

}  // namespace
}  // namespace corvane::views
