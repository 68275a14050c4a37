#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/remote_url_mask.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/page_header.h"
#include "views/kit/plain_label.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_sidebar_table_model.h"
#include "views/library/repository_sidebar_view.h"
#include "views/refs/remote_editor_view.h"
#include "views/refs/remote_view.h"
#include "views/status_views_testing.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_window.h"

// The remotes page and the remote editor, used as a person would, with git's configuration
// read back after every change.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::settled;
using text::LocalizedText;

constexpr const char* secretUrl = "https://alice:s3cret@example.com/team/repo.git";

std::string fileUrl(const TempRepo& repo) {
    return "file://" + repo.path().string();
}

struct RemoteWindow {
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    RemoteWindow() {
        repo.commit_file("a.txt", "1\n", "base");
        repo.git({"remote", "add", "origin", fileUrl(origin)});
        repo.git({"push", "--quiet", "origin", "main"});
        repo.git({"fetch", "--quiet", "origin"});
        repo.git({"remote", "add", "secret", secretUrl});
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
    }
    ~RemoteWindow() { window->closeNow(); }

    store::RepositoryStore& store() { return window->store(); }
    TabSheetHost& host() { return *window->content().sheets(); }
    bool open() {
        if (!QTest::qWaitForWindowActive(window.get()) ||
            !test::waitFor([&] { return settled(store()) && window->content().isBuilt(); })) {
            return false;
        }
        store().selectWorkspaceSection(store::WorkspaceSection::remotes);
        return test::waitFor([&] {
            return !store().isLoadingRemotes() && store().remotes().size() == 2 && page() &&
                   page()->isVisible();
        });
    }
    RemoteView* page() { return window->findChild<RemoteView*>(); }
    // Chooses the remote as the sidebar does, once the store lists it with `fetchUrl`.
    bool select(const std::string& name, const std::string& fetchUrl = {}) {
        if (!test::waitFor([&] {
                for (const bindings::RemoteInfo& remote : store().remotes()) {
                    if (remote.displayName == name &&
                        (fetchUrl.empty() || remote.fetchUrl == fetchUrl)) {
                        return settled(store());
                    }
                }
                return false;
            })) {
            return false;
        }
        for (const bindings::RemoteInfo& remote : store().remotes()) {
            if (remote.displayName == name) {
                store().selectRemote(remote);
            }
        }
        return page()->state() == RemoteView::State::detail;
    }
    RemoteEditorView* editor() {
        if (!test::waitFor([&] {
                return qobject_cast<RemoteEditorView*>(host().sheet()) && host().showsSheet();
            })) {
            return nullptr;
        }
        return qobject_cast<RemoteEditorView*>(host().sheet());
    }
    // Saves with Return and waits until git has the change and the list shows it.
    bool save() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return test::waitFor([&] {
            return !host().showsSheet() && settled(store()) && !store().isLoadingRemotes();
        });
    }
    // Opens the fetch sheet with the page's button, as the user does, and waits until it can start.
    SyncOperationView* fetchSheet() {
        QTest::mouseClick(page()->fetchButton(), Qt::LeftButton);
        SyncOperationView* sheet = nullptr;
        const bool ready = test::waitFor([&] {
            sheet = qobject_cast<SyncOperationView*>(window->content().syncPanel()->sheet());
            return sheet != nullptr && store().syncConfiguration().has_value() &&
                   sheet->startButton()->isEnabled();
        });
        return ready ? sheet : nullptr;
    }
    std::string config() const {
        return repo.git_result({"config", "--get-regexp", "^remote\\."}).out;
    }
};

void replaceAll(QLineEdit& field, const QString& text) {
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, text);
}

// `git remote -v`: each remote's fetch and push URL.
std::map<std::string, std::pair<std::string, std::string>> listedRemotes(const TempRepo& repo) {
    std::map<std::string, std::pair<std::string, std::string>> remotes;
    std::istringstream lines(repo.git({"remote", "-v"}));
    std::string name;
    std::string url;
    std::string role;
    while (lines >> name >> url >> role) {
        (role == "(fetch)" ? remotes[name].first : remotes[name].second) = url;
    }
    return remotes;
}

