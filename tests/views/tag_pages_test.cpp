/*
 * Drives a real repository window with mouse clicks and key presses and checks the outcome with
 * git itself, in the working repository and in the bare one behind "origin". TagWindow builds both
 * repositories and the window; a test calls open() first, since the tags page can be used only
 * after it, then select() to choose a tag and shown() and gone() to follow a sheet from opening to
 * closing. Work in the window finishes asynchronously, so git is read only after a wait on the
 * store. The steps within a test build on the tags that earlier steps left behind. The credential
 * test sets up its own HTTP remote instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/confirmations/tag_delete_view.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_sidebar_table_model.h"
#include "views/library/repository_sidebar_view.h"
#include "views/page_window_testing.h"
#include "views/refs/tag_create_view.h"
#include "views/refs/tag_remote_operation_view.h"
#include "views/refs/tag_view.h"
#include "views/status_views_testing.h"
#include "views/sync/ask_pass_prompt_view.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_window.h"

// The tags page and its create, delete and push sheets, used as a person would, with the tags
// read back from git, locally and on the remote.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::settled;
using text::LocalizedText;

// Takes newlines and spaces off the end only, so that "tag\n" from git compares equal to "tag";
// text at the front is left as it is, and an empty string stays empty.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The repositories are declared before the window and so are destroyed after it: the window never
// outlives the directories it reads. The destructor closes the window explicitly before that
// teardown starts.
struct TagWindow {
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo repo;
    // The id of the first commit. HEAD is at the second one, so a tag made at base can be told
    // from a tag that merely landed on HEAD.
    std::string base;
    std::unique_ptr<windows::RepositoryWindow> window;

    explicit TagWindow(client::GitClient::Options options = {}) {
        base = repo.commit_file("a.txt", "1\n", "base");
        repo.commit_file("a.txt", "2\n", "second");
        repo.git({"remote", "add", "origin", "file://" + origin.path().string()});
        // Only main is pushed. The remote starts without tags, and any tag found there later was
        // put there by a step of the test.
        repo.git({"push", "--quiet", "origin", "main"});
        repo.git({"tag", "light"});
        repo.git({"tag", "-a", "-m", "Release notes", "annotated", base});
        // Annotated, with nothing to say: still an annotated tag.
        repo.git({"tag", "-a", "-m", "", "quiet"});
        // Built after the commits, the remote and the three tags exist, so the window's first load
        // already finds them.
        window = std::make_unique<windows::RepositoryWindow>(
            std::move(options), QString::fromStdString(repo.path().string()));
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
    }
    ~TagWindow() { window->closeNow(); }

    store::RepositoryStore& store() { return window->store(); }
    TabSheetHost& host() { return *window->content().sheets(); }
    TagView* page() { return window->findChild<TagView*>(); }
    // The order matters: the window must be active and the store settled before the section is
    // switched, and the wait at the end requires a visible page and a tag list that is not empty.
    // After false, page() may be null, so callers assert the result before they use it.
    bool open() {
        if (!QTest::qWaitForWindowActive(window.get()) ||
            !test::waitFor([&] { return settled(store()) && window->content().isBuilt(); })) {
            return false;
        }
        store().selectWorkspaceSection(store::WorkspaceSection::tags);
        return test::waitFor([&] {
            return !store().isLoadingTags() && !store().tags().empty() && page() &&
                   page()->isVisible();
        });
    }
    // Git says how many tags to wait for, one line for each name: "light\nquiet\n" means two.
    // Comparing the store with that count keeps the wait from ending on the list as it was before
    // the click.
    bool reload() {
        QTest::mouseClick(page()->refreshButton(), Qt::LeftButton);
        const std::string listed = localTags();
        const auto count = static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n'));
        return test::waitFor([&] {
            return !store().isLoadingTags() && settled(store()) && store().tags().size() == count;
        });
    }
    std::string localTags() const { return repo.git({"tag", "--list"}); }
    // A missing tag yields an empty string, because git_result is used and rev-parse is told to be
    // quiet. For an annotated tag the id is that of the tag object, not of its commit. Git's
    // newline is still on it, so callers trim before they compare.
    std::string remoteTag(const std::string& name) const {
        return origin.git_result({"rev-parse", "--verify", "--quiet", "refs/tags/" + name}).out;
    }
    // Looks the tag up by the name as displayed and selects it through the store rather than by a
    // click. The page has to show the detail by the time selectTag returns, as there is no wait
    // here. An unlisted name gives false and leaves the selection alone.
    bool select(const std::string& name) {
        for (const bindings::TagInfo& tag : store().tags()) {
            if (tag.displayName == name) {
                store().selectTag(tag);
                return page()->state() == TagView::State::detail;
            }
        }
        return false;
    }
    // Waits for a sheet of exactly the type asked for; a sheet of another type fails the cast and
    // counts as not shown. The result is null when the wait runs out, and it belongs to the host,
    // so it must be fetched again for every newly opened sheet.
    template <typename Sheet>
    Sheet* shown() {
        if (!test::waitFor(
                [&] { return qobject_cast<Sheet*>(host().sheet()) && host().showsSheet(); })) {
            return nullptr;
        }
        return qobject_cast<Sheet*>(host().sheet());
    }
    // A closed sheet alone is not enough: the store must be settled too, so that the git commands
    // which follow see the finished operation.
    bool gone() {
        return test::waitFor([&] { return !host().showsSheet() && settled(store()); });
    }
};

// Git's own listing is the reference. Each tag in it is selected in turn and each label is
// compared with what a git command prints for that name, then the two sets of names are compared
// to catch tags the page has in excess.
TEST(TagPages, PageShowsEveryTagWithTheKindOfItsObject) {
    TagWindow tab;
    ASSERT_TRUE(tab.open());
    TagView& page = *tab.page();
    std::istringstream listing(
        tab.repo.git({"for-each-ref", "--format=%(refname:short) %(objectname)", "refs/tags"}));
    std::set<std::string> listed;
    std::string name;
    std::string oid;
    // Extraction splits at white space, which works because neither the fixture's tag names nor
    // object ids contain any.
    while (listing >> name >> oid) {
        SCOPED_TRACE(name);
        listed.insert(name);
        ASSERT_TRUE(tab.select(name));
        // Git reports the type "tag" for an annotated tag, which is an object of its own, and
        // "commit" for a lightweight one, which is just a ref to the commit.
        const bool annotated = trimmed(tab.repo.git({"cat-file", "-t", name})) == "tag";
        EXPECT_EQ(page.kindLabel()->text(),
                  annotated ? LocalizedText::tagAnnotated() : LocalizedText::tagLightweight());
        EXPECT_EQ(page.nameLabel()->text().toStdString(), name);
        EXPECT_EQ(page.objectLabel()->text().toStdString(), oid);
        // The suffix ^{} peels a tag object down to its commit and leaves a commit as it is, so
        // one expression serves both kinds. For "annotated" the object label and the target label
        // therefore differ, for "light" they are equal.
        EXPECT_EQ(page.targetLabel()->text().toStdString(), tab.repo.rev_parse(name + "^{}"));
        EXPECT_EQ(page.objectTypeLabel()->text(), QStringLiteral("commit"));
        // A lightweight tag has no message of its own (git would show its commit's).
        const std::string message =
            annotated ? trimmed(tab.repo.git({"tag", "--list", "--format=%(contents)", name}))
                      : std::string();
        // Only a lightweight tag is said to carry no message; an annotated one's empty message
        // reads "None".
        EXPECT_EQ(page.messageLabel()->text().toStdString(),
                  !annotated        ? LocalizedText::tagNoMessage().toStdString()
                  : message.empty() ? LocalizedText::historyNone().toStdString()
                                    : message);
        EXPECT_NE(page.createdLabel()->text(), LocalizedText::historyNone());
    }
    std::set<std::string> shown;
    for (const bindings::TagInfo& tag : tab.store().tags()) {
        shown.insert(tag.displayName);
    }
    EXPECT_EQ(shown, listed);
    // Pins the fixture's three tags, so that an empty listing cannot let the loop above pass
    // without checking anything.
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(TagView::createdText(0), LocalizedText::historyNone());
    ASSERT_TRUE(tab.select("quiet"));
    EXPECT_EQ(page.kindLabel()->text(), LocalizedText::tagAnnotated())
        << "an empty message does not make a tag lightweight";
    test::saveScreenshot(*tab.window, "tags_page");

    // A name nobody has: "Select a Tag", without the tag's actions.
    tab.store().assignSelectedTagName(QStringLiteral("Quiet"));
    // "Quiet" differs from the existing "quiet" only in its capital, so this also shows that names
    // are matched with regard to case. Creating needs no selected tag and stays available.
    EXPECT_EQ(page.state(), TagView::State::selectTag);
    EXPECT_FALSE(page.pushButton()->isVisible());
    EXPECT_TRUE(page.createButton()->isEnabled());
}

// In Traditional Chinese a tag's time carries its day period (上午, 下午), never the letter of a
// day period Qt does not know.
TEST(TagPages, ATagsTimeReadsInTraditionalChineseWithItsDayPeriod) {
    // The translator and the default locale apply to the whole process. Both are set before the
    // window is built, so that its labels are made with them, and both are put back at the end for
    // the tests that follow.
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/corvane_zh_Hant.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("zh_TW")));
    // The seconds are computed from local time, so the expected text is the same in every time
    // zone as long as createdText shows local time too. 14:30 is expected as 下午2:30:34, on a
    // twelve-hour clock without a leading zero.
    const auto at = [](int hour, int minute) {
        return QDateTime(QDate(2027, 1, 1), QTime(hour, minute, 34)).toSecsSinceEpoch();
    };
    EXPECT_TRUE(TagView::createdText(at(10, 4)).contains(u"上午10:04:34"))
        << TagView::createdText(at(10, 4)).toStdString();
    EXPECT_TRUE(TagView::createdText(at(14, 30)).contains(u"下午2:30:34"))
        << TagView::createdText(at(14, 30)).toStdString();
    {
        // The inner block destroys the window while the translator and the locale are still in
        // place.
        TagWindow tab;
        ASSERT_TRUE(tab.open());
        ASSERT_TRUE(tab.select("annotated"));
        const QString created = tab.page()->createdLabel()->text();
        EXPECT_FALSE(created.contains(u'B')) << created.toStdString();
        // The tag was made when the fixture ran, at whatever hour that was, so either day period
        // is right.
        EXPECT_TRUE(created.contains(u"上午") || created.contains(u"下午"))
            << created.toStdString();
        test::saveScreenshot(*tab.window, "tags_page_zh_Hant");
    }
    QLocale::setDefault(before);
    QCoreApplication::removeTranslator(&translator);
}

// One window goes through the whole sequence. The tags v2.0 and rel-1 made first are among those
// pushed later, and light and annotated must have reached the remote before their deletions can be
// told apart there.
TEST(TagPages, CreateDeletePushAndARefusedPushThatLosesNothing) {
    TagWindow tab;
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    TagView& page = *tab.page();
    // Kept from the start, because neither creating nor pushing a tag may move HEAD; the checks
    // further down compare with this id.
    const std::string head = tab.repo.head();

    // Lightweight at HEAD from the page.
    QTest::mouseClick(page.createButton(), Qt::LeftButton);
    TagCreateView* create = tab.shown<TagCreateView>();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->targetLabel()->fullText(), LocalizedText::branchHead());
    EXPECT_FALSE(create->createButton()->isEnabled());
    // The name is typed with a space on either side, yet the tag is looked up below as "v2.0": the
    // surrounding spaces must be dropped on the way to git, which does not allow them in a ref
    // name.
    QTest::keyClicks(create->nameField(), QStringLiteral(" v2.0 "));
    EXPECT_FALSE(create->createButton()->isEnabled()) << "an annotated tag needs a message";
    QTest::mouseClick(create->lightweightButton(), Qt::LeftButton);
    EXPECT_FALSE(create->messageEditor()->isVisibleTo(create));
    EXPECT_TRUE(create->createButton()->isEnabled());
    EXPECT_TRUE(testing::sheetFitted(tab.host())) << "the sheet shrinks with the message gone";
    test::saveScreenshot(*tab.window, "tag_create_lightweight");
    // Return in the name field has to create the tag just as the button would.
    QTest::keyClick(create->nameField(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(trimmed(tab.repo.git({"cat-file", "-t", "v2.0"})), "commit");
    EXPECT_EQ(tab.repo.rev_parse("v2.0"), head);

    // Annotated with a message, at a commit chosen in the history.
    store.presentTagCreation(QString::fromStdString(tab.base));
    // The pointer is fetched anew, since the one from the first creation belongs to a sheet that
    // has closed.
    create = tab.shown<TagCreateView>();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->targetLabel()->fullText().toStdString(), tab.base);
    QTest::keyClicks(create->nameField(), QStringLiteral("rel-1"));
    create->messageEditor()->setFocus();
    QTest::keyClicks(create->messageEditor(), QStringLiteral("First release"));
    EXPECT_TRUE(create->createButton()->isEnabled());
    test::saveScreenshot(*tab.window, "tag_create_annotated");
    QTest::mouseClick(create->createButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(trimmed(tab.repo.git({"cat-file", "-t", "rel-1"})), "tag");
    // Peeling with ^{} is needed here: plain "rel-1" resolves to the tag object, whose id differs
    // from the commit's.
    EXPECT_EQ(tab.repo.rev_parse("rel-1^{}"), tab.base);
    EXPECT_EQ(trimmed(tab.repo.git({"tag", "--list", "--format=%(contents)", "rel-1"})),
              "First release");
    ASSERT_TRUE(tab.reload());

    // Push one tag to the remote the sheet proposes.
    ASSERT_TRUE(tab.select("rel-1"));
    QTest::mouseClick(page.pushButton(), Qt::LeftButton);
    TagRemoteOperationView* push = tab.shown<TagRemoteOperationView>();
    ASSERT_NE(push, nullptr);
    // The sheet can be up before its form is, so the picker and the tag's label are read only
    // after the shown area has changed to 1.
    ASSERT_TRUE(test::waitFor([&] { return push->shownArea() == 1; }));
    EXPECT_EQ(push->remotePicker()->currentText(), QStringLiteral("origin"));
    EXPECT_EQ(push->tagLabel()->text(), QStringLiteral("rel-1"));
    test::saveScreenshot(*tab.window, "tag_push");
    QTest::mouseClick(push->pushButton(), Qt::LeftButton);
    // The progress is tested for presence before its status is read, since the store may hold none
    // yet.
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isTagPushRunning() && store.tagRemoteProgress() &&
               store.tagRemoteProgress()->status == bindings::SyncOperationStatus::succeeded;
    }));
    EXPECT_FALSE(push->pushButton()->isVisible()) << "a pushed tag is not pushed again";
    EXPECT_TRUE(push->closeButton()->isVisible());
    test::saveScreenshot(*tab.window, "tag_push_done");
    // Both sides name the tag object here, not its commit, so equality shows that the annotation
    // itself reached the remote.
    EXPECT_EQ(trimmed(tab.remoteTag("rel-1")), tab.repo.rev_parse("rel-1"));
    EXPECT_EQ(tab.remoteTag("light"), "") << "only the one tag";
    QTest::mouseClick(push->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());

    // All tags, from the push dialog.
    store.presentSyncDialog(bindings::SyncOperationKind::push, QStringLiteral("origin"), false,
                            false, false);
    // This dialog lives in the content's syncPanel, not in the sheets host that shown() watches,
    // so it is awaited by hand. The pointer is set inside the wait and is valid only once the wait
    // has succeeded.
    SyncOperationView* dialog = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        dialog = qobject_cast<SyncOperationView*>(tab.window->content().syncPanel()->sheet());
        return dialog != nullptr && dialog->startButton()->isEnabled();
    }));
    dialog->tagsBox()->click();
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isSyncInProgress() && store.syncProgress() &&
               store.syncProgress()->status == bindings::SyncOperationStatus::succeeded;
    }));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !tab.window->content().syncPanel()->showsSheet(); }));
    // All five names are checked: three from the fixture and two made above. The remote already
    // had rel-1, which must not make the push fail.
    for (const char* name : {"light", "annotated", "quiet", "v2.0", "rel-1"}) {
        EXPECT_EQ(trimmed(tab.remoteTag(name)), tab.repo.rev_parse(name)) << name;
    }

    // Delete locally only: the remote keeps it.
    ASSERT_TRUE(tab.select("light"));
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    TagDeleteView* remove = tab.shown<TagDeleteView>();
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->remoteToggle()->isChecked());
    test::saveScreenshot(*tab.window, "tag_delete");
    // Sent to whichever widget has the focus, so this also depends on the sheet taking the focus
    // when it opens, with Return confirming the deletion.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(tab.repo.git({"tag", "--list", "light"}), "");
    EXPECT_NE(tab.remoteTag("light"), "");

    // Delete on the remote, then locally.
    ASSERT_TRUE(tab.select("annotated"));
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    remove = tab.shown<TagDeleteView>();
    ASSERT_NE(remove, nullptr);
    remove->remoteToggle()->click();
    // The picker becomes visible only after the toggle is on, and the deletion needs the remote
    // that it names.
    ASSERT_TRUE(test::waitFor([&] { return remove->remotePicker()->isVisible(); }));
    EXPECT_EQ(remove->remotePicker()->currentText(), QStringLiteral("origin"));
    EXPECT_TRUE(remove->remoteWarningLabel()->isVisible());
    test::saveScreenshot(*tab.window, "tag_delete_remote");
    QTest::mouseClick(remove->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(tab.repo.git({"tag", "--list", "annotated"}), "");
    EXPECT_EQ(tab.remoteTag("annotated"), "");
    // A tag nobody chose is still on the remote, so the deletion was limited to the one name.
    EXPECT_NE(tab.remoteTag("quiet"), "");

    // The remote has another "clash": git refuses, the sheet shows why, nothing moves.
    {
        // A second clone puts "clash" on the remote at the base commit. The window's repository
        // has not fetched it and tags its own HEAD with the same name, so the two sides disagree
        // when the push starts.
        TempRepo other = TempRepo::clone(tab.origin.path().string());
        other.git({"tag", "clash", tab.base});
        other.git({"push", "--quiet", "origin", "refs/tags/clash"});
    }
    tab.repo.git({"tag", "clash"});
    // Five tags less the two deleted, plus "clash", makes four for the reload to wait for.
    ASSERT_TRUE(tab.reload());
    ASSERT_TRUE(tab.select("clash"));
    QTest::mouseClick(page.pushButton(), Qt::LeftButton);
    push = tab.shown<TagRemoteOperationView>();
    ASSERT_NE(push, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return push->pushButton()->isEnabled(); }));
    QTest::mouseClick(push->pushButton(), Qt::LeftButton);
    // The wait is for an error rather than for progress, because this push is meant to fail.
    ASSERT_TRUE(test::waitFor(
        [&] { return settled(store) && !store.isTagPushRunning() && store.tagRemoteError(); }));
    EXPECT_TRUE(push->errorLabel()->isVisible());
    EXPECT_TRUE(push->errorLabel()->text().contains(u"rejected") ||
                push->errorLabel()->text().contains(u"already exists"))
        << push->errorLabel()->text().toStdString();
    EXPECT_TRUE(push->pushButton()->isVisible()) << "a refused push can be tried again";
    test::saveScreenshot(*tab.window, "tag_push_refused");
    EXPECT_EQ(tab.repo.rev_parse("clash"), head);
    // The remote still has the other clone's commit and the local tag still has HEAD, so the
    // refusal has neither forced the remote nor pulled its tag in.
    EXPECT_EQ(trimmed(tab.remoteTag("clash")), tab.base);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
}

// Tags whose names hold a byte that is not UTF-8 are shown by their visible text, and checking
// one out, pushing it, deleting it on the remote and deleting another only here reach git under
// the names' own bytes: the repository and its remote end as plain git leaves a twin of them.
TEST(TagPages, TagsNamedWithAByteThatIsNotUtf8AreCheckedOutPushedAndDeleted) {
    // Every step is done once through the window and once with plain git in the twin, and same()
    // then compares the two pairs of repositories. A name that lost its raw byte on the way would
    // show up as a differing ref.
    TagWindow tab;
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    TagView& page = *tab.page();
    // The literal is split because a hex escape takes every hex digit that follows: "\xFF1" in one
    // piece would be read as a single escape. In two pieces it gives three bytes: v, 0xFF and 1.
    const std::string odd =
        "v\xFF"
        "1";
    const std::string annotated =
        "w\xFE"
        "2";
    tab.repo.git({"tag", odd, tab.base});
    tab.repo.git({"tag", "-a", "-m", "Odd notes", annotated});
    ASSERT_TRUE(tab.reload());
    TempRepo twinOrigin{TempRepo::Options{.bare = true}};
    // Cloned after the odd tags were made, so it has them from the start. A clone also shares the
    // commit and tag object ids, which separately made commits, with their own times, need not do.
    TempRepo twin = TempRepo::clone(tab.repo.path().string());
    twin.git({"remote", "set-url", "origin", "file://" + twinOrigin.path().string()});
    twin.git({"push", "--quiet", "origin", "main"});
    const auto tags = [](const std::filesystem::path& repository) {
        return test::git(repository,
                         {"for-each-ref", "--format=%(refname) %(objectname)", "refs/tags/"});
    };
    // symbolic-ref prints the branch name, or nothing when HEAD is detached. Joined with the
    // commit id, it tells a detached HEAD from a branch at the same commit.
    const auto head = [](const TempRepo& repo) {
        return repo.git_result({"symbolic-ref", "--quiet", "HEAD"}).out + repo.head();
    };
    const auto same = [&] {
        EXPECT_EQ(tags(tab.repo.path()), tags(twin.path()));
        EXPECT_EQ(tags(tab.origin.path()), tags(twinOrigin.path()));
        EXPECT_EQ(head(tab.repo), head(twin));
        EXPECT_FALSE(store.presentedError().has_value())
            << store.presentedError().value_or(QString()).toStdString();
    };

    // The sidebar lists them beside the others.
    const auto sidebarTags = [&] {
        const RepositorySidebarView& sidebar = *tab.window->findChild<RepositorySidebarView*>();
        QStringList names;
        for (int index = 0; index < sidebar.model().count(); ++index) {
            const RepositorySidebarRow& row = sidebar.model().row(index);
            if (row.kind == RepositorySidebarRow::Kind::tag) {
                names.append(QString::fromStdString(row.as<bindings::TagInfo>().displayName));
            }
        }
        // Sorted because comparing string lists depends on order and the sidebar's own order is
        // not what is checked here.
        names.sort();
        return names;
    };
    // The doubled backslash makes these names plain visible text: v\xFF1 is six characters on
    // screen and stands for a name of three bytes.
    const QStringList allTags = {QStringLiteral("annotated"), QStringLiteral("light"),
                                 QStringLiteral("quiet"), QStringLiteral("v\\xFF1"),
                                 QStringLiteral("w\\xFE2")};
    ASSERT_TRUE(test::waitFor([&] { return sidebarTags() == allTags; }))
        << sidebarTags().join(u' ').toStdString();
    ASSERT_TRUE(tab.select("v\\xFF1"));
    EXPECT_EQ(page.nameLabel()->text(), QStringLiteral("v\\xFF1"));
    test::saveScreenshot(*tab.window, "tag_page_name_not_utf8");
    QTest::mouseClick(page.checkoutButton(), Qt::LeftButton);
    // HEAD starts at the second commit and this tag is at base, so the condition cannot hold
    // before the checkout has really happened.
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && tab.repo.head() == tab.base; }));
    twin.git({"checkout", "--quiet", "--detach", odd});
    same();

    // Its history, chosen from its row's menu in the sidebar, is git's history of the tag.
    {
        RepositorySidebarView& sidebar = *tab.window->findChild<RepositorySidebarView*>();
        // The menu is owned here, and the actions picked from it below live only as long as it
        // does.
        std::unique_ptr<QMenu> menu;
        for (int index = 0; index < sidebar.model().count(); ++index) {
            const RepositorySidebarRow& row = sidebar.model().row(index);
            if (row.kind == RepositorySidebarRow::Kind::tag &&
                row.as<bindings::TagInfo>().displayName == "v\\xFF1") {
                menu = sidebar.contextMenu(index);
            }
        }
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        const auto shows = std::ranges::find_if(actions, [](const QAction* action) {
            return action->text() == LocalizedText::forAction(LocalizedText::branchShowInHistory());
        });
        ASSERT_NE(shows, actions.end());
        (*shows)->trigger();
        ASSERT_TRUE(test::waitFor([&] {
            return settled(store) && store.workspaceSection() == store::WorkspaceSection::history &&
                   !store.isLoadingHistory();
        }));
        EXPECT_FALSE(store.historyError().has_value())
            << store.historyError().value_or(QString()).toStdString();
        std::string listed;
        for (const bindings::CommitSummary& commit : store.historyCommits()) {
            listed += commit.oid + "\n";
        }
        // The tag is at the first commit, so git lists that one commit only. The history of main
        // would list two, so equality shows that the history was narrowed to the tag.
        EXPECT_EQ(listed, tab.repo.git({"rev-list", odd}));
        // Back to the tags page, because the loop below clicks buttons that have to be visible.
        store.selectWorkspaceSection(store::WorkspaceSection::tags);
        ASSERT_TRUE(test::waitFor([&] { return settled(store) && page.isVisible(); }));
    }

    for (const char* shown : {"v\\xFF1", "w\\xFE2"}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(tab.select(shown));
        QTest::mouseClick(page.pushButton(), Qt::LeftButton);
        TagRemoteOperationView* push = tab.shown<TagRemoteOperationView>();
        ASSERT_NE(push, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return push->pushButton()->isEnabled(); }));
        EXPECT_EQ(push->tagLabel()->text(), QString::fromLatin1(shown));
        QTest::mouseClick(push->pushButton(), Qt::LeftButton);
        // Waits for any end of the push, not only for success, so that a failure is reported below
        // together with git's output instead of as a wait that ran out.
        ASSERT_TRUE(test::waitFor([&] {
            return settled(store) && !store.isTagPushRunning() && store.tagRemoteProgress() &&
                   store.tagRemoteProgress()->status != bindings::SyncOperationStatus::running;
        }));
        EXPECT_EQ(store.tagRemoteProgress()->status, bindings::SyncOperationStatus::succeeded)
            << store.tagRemoteProgress()->output;
        QTest::mouseClick(push->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(tab.gone());
    }
    twin.git({"push", "--quiet", "origin", "refs/tags/" + odd, "refs/tags/" + annotated});
    same();
    EXPECT_NE(tab.remoteTag(odd), "");

    // Deleted on the remote and here.
    ASSERT_TRUE(tab.select("v\\xFF1"));
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    TagDeleteView* remove = tab.shown<TagDeleteView>();
    ASSERT_NE(remove, nullptr);
    remove->remoteToggle()->click();
    ASSERT_TRUE(test::waitFor([&] { return remove->remotePicker()->isVisible(); }));
    EXPECT_EQ(remove->remotePicker()->currentText(), QStringLiteral("origin"));
    QTest::mouseClick(remove->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());
    // A push with nothing before the colon deletes the ref on the remote, which is what the sheet
    // has just done for the window's repository.
    twin.git({"push", "--quiet", "origin", ":refs/tags/" + odd});
    twin.git({"tag", "--delete", odd});
    same();
    EXPECT_EQ(tab.remoteTag(odd), "");

    // Deleted here only, with Return: the remote keeps it.
    ASSERT_TRUE(tab.reload());
    ASSERT_TRUE(tab.select("w\\xFE2"));
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    remove = tab.shown<TagDeleteView>();
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->remoteToggle()->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    twin.git({"tag", "--delete", annotated});
    same();
    // The twin deleted only its local tag as well, so same() has already compared the remotes;
    // this makes sure that the tag is there rather than absent from both.
    EXPECT_NE(tab.remoteTag(annotated), "");
}

TEST(TagPages, ACredentialPromptDuringATagPushIsAnsweredInItsSheet) {
    constexpr const char* user = "alice";
    constexpr const char* password = "Tg8-unguessable-Pw";
    test::TempDir root("corvane-http-root");
    {
        // The seed is needed only to fill the bare repository under the served root, and it is
        // gone once the block ends.
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(),
                                (root.path() / "repo.git").string()});
    }
    test::HttpGitServer server(root.path(), user, password);
    // Cloned by path, so making the clone asks for no credentials; only afterwards is "origin"
    // pointed at the server, which wants the user and the password.
    TempRepo local = TempRepo::clone((root.path() / "repo.git").string());
    local.git({"remote", "set-url", "origin", server.url() + "/repo.git"});
    local.git({"tag", "-a", "-m", "over http", "v1"});
    client::GitClient::Options options;
    // The push runs without a terminal to ask in. This helper is the program git calls for
    // credentials, and its questions appear as prompts in the sheet.
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    windows::RepositoryWindow window(options, QString::fromStdString(local.path().string()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && window.content().isBuilt(); }));
    store.selectWorkspaceSection(store::WorkspaceSection::tags);
    // No tag is selected by the test; it waits until the store has a selection, and the
    // repository's only tag is v1.
    ASSERT_TRUE(test::waitFor([&] {
        return store.selectedTag().has_value() && window.findChild<TagView*>() != nullptr;
    }));
    QTest::mouseClick(window.findChild<TagView*>()->pushButton(), Qt::LeftButton);
    TagRemoteOperationView* push = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        push = qobject_cast<TagRemoteOperationView*>(window.content().sheets()->sheet());
        return push != nullptr && push->pushButton()->isEnabled();
    }));
    QTest::mouseClick(push->pushButton(), Qt::LeftButton);
    // The wait is for a prompt of the given kind, not just for any prompt, so that the password is
    // not typed into the user name's prompt while that one is still closing. The sheet must offer
    // to cancel for as long as a question is open.
    const auto answer = [&](bindings::AskPassPromptKind kind, const QString& text) {
        ASSERT_TRUE(test::waitFor([&] {
            AskPassPromptView* prompt = push->prompts()->shownPrompt();
            return prompt != nullptr && prompt->isVisible() &&
                   prompt->request().request.promptKind == kind;
        }));
        EXPECT_TRUE(push->cancelOperationButton()->isVisible());
        AskPassPromptView& prompt = *push->prompts()->shownPrompt();
        if (kind == bindings::AskPassPromptKind::username) {
            test::saveScreenshot(window, "tag_push_credentials");
        }
        QTest::keyClicks(prompt.answerField(), text);
        QTest::keyClick(prompt.answerField(), Qt::Key_Return);
    };
    answer(bindings::AskPassPromptKind::username, QString::fromLatin1(user));
    answer(bindings::AskPassPromptKind::secret, QString::fromLatin1(password));
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isTagPushRunning() && store.tagRemoteProgress() &&
               store.tagRemoteProgress()->status != bindings::SyncOperationStatus::running;
    }));
    EXPECT_EQ(store.tagRemoteProgress()->status, bindings::SyncOperationStatus::succeeded)
        << store.tagRemoteError().value_or(QString()).toStdString();
    // This helper returns git's output as printed, while rev_parse gives the bare id, hence the
    // added newline.
    EXPECT_EQ(test::git(root.path() / "repo.git", {"rev-parse", "refs/tags/v1"}),
              local.rev_parse("v1") + "\n");
    window.closeNow();
}

}  // namespace
}  // namespace corvane::views
