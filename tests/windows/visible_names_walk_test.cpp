/*
 * Gathers the texts that the application's visible windows expose, through widget properties, item
 * models, actions and a paint device that records drawn strings, and looks in them for characters
 * that hide or reorder text. The tests build repositories with git, drive a real window by keys,
 * clicks and store calls, and look only after the state they want has been reached. They keep two
 * lists: the raw findings must end empty, while the texts seen must contain the escaped forms, so
 * that a view which shows nothing at all can't pass.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextItem>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/command_log_window_controller.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commands/command_log_view.h"
#include "views/finder/repository_file_finder_view.h"
#include "views/inspection/file_inspection_store.h"
#include "views/inspection/file_inspection_view.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_sidebar_scene.h"
#include "views/library/repository_sidebar_table_model.h"
#include "views/library/repository_sidebar_view.h"
#include "views/reflog/reflog_view.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "views/sync/ask_pass_prompt_view.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

// One repository whose branches, upstreams, tags, stash, remotes, submodule, subjects, files and
// folders hold bidirectional overrides, invisible and control characters and bytes that are not
// UTF-8, opened in the real window at its own size and at a wide one: whatever any page, question,
// sheet or window shows of them, in its models, labels, titles, tooltips, menus, palette rows and
// what its delegates paint, holds none of those characters raw.

namespace corvane::windows {
namespace {

namespace fs = std::filesystem;
using store::RepositorySidebarSelection;
using store::RepositoryStore;
using store::WorkspaceSection;

// These strings hold the UTF-8 bytes as git and the file system receive them. Text after this
// override is laid out from right to left, so a name ending in "gnp.exe" reads as if it ended in
// "exe.png".
const std::string walkOverride = "\u202E";
const std::string walkZeroWidth = "\u200B";
// Starts a terminal control sequence, such as the "[31m" for red that follows it in the names
// below.
const std::string walkEscape = "\x1B";
// On its own this byte is a letter in Latin-1 but an incomplete sequence in UTF-8. A plain
// decoding turns it into U+FFFD, which is why that character counts as hiding.
const std::string walkLatin1 = "\xE9";
const std::string walkBell = "\x07";

// A character that changes how the text around it reads, or that no one sees. Line feeds and
// tabs lay out texts of several lines; U+FFFD stands for bytes that are no longer told apart.
bool isHidingCharacter(char32_t c) {
    // The zero-width joiner and non-joiner, U+200D and U+200C, are let through, since some scripts
    // and emoji need them. A carriage return does count as hiding, as it is below 0x20 and isn't
    // among the two exceptions.
    return (c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x061C ||
           (c >= 0x200B && c <= 0x200F && c != 0x200C && c != 0x200D) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF ||
           c == 0xFFFD;
}

// Goes by code points and not by UTF-16 halves, so a character above U+FFFF is judged as one
// value.
bool isHidingCharacter(const QString& text) {
    for (const uint c : text.toUcs4()) {
        if (isHidingCharacter(char32_t(c))) {
            return true;
        }
    }
    return false;
}

// Records every text a widget paints.
class PaintedTextCapture final : public QPaintEngine {
  public:
    // With every feature claimed, QPainter has no reason to emulate an operation by drawing it in
    // another form, and text arrives as text items.
    PaintedTextCapture() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    // Pixmaps and shapes are dropped, so text that was first drawn into a pixmap isn't recorded.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    // One call brings one run of text. A line with several fonts or scripts may arrive in pieces,
    // which the checks on painted text have to allow for.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append(item.text()); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

class PaintedTextDevice final : public QPaintDevice {
  public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QStringList& texts() const { return m_engine.texts; }

  protected:
    // Describes a canvas of 4000 by 4000 pixels at 96 dpi, larger than the sizes that the tests
    // give their windows, with a pixel ratio of 1 so that nothing is scaled.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 4000;
            case PdmWidthMM:
            case PdmHeightMM:
                return 1000;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 0;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // Qt expects the ratio here as a fixed-point integer, so a ratio of 1 is the scale
                // factor itself.
                return int(QPaintDevice::devicePixelRatioFScale());
        }
        // Reached by a metric that has no case above.
        return 0;
    }

  private:
    // Mutable because paintEngine() is const while painting adds to the recorded texts. As a
    // member it lives as long as the device, so the texts have to be read before the device goes.
    mutable PaintedTextCapture m_engine;
};

// The place serves the failure message and also the later checks, which search it for class names
// and for the prefix "painted".
struct ShownText {
    QString where;
    QString text;
};

// Drops empty texts in one place, so callers can pass properties that may not be set.
void addShownText(std::vector<ShownText>& shown, const QString& where, const QString& text) {
    if (!text.isEmpty()) {
        shown.push_back({where, text});
    }
}

// Walks the rows depth first and reads the column headers again at each level. Only rows the model
// already reports are reached: nothing here asks a lazy model to fetch more.
void addShownModel(std::vector<ShownText>& shown, const QString& where,
                   const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            // Besides the displayed text these are the roles shown as hints or read out by
            // assistive technology, where a raw name would go unnoticed on the screen.
            for (const int role :
                 {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::StatusTipRole),
                  int(Qt::WhatsThisRole), int(Qt::AccessibleTextRole),
                  int(Qt::AccessibleDescriptionRole)}) {
                const QVariant value = model.data(index, role);
                // Numbers convert as well, so a count in a cell is gathered like a string.
                if (value.canConvert<QString>()) {
                    addShownText(shown, where, value.toString());
                }
            }
            // Children are looked for under the first column only, where Qt's models keep them by
            // convention.
            if (column == 0 && model.hasChildren(index)) {
                addShownModel(shown, where, model, index);
            }
        }
    }
    for (int column = 0; column < model.columnCount(parent); ++column) {
        addShownText(shown, where, model.headerData(column, Qt::Horizontal).toString());
    }
}

void addShownActions(std::vector<ShownText>& shown, const QString& where,
                     const QList<QAction*>& actions) {
    // An action without a tooltip of its own reports one derived from its text, so the same name
    // may be gathered twice.
    for (const QAction* action : actions) {
        addShownText(shown, where + QStringLiteral(" action"), action->text());
        addShownText(shown, where + QStringLiteral(" action"), action->toolTip());
        addShownText(shown, where + QStringLiteral(" action"), action->statusTip());
        // Submenus are followed through their action lists, so their entries are covered without
        // being opened.
        if (action->menu()) {
            addShownActions(shown, where, action->menu()->actions());
        }
    }
}

// What the application's windows show: every widget's texts, every item model's rows, every
// action of their menus, and everything they paint.
std::vector<ShownText> shownWindowTexts() {
    std::vector<ShownText> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Only hidden windows are left out. Hidden widgets inside a visible window are still read,
        // so a page that isn't in front is covered too, except for what it would paint.
        if (!window->isVisible()) {
            continue;
        }
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // findChildren() leaves out the window itself, whose title and actions count as well.
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            // The widget and the views it sits in, to tell where a text was seen.
            QString where = QString::fromLatin1(widget->metaObject()->className());
            // Looks for the nearest ancestor whose class name has a namespace and stops before the
            // window. A label in the sync sheet is reported as "QLabel in
            // corvane::views::SyncOperationView", a form the second test searches for.
            for (QWidget* above = widget->parentWidget(); above && above != window;
                 above = above->parentWidget()) {
                if (QString::fromLatin1(above->metaObject()->className()).contains(u"::")) {
                    where += QStringLiteral(" in ") +
                             QString::fromLatin1(above->metaObject()->className());
                    break;
                }
            }
            addShownText(shown, where + QStringLiteral(" title"), widget->windowTitle());
            addShownText(shown, where + QStringLiteral(" tooltip"), widget->toolTip());
            addShownActions(shown, where, widget->actions());
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                addShownText(shown, where, label->text());
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                addShownText(shown, where, button->text());
            } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
                addShownText(shown, where, field->text());
            } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
                // Takes the whole text, including lines that are scrolled out of view and so never
                // painted.
                addShownText(shown, where, box->toPlainText());
            } else if (auto* choices = qobject_cast<QComboBox*>(widget)) {
                for (int item = 0; item < choices->count(); ++item) {
                    addShownText(shown, where + QStringLiteral(" item"), choices->itemText(item));
                }
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                addShownText(shown, where, group->title());
            } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int tab = 0; tab < tabs->count(); ++tab) {
                    addShownText(shown, where, tabs->tabText(tab));
                    addShownText(shown, where, tabs->tabToolTip(tab));
                }
            } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
                addShownText(shown, where, menu->title());
            }
            // Stands apart from the chain above, because a view's texts come from its model. A
            // view without a model is passed over.
            if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
                addShownModel(shown, where + QStringLiteral(" model"), *view->model());
            }
        }
        // A new device for each window keeps its texts apart from those of the others. Rendering
        // also catches what a delegate composes while painting, which no property or model role
        // holds.
        PaintedTextDevice device;
        window->render(&device);
        for (const QString& text : device.texts()) {
            addShownText(shown,
                         QStringLiteral("painted in ") +
                             QString::fromLatin1(window->metaObject()->className()),
                         text);
        }
    }
    return shown;
}

// The texts that show a hiding character raw, each with where it was seen; `seen` gathers every
// text shown.
QStringList rawShownTexts(const QString& state, std::vector<ShownText>& seen) {
    // Builds messages that can be printed as they are: the state, the place, the text in quotes
    // and the codes found, such as U+202E.
    QStringList found;
    for (const ShownText& shown : shownWindowTexts()) {
        // Recorded before the test for hiding characters, so the list grows by the escaped texts
        // as well, and the final checks depend on those.
        seen.push_back(shown);
        if (isHidingCharacter(shown.text)) {
            QString codes;
            for (const uint c : shown.text.toUcs4()) {
                if (isHidingCharacter(char32_t(c))) {
                    codes += QStringLiteral(" U+") + QString::number(c, 16).toUpper();
                }
            }
            // The quoted text is cut to 120 characters but the codes come from all of it, so a
            // character further along is still named.
            found.append(state + QStringLiteral(": ") + shown.where + QStringLiteral(": \"") +
                         shown.text.left(120) + QStringLiteral("\"") + codes);
        }
    }
    // One text is often met several times in a look, as a property, in a model and through nested
    // windows.
    found.removeDuplicates();
    return found;
}

void commitWithSubject(const fs::path& root, const std::string& file, const std::string& subject) {
    // The subject is also the file's content, so the same characters turn up in the diff of the
    // commit.
    test::write_file(root / file, subject + "\n");
    // The double dash keeps a file name from being read as an option.
    test::git(root, {"add", "--", file});
    test::git(root, {"commit", "--quiet", "-m", subject});
}

// Git's own commands take bytes that are not UTF-8 in a message for Latin-1 and convert them:
// a commit whose message keeps them is written as an object of its own.
void commitWithRawSubject(const fs::path& root, const std::string& file,
                          const std::string& subject) {
    test::write_file(root / file, "raw\n");
    test::git(root, {"add", "--", file});
    // Runs git and drops the line feed that ends its answer. The output mustn't be empty, because
    // pop_back() needs a character to remove.
    const auto line = [&](const std::vector<std::string>& args) {
        std::string out = test::git(root, args);
        out.pop_back();
        return out;
    };
    // A commit object is its header lines, a blank line and the message. write-tree stores the
    // index that was just updated, and HEAD becomes the parent, so the branch must already have a
    // commit.
    const std::string object = "tree " + line({"write-tree"}) + "\nparent " +
                               line({"rev-parse", "HEAD"}) +
                               "\nauthor Ann <ann@example.com> 1700000000 +0000\n"
                               "committer Ann <ann@example.com> 1700000000 +0000\n\n" +
                               subject + "\n";
    std::string oid = test::git(root, {"hash-object", "-t", "commit", "-w", "--stdin"}, object);
    oid.pop_back();
    // hash-object only stores the object. Moving HEAD makes it part of the branch, and the index
    // already matches its tree.
    test::git(root, {"update-ref", "HEAD", oid});
}

// Holds when the repository is open, the loads and operations asked about here are over and the
// content is built. Worktrees, submodules, LFS, the reflog and the blame aren't covered, so steps
// that need them wait for them in their own conditions.
bool walkSettled(RepositoryWindow& window) {
    const RepositoryStore& store = window.store();
    return store.repositoryInfo() && store.snapshot() && !store.isOpening() &&
           !store.isMutating() && !store.isRefreshInFlight() && !store.isLoadingBranches() &&
           !store.isLoadingTags() && !store.isLoadingRemotes() && !store.isLoadingStashes() &&
           !store.isLoadingHistory() && !store.isLoadingCommitDetail() &&
           !store.isLoadingStashDetail() && !store.isSyncInProgress() && window.content().isBuilt();
}

// The sheet shown over the tab, by any of its hosts, if one is.
QWidget* walkShownSheet(RepositoryWindow& window) {
    // A window can have several hosts; the first one that shows a sheet decides, and null means
    // that no sheet is open.
    for (views::TabSheetHost* host : window.findChildren<views::TabSheetHost*>()) {
        if (host->showsSheet()) {
            return host->sheet();
        }
    }
    return nullptr;
}

// The file inspection window, shown now.
QWidget* walkShownInspection() {
    // The inspection is a top-level window of its own, so it is looked for among the application's
    // windows and not below the repository window.
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown->objectName() == u"Corvane.fileInspection" && shown->isVisible()) {
            return shown;
        }
    }
    return nullptr;
}

void walkPress(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // The key goes to the widget with the focus, as from a keyboard, so focus handling and
    // shortcuts take part. The window gets it when nothing has the focus.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &window, key, modifiers);
}

// The repository of the walk, in `parent`; answers its root.
fs::path makeWalkRepository(test::TempDir& parent) {
    const fs::path remoteRepository = parent / "remote.git";
    // A bare repository on disk serves as the remote, so push and fetch need no network.
    test::git(parent.path(), {"init", "--quiet", "--bare", remoteRepository.string()});
    const fs::path module = parent / ("module" + walkOverride + "gnp.exe");
    fs::create_directories(module);
    test::git(module, {"init", "--quiet", "--initial-branch=main"});
    test::git(module, {"config", "user.name", "Ann"});
    test::git(module, {"config", "user.email", "ann@example.com"});
    commitWithSubject(module, "module.txt", "Module");
    const fs::path root = parent / ("repo" + walkOverride + "gnp.exe");
    fs::create_directories(root);
    test::git(root, {"init", "--quiet", "--initial-branch=main"});
    test::git(root, {"config", "user.name", "Ann " + walkOverride + "eeL"});
    test::git(root, {"config", "user.email", "ann@example.com"});
    commitWithSubject(root, "base.txt", "Base");
    commitWithSubject(root, "bidi.txt", "bidi " + walkOverride + "txt.exe subject");
    commitWithSubject(root, "control.txt", "red " + walkEscape + "[31m subject");
    commitWithRawSubject(root, "latin.txt", "caf" + walkLatin1 + " subject");
    commitWithSubject(root, "zero.txt", "zero" + walkZeroWidth + "width subject");
    // A file whose lines show as they are, blamed on a commit whose subject hides characters.
    test::write_file(root / "blamed.txt", "blamed line\n");
    test::git(root, {"add", "--", "blamed.txt"});
    test::git(root, {"commit", "--quiet", "-m", "blamed " + walkOverride + "gnp.exe subject"});
    const std::string bidiBranch = "bidi-" + walkOverride + "gnp.exe";
    const std::string remoteName = "or" + walkOverride + "igin";
    test::git(root, {"branch", bidiBranch});
    test::git(root, {"branch", "zero" + walkZeroWidth + "width"});
    test::git(root, {"branch", "caf" + walkLatin1});
    // HEAD is the "blamed" commit here, so this branch starts at the commit with the zero-width
    // subject and the annotated tag below sits on the Latin-1 one. Adding a commit above would
    // move both.
    test::git(root, {"branch", "feature/" + walkOverride + "oof", "HEAD~1"});
    test::git(root, {"tag", "v1" + walkOverride + "0.2"});
    test::git(root, {"tag", "-a", "t" + walkLatin1, "-m",
                     "tag " + walkOverride + " message " + walkEscape, "HEAD~2"});
    // Pushed by path, as no remote exists yet. The fetch below then gives both remotes the same
    // three branches under their own names.
    test::git(root, {"push", "--quiet", remoteRepository.string(), "main", "caf" + walkLatin1,
                     bidiBranch + ":refs/heads/remote-" + walkOverride + "branch"});
    test::git(root, {"remote", "add", remoteName, remoteRepository.string()});
    test::git(root,
              {"remote", "add", "zero" + walkZeroWidth + "remote", remoteRepository.string()});
    test::git(root, {"fetch", "--quiet", "--all"});
    // Upstreams whose captions the sidebar fits into its width, the counts after them.
    test::git(root, {"branch", "--quiet",
                     "--set-upstream-to=" + remoteName + "/remote-" + walkOverride + "branch",
                     bidiBranch});
    test::git(root, {"branch", "--quiet",
                     "--set-upstream-to=zero" + walkZeroWidth + "remote/caf" + walkLatin1,
                     "caf" + walkLatin1});
    // The file is tracked, so a plain stash takes the change and leaves the folder unmodified for
    // the checkout that follows.
    test::write_file(root / "base.txt", "stashed\n");
    test::git(root, {"stash", "push", "--quiet", "-m",
                     "stash " + walkOverride + " and " + walkEscape + " and caf" + walkLatin1});
    test::git(root, {"checkout", "--quiet", bidiBranch});
    // A submodule whose name, folder and URL hide characters, one commit ahead of the upstream.
    test::git(root,
              {"-c", "protocol.file.allow=always", "submodule", "--quiet", "add", "--name",
               "mod" + walkOverride + "eman", module.string(), "mod" + walkZeroWidth + "dir"});
    // Adding the submodule has already staged its folder and .gitmodules, so no further add is
    // needed.
    test::git(root, {"commit", "--quiet", "-m", "Add the module"});
    // Changes of files and folders with such names.
    test::write_file(root / ("a" + walkOverride + "txt.exe"), "a\n");
    test::write_file(root / ("zero" + walkZeroWidth + ".txt"), "z\n");
    test::write_file(root / ("control" + walkEscape + ".txt"), "c\n");
    test::write_file(root / ("caf" + walkLatin1 + ".txt"), "l\n");
    test::write_file(root / ("folder" + walkOverride + "txt") / "inside.txt", "f\n");
    test::write_file(root / ("d" + walkLatin1) / "inside.txt", "d\n");
    // Together with the new files above, this change to a tracked file stays uncommitted, as the
    // file status page needs something to list.
    test::write_file(root / "bidi.txt", "changed\n");
    return root;
}

// The items of a sidebar row's menu that open a question or a sheet: the others show a page
// that the walk visits by itself or act at once.
bool walkOpensSheet(const QAction& action) {
    using text::LocalizedText;
    // A submenu only opens another menu, and a separator or a disabled item does nothing when
    // triggered.
    if (action.isSeparator() || !action.isEnabled() || action.menu()) {
        return false;
    }
    // After one of these the walk would wait in vain for a sheet. The titles are put through
    // forAction() because that is the form the comparison with the menu's text needs.
    for (const QString& title : {LocalizedText::branchShowInHistory(),
                                 LocalizedText::worktreeTitle(), LocalizedText::stashApply()}) {
        if (action.text() == LocalizedText::forAction(title)) {
            return false;
        }
    }
    return true;
}

// Window sizes of the walk: its own (0) and a wide one.
class VisibleNamesWalk : public ::testing::TestWithParam<int> {};

TEST_P(VisibleNamesWalk, NoViewShowsWhatHidesInANameRaw) {
    test::TempDir parent;
    const fs::path root = makeWalkRepository(parent);

    // The window deletes itself after closing, which turns this pointer null. The test must not
    // delete it and waits for that at its end.
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, test::qpath(root));
    // With 0 the window keeps the size it chose; 1600 makes it 1600 by 1000.
    if (GetParam() > 0) {
        window->resize(GetParam(), 1000);
    }
    window->show();
    window->activateWindow();
    // Key presses depend on the focus, so the window has to be active before the first one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(test::waitFor([&] { return walkSettled(*window); }));
    RepositoryStore& store = window->store();
    views::RepositorySidebarView& sidebar = *window->content().sidebar();
    for (const views::RepositorySidebarSection section :
         {views::RepositorySidebarSection::branches, views::RepositorySidebarSection::tags,
          views::RepositorySidebarSection::remotes, views::RepositorySidebarSection::stashes}) {
        // Expanded so that the rows are there to be read, painted and asked for their menus.
        sidebar.scene().setExpanded(section, true);
    }
    // The counts follow from makeWalkRepository(): one stash, two remotes, two tags, and main with
    // four more branches. A name added there has to be counted here, or this wait never ends well.
    ASSERT_TRUE(test::waitFor([&] {
        return walkSettled(*window) && store.stashes().size() == 1 && store.remotes().size() == 2 &&
               store.tags().size() == 2 && store.localBranches().size() == 5 && sidebar.isCurrent();
    }));
    std::vector<ShownText> seen;
    QStringList raw;

    // Pictures of the states that showed names raw before: the fitted upstream captions, the
    // Submodules and Undo / Redo pages, a question, the Pull sheet's summary and the blame.
    QStringList pictured;
    // Takes one picture for each wanted ending, at the first state that has it. In the wide run
    // "page 7" gives "visible-names-wide-page-7", and "pull run" gives
    // "visible-names-wide-pull-run".
    const auto picture = [&](const QString& state) {
        for (const QString& wanted :
             {QStringLiteral("file status"), QStringLiteral("page 7"), QStringLiteral("page 9"),
              QStringLiteral("Switch Branch"), QStringLiteral("Delete Tag"),
              QStringLiteral("pull run"), QStringLiteral("blame")}) {
            if (state.endsWith(wanted) && !pictured.contains(wanted)) {
                pictured.append(wanted);
                // The blame sits in a window of its own, while the other states are drawn in the
                // repository window.
                QWidget* shown = wanted == u"blame" ? walkShownInspection() : window.data();
                QString name =
                    QStringLiteral("visible-names-%1-%2")
                        .arg(GetParam() > 0 ? QStringLiteral("wide") : QStringLiteral("own-size"),
                             wanted.toLower().replace(u' ', u'-'));
                const fs::path file = test::saveScreenshot(*shown, name.toStdString());
                QImage image(QString::fromStdString(file.string()));
                EXPECT_TRUE(test::showsContent(image)) << file;
            }
        }
    };
    // Performs a step, waits for it and looks at what is shown. A failed assertion leaves only
    // this lambda: the failure is recorded, that state isn't looked at, and the walk goes on with
    // the next step.
    const auto visit = [&](const QString& state, const std::function<void()>& act,
                           const std::function<bool()>& reached) {
        act();
        // The step's own condition is asked only once the window has settled, so it can rely on
        // the store's loads being over.
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(*window) && reached(); }))
            << state.toStdString();
        // Lets the widgets take in the changes of the store before their texts are read.
        QCoreApplication::processEvents();
        raw += rawShownTexts(state, seen);
        picture(state);
    };
    raw += rawShownTexts(QStringLiteral("file status"), seen);
    picture(QStringLiteral("file status"));
    // The changes further down the list, as a user reaches them from the keyboard.
    views::FileStatusTableView* changes =
        window->content().fileStatusPage()->listView(client::ChangeArea::unstaged);
    ASSERT_TRUE(changes);
    visit(
        QStringLiteral("file status, last change"),
        [&] {
            // The click brings the focus into the list, so that End reaches the list and not the
            // widget that had the focus before.
            QTest::mouseClick(changes->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
            walkPress(*window, Qt::Key_End);
        },
        [&] { return changes->hasFocus(); });
    // Closes what the last step opened, as a user does, with Escape.
    const auto dismiss = [&](const QString& state) {
        // An alert and a sheet may each need an Escape, so up to four are sent. Each press gets up
        // to 20 seconds to take effect, and the result is judged only after the loop.
        for (int presses = 0; presses < 4 && (walkShownSheet(*window) || store.presentedError());
             ++presses) {
            walkPress(*window, Qt::Key_Escape);
            test::waitFor([&] { return !walkShownSheet(*window) && !store.presentedError(); },
                          std::chrono::seconds(20));
        }
        EXPECT_FALSE(walkShownSheet(*window)) << state.toStdString() << " stays open";
        // Closing may set off a refresh, and the next step must not start in the middle of it.
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(*window); })) << state.toStdString();
    };
    const auto findCommit =
        [&](const std::string& subject) -> std::optional<bindings::CommitSummary> {
        // Gives the first match in the order of the history. A short text such as " subject" fits
        // several commits, and the one listed first is taken.
        for (const bindings::CommitSummary& commit : store.historyCommits()) {
            if (commit.subject.find(subject) != std::string::npos) {
                return commit;
            }
        }
        return std::nullopt;
    };

    // Every page, chosen by its shortcut.
    const std::pair<WorkspaceSection, std::function<bool()>> pages[] = {
        {WorkspaceSection::fileStatus, [] { return true; }},
        {WorkspaceSection::history, [&] { return findCommit("txt.exe subject").has_value(); }},
        {WorkspaceSection::remotes, [] { return true; }},
        {WorkspaceSection::tags, [] { return true; }},
        {WorkspaceSection::stashes, [] { return true; }},
        {WorkspaceSection::worktrees,
         [&] { return !store.isLoadingWorktrees() && !store.worktrees().empty(); }},
        {WorkspaceSection::submodules,
         [&] { return !store.isLoadingSubmodules() && store.submodules().size() == 1; }},
        {WorkspaceSection::lfs, [&] { return !store.isLoadingLfsStatus(); }},
        {WorkspaceSection::reflog,
         [&] { return !store.isLoadingReflog() && !store.reflogEntries().empty(); }},
    };
    // A page's shortcut is its position in the list above, Ctrl+1 for the first and Ctrl+9 for the
    // ninth, so the list has to keep the order of the application's shortcuts.
    int digit = 0;
    for (const auto& [section, loaded] : pages) {
        // The key uses the digit before it is raised and the label the one after: the seventh
        // entry is pressed as Key_7 and called "page 7", which is an ending that picture() looks
        // for.
        const auto key = static_cast<Qt::Key>(Qt::Key_1 + digit++);
        visit(
            QStringLiteral("page ") + QString::number(digit),
            [&] { walkPress(*window, key, Qt::ControlModifier); },
            [&] { return store.workspaceSection() == section && loaded(); });
    }
    // The Undo / Redo page's questions.
    if (auto* reflog = window->findChild<views::ReflogView*>()) {
        for (QToolButton* button : {reflog->undoButton(), reflog->redoButton()}) {
            // With nothing to undo or redo a button may be disabled, and a click on it would open
            // no question.
            if (button->isEnabled() && button->isVisible()) {
                visit(
                    QStringLiteral("undo / redo question"), [&] { button->click(); },
                    [&] { return walkShownSheet(*window) != nullptr; });
                dismiss(QStringLiteral("undo / redo question"));
            }
        }
    }

    visit(
        QStringLiteral("history"), [&] { walkPress(*window, Qt::Key_2, Qt::ControlModifier); },
        [&] { return findCommit("txt.exe subject").has_value(); });
    for (const char* subject : {"txt.exe subject", "[31m subject", " subject", "width subject"}) {
        // Relies on the visit before it, which has waited for the history. The commit is copied
        // out of the temporary optional, so both lambdas can refer to it.
        const bindings::CommitSummary shownCommit = *findCommit(subject);
        visit(
            QStringLiteral("history detail of ") + QString::fromStdString(shownCommit.subject),
            [&] { store.selectCommit(shownCommit); },
            [&] { return store.commitDetail() && store.commitDetail()->oid == shownCommit.oid; });
    }
    for (const bindings::RemoteBranchInfo& branch : store.remoteBranches()) {
        visit(
            QStringLiteral("history of a remote branch"),
            [&] {
                // The name that identifies a row depends on its kind: the full name for a remote
                // branch, the display name for a tag or a remote, and the reference for a stash.
                store.selectSidebarItem({RepositorySidebarSelection::Kind::remoteBranch,
                                         WorkspaceSection::history,
                                         QString::fromStdString(branch.fullName)});
            },
            [&] { return !store.historyRefFilter().isEmpty(); });
    }
    for (const bindings::TagInfo& tag : store.tags()) {
        visit(
            QStringLiteral("tags"),
            [&] {
                store.selectSidebarItem({RepositorySidebarSelection::Kind::tag,
                                         WorkspaceSection::tags,
                                         QString::fromStdString(tag.displayName)});
            },
            [&] { return store.selectedTag() && store.selectedTag()->fullName == tag.fullName; });
    }
    visit(
        QStringLiteral("stashes"),
        [&] {
            store.selectSidebarItem({RepositorySidebarSelection::Kind::stash,
                                     WorkspaceSection::stashes,
                                     QString::fromStdString(store.stashes().front().reference)});
        },
        [&] { return store.stashDetail().has_value(); });
    for (const bindings::RemoteInfo& remote : store.remotes()) {
        visit(
            QStringLiteral("remotes"),
            [&] {
                store.selectSidebarItem({RepositorySidebarSelection::Kind::remote,
                                         WorkspaceSection::remotes,
                                         QString::fromStdString(remote.displayName)});
            },
            [&] {
                // The selection is compared with the display name that was asked for, so a remote
                // selected earlier doesn't satisfy the wait.
                return store.selectedRemoteName() == QString::fromStdString(remote.displayName);
            });
    }

    // Every question and sheet of the branch, tag, remote, remote branch and stash rows' menus.
    using RowKind = views::RepositorySidebarRow::Kind;
    // Rows are remembered by identifier and not by index, because the model may change while
    // questions open and close, and an index could then mean another row.
    QStringList menuRows;
    for (int index = 0; index < sidebar.model().count(); ++index) {
        const views::RepositorySidebarRow& row = sidebar.model().row(index);
        if (row.kind == RowKind::branch || row.kind == RowKind::tag ||
            row.kind == RowKind::remote || row.kind == RowKind::remoteBranch ||
            row.kind == RowKind::stash) {
            menuRows.append(views::RepositorySidebarTableModel::identifier(row));
        }
    }
    // Finds the row again and builds its menu, which the caller owns. Null means that no row has
    // this identifier now.
    const auto menuOf = [&](const QString& identifier) -> std::unique_ptr<QMenu> {
        for (int index = 0; index < sidebar.model().count(); ++index) {
            if (views::RepositorySidebarTableModel::identifier(sidebar.model().row(index)) ==
                identifier) {
                return sidebar.contextMenu(index);
            }
        }
        return nullptr;
    };
    for (const QString& identifier : menuRows) {
        const std::unique_ptr<QMenu> menu = menuOf(identifier);
        ASSERT_TRUE(menu) << identifier.toStdString();
        // Only titles are kept, since each step triggers the action of a newly built menu.
        QStringList titles;
        for (const QAction* action : menu->actions()) {
            if (walkOpensSheet(*action)) {
                titles.append(action->text());
            }
        }
        for (const QString& title : titles) {
            const QString state = identifier + QStringLiteral(" ") + title;
            visit(
                state,
                [&] {
                    // The menu lives only until the lambda ends, while the question it opened
                    // stays. If the row is gone the list is empty, nothing is triggered, and the
                    // wait after it reports the step.
                    const std::unique_ptr<QMenu> shown = menuOf(identifier);
                    for (QAction* action : shown ? shown->actions() : QList<QAction*>{}) {
                        if (action->text() == title) {
                            action->trigger();
                            break;
                        }
                    }
                },
                [&] { return walkShownSheet(*window) || store.presentedError(); });
            // Closes the question without confirming it, so the repository and the titles gathered
            // before stay usable for the next one.
            dismiss(state);
        }
    }

    // The Fetch and Pull sheets of the Repository menu, their forms and their runs.
    for (const auto& [state, key, modifiers] :
         {std::tuple{QStringLiteral("fetch"), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier},
          std::tuple{QStringLiteral("pull"), Qt::Key_L,
                     Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier}}) {
        // The form counts as reached only when a run can be started, because the Return of the
        // next step would otherwise have no effect.
        visit(
            state + QStringLiteral(" form"), [&] { walkPress(*window, key, modifiers); },
            [&] { return walkShownSheet(*window) && store.canStartSync(); });
        // Progress alone would already hold at the start of the run. walkSettled() also asks that
        // no sync is in progress, so the look comes after the end and covers the summary.
        visit(
            state + QStringLiteral(" run"), [&] { walkPress(*window, Qt::Key_Return); },
            [&] { return store.syncProgress().has_value(); });
        dismiss(state);
    }

    // The blame of a file, found by its name.
    visit(
        QStringLiteral("find file"), [&] { walkPress(*window, Qt::Key_P, Qt::ControlModifier); },
        [&] { return window->findChild<views::RepositoryFileFinderView*>() != nullptr; });
    auto* finder = window->findChild<views::RepositoryFileFinderView*>();
    // This file's name has no hiding character and can be typed as it is; what hides is in the
    // subject of the commit it is blamed on.
    QTest::keyClicks(finder->searchField(), QStringLiteral("blamed.txt"));
    ASSERT_TRUE(test::waitFor(
        [&] { return finder->results() == views::RepositoryFileFinderView::Results::list; }));
    // The inspection has a store of its own that walkSettled() doesn't ask, so the condition
    // checks that store for the end of loading and for a blame.
    visit(
        QStringLiteral("blame"), [&] { walkPress(*window, Qt::Key_Return); },
        [&] {
            QWidget* shown = walkShownInspection();
            auto* view = shown ? shown->findChild<views::FileInspectionView*>() : nullptr;
            return view && !view->store().isLoading() && view->store().blame().has_value();
        });
    // The later looks cover each visible window, so an inspection left open would be gathered
    // again with each of them.
    if (QWidget* inspection = walkShownInspection()) {
        inspection->close();
    }
    ASSERT_TRUE(test::waitFor([&] { return !walkShownInspection(); }));

    for (const char* query : {"branch", "tag", "stash", "repo"}) {
        visit(
            QStringLiteral("palette for ") + QString::fromLatin1(query),
            [&] {
                // Opened and filled through the store, without typing, since the step is about the
                // names in the result rows.
                store.presentCommandPalette();
                store.setCommandPaletteQuery(QString::fromLatin1(query));
            },
            [&] { return !store.commandPaletteResults().empty(); });
    }
    // Dismissed so that its rows don't mix into the look at the library.
    store.dismissCommandPalette();
    visit(
        QStringLiteral("library"),
        [&] {
            // Pinning makes sure that the library has an entry to show, with the folder name that
            // holds an override.
            store.pinRepositoryInLibrary(test::qpath(root));
            store.reloadRepositoryLibrary();
            store.assignIsRepositoryQuickSwitchPresented(true);
        },
        [&] { return !store.repositoryLibrary().entries.isEmpty(); });
    store.assignIsRepositoryQuickSwitchPresented(false);

    EXPECT_TRUE(raw.isEmpty()) << raw.join(u'\n').toStdString();
    // The walk met every kind of name, in the form that shows what hides in it, in the models
    // and labels and where the delegates paint it.
    const auto wasShown = [&](const QString& text, bool painted) {
        return std::ranges::any_of(seen, [&](const ShownText& shown) {
            return shown.text.contains(text) &&
                   shown.where.startsWith(QStringLiteral("painted")) == painted;
        });
    };
    // The expected names spell the escapes out as ordinary characters: a backslash with "u202E"
    // for the override and a backslash with "xE9" for the single byte. The doubled backslashes of
    // these literals stand for one in the text.
    for (const QString& name : {QStringLiteral("bidi-\\u202Egnp.exe"),
                                QStringLiteral("zero\\u200Bwidth"),
                                QStringLiteral("caf\\xE9"),
                                QStringLiteral("v1\\u202E0.2"),
                                QStringLiteral("t\\xE9"),
                                QStringLiteral("or\\u202Eigin"),
                                QStringLiteral("zero\\u200Bremote"),
                                QStringLiteral("remote-\\u202Ebranch"),
                                QStringLiteral("stash \\u202E and \\x1B and caf\\xE9"),
                                QStringLiteral("bidi \\u202Etxt.exe subject"),
                                QStringLiteral("red \\x1B[31m subject"),
                                QStringLiteral("caf\\xE9 subject"),
                                QStringLiteral("Ann \\u202EeeL"),
                                QStringLiteral("a\\u202Etxt.exe"),
                                QStringLiteral("control\\x1B.txt"),
                                QStringLiteral("folder\\u202Etxt"),
                                QStringLiteral("d\\xE9"),
                                QStringLiteral("repo\\u202Egnp.exe"),
                                QStringLiteral("mod\\u202Eeman"),
                                QStringLiteral("module\\u202Egnp.exe"),
                                QStringLiteral("blamed \\u202Egnp.exe subject")}) {
        EXPECT_TRUE(wasShown(name, false)) << name.toStdString();
        // A delegate may shorten a name or paint it in runs, so only its first eight characters
        // are asked for. For the first name these end three characters into the escape; a shorter
        // name is taken whole.
        EXPECT_TRUE(wasShown(name.left(8), true)) << name.toStdString() << " painted";
    }
    window->closeNow();
    // Deletion happens in the event loop, and it has to be over before the temporary folder is
    // removed at the end of the test.
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

// Git's own text embeds a remote's name, its URL and what its server sends: the Fetch sheet's
// chooser, summary, transcript and alert, the credential prompt and the command log show it with
// what hides in it escaped, its line ends kept; a copy keeps git's text.
TEST(VisibleNames, GitsOwnTextShowsWhatHidesInItEscaped) {
    test::TempDir parent;
    // The remote's URL is this path, so the characters in the folder's name turn up wherever the
    // URL is shown.
    const fs::path hostile = parent / ("bare" + walkEscape + "[31m" + walkBell + walkOverride +
                                       "gnp" + walkZeroWidth + ".git");
    test::git(parent.path(), {"init", "--quiet", "--bare", hostile.string()});
    // The remote's side asks for a password in words of its own, as a server's keyboard-
    // interactive question does, says something and gives up.
    const std::string said = "https://evil.example/" + walkOverride + "exe.gnp " + walkEscape +
                             "[31m " + walkBell + " " + walkZeroWidth;
    const fs::path uploadPack = parent / "upload-pack";
    // Asks its question through the askpass program, throws the answer away, writes two lines to
    // standard error, the first ended by a carriage return and a line feed, and exits with 1 so
    // that the fetch fails.
    test::write_file(uploadPack, "#!/bin/sh\n\"$GIT_ASKPASS\" 'Password for " + said +
                                     ": ' >/dev/null\nprintf 'remote says " + said +
                                     "\\r\\nnext line\\n' >&2\nexit 1\n");
    // Includes the right to execute, without which git couldn't start the script.
    fs::permissions(uploadPack, fs::perms::owner_all);
    const fs::path root = parent / "repo";
    fs::create_directories(root);
    test::git(root, {"init", "--quiet", "--initial-branch=main"});
    test::git(root, {"config", "user.name", "Ann"});
    test::git(root, {"config", "user.email", "ann@example.com"});
    commitWithSubject(root, "base.txt", "Base");
    const std::string remoteName = "or" + walkOverride + "igin" + walkZeroWidth;
    test::git(root, {"remote", "add", remoteName, hostile.string()});
    // Makes git run the script in place of its own upload-pack for this remote. The script gives
    // up without reading the bare repository.
    test::git(root, {"config", "remote." + remoteName + ".uploadpack", uploadPack.string()});

    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    QPointer<RepositoryWindow> window = new RepositoryWindow(options, test::qpath(root));
    window->resize(1200, 800);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return walkSettled(*window) && store.remotes().size() == 1; }));
    std::vector<ShownText> seen;
    QStringList raw;
    // Doesn't wait for anything, so the caller has to have reached the state first.
    const auto look = [&](const QString& state) {
        QCoreApplication::processEvents();
        raw += rawShownTexts(state, seen);
    };
    // Asked anew each time, because the sheet exists only after the key press. A missing sheet or
    // one of another class gives null.
    const auto syncSheet = [&] {
        return qobject_cast<views::SyncOperationView*>(window->content().syncPanel()->sheet());
    };

    // The Fetch sheet, from the keyboard.
    walkPress(*window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    // An enabled start button shows that the form is ready, so the click below starts the fetch.
    ASSERT_TRUE(test::waitFor([&] {
        return syncSheet() && syncSheet()->isVisible() && store.syncConfiguration() &&
               syncSheet()->startButton()->isEnabled();
    }));
    ASSERT_EQ(store.syncSelectedRemote(), QString::fromStdString(remoteName));
    look(QStringLiteral("fetch form"));
    QTest::mouseClick(syncSheet()->startButton(), Qt::LeftButton);
    // The script now waits for its answer and the sync is still running, so walkSettled() can't
    // hold here and the prompt itself is awaited.
    ASSERT_TRUE(test::waitFor([&] {
        views::AskPassPromptView* prompt = syncSheet()->prompts()->shownPrompt();
        return prompt && prompt->isVisible() && prompt->answerField();
    }));
    look(QStringLiteral("credential prompt"));
    // An empty answer is enough, since the script discards it and goes on to its message.
    QTest::keyClick(syncSheet()->prompts()->shownPrompt()->answerField(), Qt::Key_Return);
    // The run is over only when its status has left running; progress as such exists from its
    // start.
    ASSERT_TRUE(test::waitFor([&] {
        return walkSettled(*window) && store.syncProgress() &&
               store.syncProgress()->status != bindings::SyncOperationStatus::running;
    }));
    // The script's exit code must arrive as an error, or the look that follows would have no alert
    // to examine.
    ASSERT_TRUE(store.syncOperationError().has_value());
    look(QStringLiteral("fetch failed"));
    walkPress(*window, Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !window->content().syncPanel()->showsSheet(); }));

    // The command log, the fetch selected in it.
    walkPress(*window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    // The log is a window of its own with rows that arrive later, so both the window and its first
    // row are awaited.
    ASSERT_TRUE(test::waitFor([&] {
        shell::CommandLogWindow* log = window->workspace().activeSession()->commandLog().window();
        return log && log->isVisible() && log->view()->list()->table()->model()->rowCount() > 0;
    }));
    views::CommandLogView& log =
        *window->workspace().activeSession()->commandLog().window()->view();
    QTableView& entries = *log.list()->table();
    // The loop runs to the end, so the last matching row is used when several commands fit.
    std::optional<QModelIndex> fetch;
    for (int row = 0; row < entries.model()->rowCount(); ++row) {
        const QModelIndex index = entries.model()->index(row, 0);
        if (index.data().toString().contains(u"fetch --progress")) {
            fetch = index;
        }
    }
    ASSERT_TRUE(fetch.has_value());
    // Scrolled into view first, because the click goes to the middle of the row's rectangle in the
    // viewport.
    entries.scrollTo(*fetch);
    QTest::mouseClick(entries.viewport(), Qt::LeftButton, {}, entries.visualRect(*fetch).center());
    ASSERT_TRUE(test::waitFor([&] { return store.selectedCommandLogEntry().has_value(); }));
    look(QStringLiteral("command log"));

    EXPECT_TRUE(raw.isEmpty()) << raw.join(u'\n').toStdString();
    // The place is matched by a fragment, usually the class of the widget or of the view around
    // it, so one text can be asked for in several views.
    const auto shownIn = [&](const QString& text, const QString& where) {
        return std::ranges::any_of(seen, [&](const ShownText& shown) {
            return shown.text.contains(text) && shown.where.contains(where);
        });
    };
    // The counterpart of the text the script sends, with its four hiding characters written out in
    // the same order.
    const QString escapedSaid =
        QStringLiteral("https://evil.example/\\u202Eexe.gnp \\x1B[31m \\x07 \\u200B");
    // The script ended its first line with a carriage return and a line feed, but a plain line
    // feed is expected: a raw carriage return would itself count as hiding, while the line break
    // has to stay.
    for (const auto& [text, where] : {
             std::pair{QStringLiteral("or\\u202Eigin\\u200B"), QStringLiteral("ComboBox")},
             std::pair{QStringLiteral("bare\\x1B[31m\\x07\\u202Egnp\\u200B.git"),
                       QStringLiteral("SyncOperationView")},
             std::pair{QStringLiteral("Password for ") + escapedSaid,
                       QStringLiteral("AskPassPromptView")},
             std::pair{QStringLiteral("remote says ") + escapedSaid + QStringLiteral("\nnext line"),
                       QStringLiteral("SyncProgressPanel")},
             std::pair{QStringLiteral("remote says ") + escapedSaid + QStringLiteral("\nnext line"),
                       QStringLiteral("QLabel in corvane::views::SyncOperationView")},
             std::pair{QStringLiteral("or\\u202Eigin\\u200B"), QStringLiteral("CommandLogView")},
             std::pair{QStringLiteral("remote says ") + escapedSaid + QStringLiteral("\nnext line"),
                       QStringLiteral("CommandLogView")},
         }) {
        EXPECT_TRUE(shownIn(text, where)) << text.toStdString() << " in " << where.toStdString();
    }
    // A copy keeps git's own text.
    log.copyButton()->click();
    // Compared with the unescaped text and with the carriage return in place, so the copy has to
    // come from git's output and not from the text the view shows.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(
        QString::fromStdString("remote says " + said + "\r\nnext line")));
    window->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

// Runs the walk once at the window's own size and once 1600 wide. The instances are named from the
// sign of the value, and since names must differ, a second positive width would need a name of its
// own.
INSTANTIATE_TEST_SUITE_P(WindowSizes, VisibleNamesWalk, ::testing::Values(0, 1600),
                         [](const ::testing::TestParamInfo<int>& size) {
                             return size.param > 0 ? "Wide" : "OwnSize";
                         });

}  // namespace
}  // namespace corvane::windows