TEST(RemotePages, PageShowsEachRemoteMaskedAndTheEditorKeepsTheRealUrls) {
    RemoteWindow tab;
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    RemoteView& page = *tab.page();

    // One remote at a time, as git lists it, with the user information masked.
    const auto listed = listedRemotes(tab.repo);
    ASSERT_EQ(listed.size(), store.remotes().size());
    for (const auto& [name, urls] : listed) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tab.select(name));
        EXPECT_EQ(page.header()->subtitle().toStdString(), name);
        EXPECT_EQ(page.nameLabel()->text().toStdString(), name);
        EXPECT_EQ(page.fetchUrlLabel()->text(),
                  store::maskedRemoteUrl(QString::fromStdString(urls.first)));
        EXPECT_EQ(page.pushUrlLabel()->text(),
                  store::maskedRemoteUrl(QString::fromStdString(urls.second)));
        EXPECT_FALSE(page.fetchUrlLabel()->text().contains(u"s3cret"));
        EXPECT_TRUE(page.fetchButton()->isVisible());
        EXPECT_TRUE(page.editButton()->isEnabled());
    }
    EXPECT_EQ(page.fetchUrlLabel()->text(),
              QStringLiteral("https://***@example.com/team/repo.git"));
    test::saveScreenshot(*tab.window, "remotes_page");

    // Editing only the host of a URL with a password keeps the user and the password.
    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    RemoteEditorView* editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->titleLabel()->text(), LocalizedText::remoteEdit());
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("secret"));
    EXPECT_TRUE(editor->usesFetchUrlToggle()->isChecked());
    EXPECT_FALSE(editor->pushUrlField()->isVisibleTo(editor));
    // The field shows the URL as the page does; the store holds the real one.
    QLineEdit& fetch = *editor->fetchUrlField();
    EXPECT_EQ(fetch.text(), QStringLiteral("https://***@example.com/team/repo.git"));
    EXPECT_EQ(store.remoteFetchURL(), QString::fromLatin1(secretUrl));
    fetch.setFocus();
    fetch.setSelection(static_cast<int>(fetch.text().indexOf(u"example.com")), 11);
    QTest::keyClicks(&fetch, QStringLiteral("example.net"));
    EXPECT_EQ(fetch.text(), QStringLiteral("https://***@example.net/team/repo.git"));
    EXPECT_EQ(store.remoteFetchURL(),
              QStringLiteral("https://alice:s3cret@example.net/team/repo.git"));
    test::saveScreenshot(*tab.window, "remote_editor_edit");
    ASSERT_TRUE(tab.save());
    EXPECT_EQ(tab.repo.git({"config", "remote.secret.url"}),
              "https://alice:s3cret@example.net/team/repo.git\n");
    ASSERT_TRUE(tab.select("secret", "https://alice:s3cret@example.net/team/repo.git"));
    EXPECT_EQ(page.fetchUrlLabel()->text(),
              QStringLiteral("https://***@example.net/team/repo.git"));

    // A separate push URL, then "Use Fetch URL for Push": the push URL goes from the
    // configuration instead of being set to the fetch URL.
    tab.repo.git({"remote", "set-url", "--push", "secret",
                  "https://alice:s3cret@push.example.com/team/repo.git"});
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return store.selectedRemote() && store.selectedRemote()->pushUrl ==
                                             "https://alice:s3cret@push.example.com/team/repo.git";
    }));
    EXPECT_EQ(page.pushUrlLabel()->text(),
              QStringLiteral("https://***@push.example.com/team/repo.git"));
    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->usesFetchUrlToggle()->isChecked());
    EXPECT_TRUE(editor->pushUrlField()->isVisibleTo(editor));
    EXPECT_EQ(editor->pushUrlField()->text(),
              QStringLiteral("https://***@push.example.com/team/repo.git"));
    EXPECT_EQ(store.remotePushURL(),
              QStringLiteral("https://alice:s3cret@push.example.com/team/repo.git"));
    editor->usesFetchUrlToggle()->click();
    EXPECT_FALSE(editor->pushUrlField()->isVisibleTo(editor));
    ASSERT_TRUE(tab.save());
    const test::ProcessResult pushUrls =
        tab.repo.git_result({"config", "--get-all", "remote.secret.pushurl"});
    EXPECT_EQ(pushUrls.out, "");
    EXPECT_NE(pushUrls.exit_code, 0);
    EXPECT_EQ(tab.repo.git({"config", "remote.secret.url"}),
              "https://alice:s3cret@example.net/team/repo.git\n");

    // The fetch URL moved to where pushes went, with the switch on: no push URL is left behind
    // that equals the new fetch URL.
    const std::string moved = "https://alice:s3cret@example.org/team/repo.git";
    tab.repo.git({"remote", "set-url", "--push", "secret", moved});
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor(
        [&] { return store.selectedRemote() && store.selectedRemote()->pushUrl == moved; }));
    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    replaceAll(*editor->fetchUrlField(), QString::fromStdString(moved));
    editor->usesFetchUrlToggle()->click();
    ASSERT_TRUE(tab.save());
    EXPECT_EQ(tab.repo.git({"config", "remote.secret.url"}), moved + "\n");
    EXPECT_EQ(tab.repo.git_result({"config", "--get-all", "remote.secret.pushurl"}).out, "");

    // Add: a fetch URL and a separate push URL.
    TempRepo upstream{TempRepo::Options{.bare = true}};
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->titleLabel()->text(), LocalizedText::remoteAdd());
    EXPECT_EQ(editor->nameField()->text(), QString()) << "remotes exist: no name proposed";
    EXPECT_FALSE(editor->confirmButton()->isEnabled());
    replaceAll(*editor->nameField(), QStringLiteral(" upstream "));
    replaceAll(*editor->fetchUrlField(), QString::fromStdString(fileUrl(upstream)));
    editor->usesFetchUrlToggle()->click();
    EXPECT_FALSE(editor->confirmButton()->isEnabled()) << "the push URL is still empty";
    replaceAll(*editor->pushUrlField(), QStringLiteral("https://bob:pw@example.org/u.git"));
    EXPECT_TRUE(editor->confirmButton()->isEnabled());
    test::saveScreenshot(*tab.window, "remote_editor_add");
    ASSERT_TRUE(tab.save());
    EXPECT_EQ(tab.repo.git({"config", "remote.upstream.url"}), fileUrl(upstream) + "\n");
    EXPECT_EQ(tab.repo.git({"config", "remote.upstream.pushurl"}),
              "https://bob:pw@example.org/u.git\n");

    // Rename and a new fetch URL in one save; the push URL stays.
    TempRepo mirror{TempRepo::Options{.bare = true}};
    ASSERT_TRUE(tab.select("upstream"));
    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    replaceAll(*editor->nameField(), QStringLiteral("mirror"));
    replaceAll(*editor->fetchUrlField(), QString::fromStdString(fileUrl(mirror)));
    ASSERT_TRUE(tab.save());
    EXPECT_EQ(tab.repo.git_result({"config", "remote.upstream.url"}).out, "");
    EXPECT_EQ(tab.repo.git({"config", "remote.mirror.url"}), fileUrl(mirror) + "\n");
    EXPECT_EQ(tab.repo.git({"config", "remote.mirror.pushurl"}),
              "https://bob:pw@example.org/u.git\n");

    // Only the push URL.
    ASSERT_TRUE(tab.select("mirror", fileUrl(mirror)));
    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    replaceAll(*editor->pushUrlField(), QStringLiteral("https://bob:pw@example.org/m.git"));
    ASSERT_TRUE(tab.save());
    EXPECT_EQ(tab.repo.git({"config", "remote.mirror.url"}), fileUrl(mirror) + "\n");
    EXPECT_EQ(tab.repo.git({"config", "remote.mirror.pushurl"}),
              "https://bob:pw@example.org/m.git\n");

    // Remove, confirmed with Return.
    ASSERT_TRUE(tab.select("mirror"));
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return tab.host().showsSheet(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return tab.repo.git_result({"config", "remote.mirror.url"}).exit_code != 0 &&
               settled(store) && !tab.host().showsSheet();
    }));

    EXPECT_EQ(tab.config(), "remote.origin.url " + fileUrl(tab.origin) + "\n" +
                                "remote.origin.fetch +refs/heads/*:refs/remotes/origin/*\n"
                                "remote.secret.url https://alice:s3cret@example.org/team/repo.git\n"
                                "remote.secret.fetch +refs/heads/*:refs/remotes/secret/*\n");

    // The remote with a password goes too: the deletion expects the real URLs, not the shown.
    ASSERT_TRUE(tab.select("secret"));
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return tab.host().showsSheet(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !tab.host().showsSheet() && !store.isLoadingRemotes() &&
               store.remotes().size() == 1;
    }));
    EXPECT_FALSE(store.presentedError().has_value())
        << store.presentedError().value_or(QString()).toStdString();
    EXPECT_EQ(tab.config(), "remote.origin.url " + fileUrl(tab.origin) + "\n" +
                                "remote.origin.fetch +refs/heads/*:refs/remotes/origin/*\n");
}

TEST(RemotePages, FetchFromTheRemoteRowOpensTheDialogAndFetches) {
    RemoteWindow tab;
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    RemoteView& page = *tab.page();
    TempRepo other = TempRepo::clone(tab.origin.path().string());
    const std::string pushed = other.commit_file("b.txt", "b\n", "from elsewhere");
    other.git({"push", "--quiet", "origin", "main"});
    ASSERT_NE(tab.repo.rev_parse("origin/main"), pushed);

    ASSERT_TRUE(tab.select("origin"));
    SyncOperationView* dialog = tab.fetchSheet();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(store.syncSelectedRemote(), QStringLiteral("origin"));
    EXPECT_FALSE(store.syncProgress().has_value()) << "the fetch waits for the user";
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isSyncInProgress() && store.syncProgress() &&
               store.syncProgress()->status == bindings::SyncOperationStatus::succeeded;
    }));
    EXPECT_EQ(tab.repo.rev_parse("origin/main"), pushed);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !tab.window->content().syncPanel()->showsSheet(); }));

    // A URL too long for three lines keeps its start and its end, with the middle left out.
    std::string longUrl = "https://example.com/";
    for (int segment = 1; segment <= 40; ++segment) {
        longUrl += "a-long-path-segment-" + std::to_string(segment) + "/";
    }
    longUrl += "repo.git";
    tab.repo.git({"remote", "add", "long", longUrl});
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.select("long"));
    QLabel& shown = *page.fetchUrlLabel();
    ASSERT_TRUE(test::waitFor([&] { return shown.text().contains(QChar(0x2026)); }))
        << shown.text().toStdString();
    EXPECT_TRUE(shown.text().startsWith(u"https://example.com/a-long-path-segment-1/"));
    EXPECT_TRUE(shown.text().endsWith(u"segment-40/repo.git"));
    EXPECT_EQ(shown.toolTip(), plainToolTip(QString::fromStdString(longUrl)));
    EXPECT_LE(shown.height(), 3 * shown.fontMetrics().lineSpacing() + 4);
    test::saveScreenshot(*tab.window, "remotes_page_long_url");

    // With no remote left, the page offers to add one and the more-actions menu is off.
    tab.repo.git({"remote", "remove", "long"});
    tab.repo.git({"remote", "remove", "origin"});
    tab.repo.git({"remote", "remove", "secret"});
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return page.state() == RemoteView::State::empty; }));
    EXPECT_FALSE(page.moreButton()->isEnabled());
    EXPECT_FALSE(page.fetchButton()->isVisible());
    QTest::mouseClick(page.emptyAddButton(), Qt::LeftButton);
    RemoteEditorView* editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("origin"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !tab.host().showsSheet(); }));
    EXPECT_EQ(tab.repo.git({"remote"}), "");
}

// A remote whose name holds a byte that is not UTF-8 is listed beside the others under its
// visible text, and fetching from it, renaming it and deleting another such remote reach git
// under the name's own bytes: the repository ends as plain git leaves a twin of it.
TEST(RemotePages, ARemoteNamedWithAByteThatIsNotUtf8IsFetchedRenamedAndDeleted) {
    RemoteWindow tab;
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    RemoteView& page = *tab.page();
    TempRepo served;
    served.commit_file("s.txt", "s\n", "served");
    const std::string odd = "rem\xFFote";
    const std::string gone = "gone\xFE";
    TempRepo twin;
    for (TempRepo* repo : {&tab.repo, &twin}) {
        repo->git({"remote", "add", odd, fileUrl(served)});
        repo->git({"remote", "add", gone, fileUrl(served)});
    }
    twin.git({"fetch", "--quiet", odd});
    const auto oddRefs = [](const TempRepo& repo, const std::string& remote) {
        return repo.git(
            {"for-each-ref", "--format=%(refname) %(objectname)", "refs/remotes/" + remote + "/"});
    };
    const auto ownRemotes = [](const TempRepo& repo) {
        std::string listed;
        for (const std::string name : {"rem\xFFote", "gone\xFE", "renamed"}) {
            listed += repo.git_result({"config", "--get-regexp", "^remote\\." + name + "\\."}).out;
        }
        return listed;
    };

    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isLoadingRemotes() && store.remotes().size() == 4;
    })) << store.remotesError().value_or(QString()).toStdString();
    // The sidebar lists every remote, the others as well.
    const auto sidebarRemotes = [&] {
        const RepositorySidebarView& sidebar = *tab.window->findChild<RepositorySidebarView*>();
        QStringList names;
        for (int index = 0; index < sidebar.model().count(); ++index) {
            const RepositorySidebarRow& row = sidebar.model().row(index);
            if (row.kind == RepositorySidebarRow::Kind::remote) {
                names.append(QString::fromStdString(row.as<bindings::RemoteInfo>().displayName));
            }
        }
        return names;
    };
    const QStringList allRemotes = {QStringLiteral("gone\\xFE"), QStringLiteral("origin"),
                                    QStringLiteral("rem\\xFFote"), QStringLiteral("secret")};
    ASSERT_TRUE(test::waitFor([&] { return sidebarRemotes() == allRemotes; }))
        << sidebarRemotes().join(u' ').toStdString();
    ASSERT_TRUE(tab.select("rem\\xFFote"));
    EXPECT_EQ(page.nameLabel()->text(), QStringLiteral("rem\\xFFote"));
    test::saveScreenshot(*tab.window, "remotes_page_name_not_utf8");
    SyncOperationView* dialog = tab.fetchSheet();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(store.syncSelectedRemote(), QStringLiteral("rem\\xFFote"));
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isSyncInProgress() && store.syncProgress() &&
               store.syncProgress()->status != bindings::SyncOperationStatus::running;
    }));
    EXPECT_EQ(store.syncProgress()->status, bindings::SyncOperationStatus::succeeded)
        << store.syncProgress()->output;
    EXPECT_EQ(oddRefs(tab.repo, odd), oddRefs(twin, odd));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !tab.window->content().syncPanel()->showsSheet(); }));

    ASSERT_TRUE(tab.select("rem\\xFFote"));
    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    RemoteEditorView* editor = tab.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("rem\\xFFote"));
    replaceAll(*editor->nameField(), QStringLiteral("renamed"));
    ASSERT_TRUE(tab.save());
    twin.git({"remote", "rename", odd, "renamed"});
    EXPECT_FALSE(store.presentedError().has_value())
        << store.presentedError().value_or(QString()).toStdString();

    ASSERT_TRUE(tab.select("gone\\xFE"));
    QTest::mouseClick(page.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return tab.host().showsSheet(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !tab.host().showsSheet() && !store.isLoadingRemotes() &&
               store.remotes().size() == 3;
    }));
    twin.git({"remote", "remove", gone});
    EXPECT_FALSE(store.presentedError().has_value())
        << store.presentedError().value_or(QString()).toStdString();

    std::vector<std::string> shown;
    for (const bindings::RemoteInfo& remote : store.remotes()) {
        shown.push_back(remote.displayName);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"origin", "renamed", "secret"}));
    EXPECT_EQ(ownRemotes(tab.repo), ownRemotes(twin));
    EXPECT_EQ(oddRefs(tab.repo, "renamed"), oddRefs(twin, "renamed"));
    EXPECT_EQ(oddRefs(tab.repo, odd), "");
}

}  // namespace
}  // namespace corvane::views
