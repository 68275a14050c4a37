#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "bindings/app_generated.h"
#include "shell/main_window_content.h"
#include "shell/repository_welcome_view.h"
#include "store/repository_store.h"
#include "support/http_git_server.h"
#include "support/proc_scan.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commands/command_palette_view.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/commands/operation_status_line.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_setup_view.h"
#include "views/sync/ask_pass_prompt_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_id.h"

namespace corvane::views {
namespace {

namespace fs = std::filesystem;
using bindings::AskPassPromptKind;
using bindings::SyncOperationStatus;
using store::RepositorySetupMode;
using store::RepositoryStore;
using test::TempDir;
using test::TempRepo;
using text::LocalizedText;

constexpr const char* cloneUser = "alice";
// Searched for verbatim in labels, transcript and command log, so it has to be a string that can't
// turn up there by chance. It is also put into a URL unescaped, which works because it holds only
// letters, digits and hyphens.
constexpr const char* clonePassword = "Zr4-never-shown-Pw";

using test::qpath;

// Strips the whole run of line ends, so "/tmp/x\r\n" gives "/tmp/x" and an empty text stays empty.
// Needed because git ends its answer with a newline, while the store's root path has none.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The snapshot check matters as much as the three activity checks: a store that has not opened
// anything is idle too, and without the snapshot it would count as settled.
bool cloneStoreSettled(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight();
}

// The helper's path is fixed at build time by a macro. The HTTP test needs these options so that
// git's credential questions come up as prompts in the sheet.
client::GitClient::Options askPassOptions() {
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

// A window without a repository, as a new user first sees it.
QPointer<windows::RepositoryWindow> welcomeWindow(client::GitClient::Options options = {}) {
    // The QPointer does not own the window; it only turns null once the window is destroyed. Tests
    // end by calling closeNow() on it.
    QPointer<windows::RepositoryWindow> window = new windows::RepositoryWindow(
        std::move(options), windows::RepositoryWindowID::welcome(), false);
    window->resize(1220, 760);
    window->show();
    return window;
}

// Null when no sheet is up and also when the sheet is of another type, such as the command
// palette. Tests use the null to see that the setup sheet has closed, so ask again after each step
// instead of keeping an old answer.
RepositorySetupView* setupSheetOf(const windows::RepositoryWindow& window) {
    return qobject_cast<RepositorySetupView*>(window.content().sheets()->sheet());
}

// Clicks the welcome page's Clone or Initialize button, once git is known to be there, and
// waits for the sheet in the tab made for it.
RepositorySetupView* openFromWelcome(windows::RepositoryWindow& window, const char* button) {
    // Each failure in here returns null instead of asserting, because a gtest ASSERT needs a void
    // function. Callers must check the result with ASSERT_NE before using it.
    if (!test::waitFor([&] {
            return window.store().detectedGitRuntimeState().state() ==
                   client::GitRuntimeState::Case::ready;
        })) {
        return nullptr;
    }
    window.content().finishBuilding();
    // findChild matches the object name, so `button` is a name such as "welcome.clone" and not the
    // visible, localized text.
    auto* clicked = window.content().welcomeView()->findChild<QPushButton*>(button);
    if (clicked == nullptr) {
        return nullptr;
    }
    QTest::mouseClick(clicked, Qt::LeftButton);
    // Waits for visibility as well as existence, since the tests send keys and check focus as soon
    // as they have the sheet.
    if (!test::waitFor(
            [&] { return setupSheetOf(window) != nullptr && setupSheetOf(window)->isVisible(); })) {
        return nullptr;
    }
    return setupSheetOf(window);
}

// Types into a field the way a user replaces its text: select all, then type.
void retype(QLineEdit& field, const QString& text) {
    field.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    // Clearing is a step of its own, so retyping an empty text leaves an empty field instead of
    // the old, still selected one.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, text);
}

void pressEscape(QWidget& sheet) {
    // The key goes to the focused widget when that lies inside the sheet, as it would for a user,
    // so a child gets the first chance to handle it. Otherwise, for example when nothing has focus
    // because the field was disabled by a running clone, the sheet gets it directly.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && sheet.isAncestorOf(focus) ? focus : &sheet, Qt::Key_Escape);
}

// Collects object names, not display texts, and only from the entries after the first separator,
// which leaves out the default branch entry above it. The menu's order is kept, so comparing with
// a sorted list checks the order too. A menu without a separator gives an empty list.
std::vector<QString> branchMenuNames(const RepositorySetupView& sheet) {
    std::vector<QString> names;
    bool pastDivider = false;
    for (QAction* action : sheet.branchesMenu()->actions()) {
        if (action->isSeparator()) {
            pastDivider = true;
        } else if (pastDivider) {
            names.push_back(action->objectName());
        }
    }
    return names;
}

// Unlike branchMenuNames, this looks through the whole menu, so it also finds the default branch
// entry by its object name. Null when no entry has the name.
QAction* branchItem(const RepositorySetupView& sheet, const QString& name) {
    for (QAction* action : sheet.branchesMenu()->actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

// Asks git directly, as the yardstick for the branch menu. "refs/heads/" is 11 characters long, so
// a line ending in "refs/heads/release/2.0" yields "release/2.0", with the slash in the name kept.
// The cut relies on --heads, which makes each line carry that prefix.
std::vector<QString> lsRemoteHeads(const std::string& url) {
    std::vector<QString> names;
    std::istringstream lines(
        test::git(fs::current_path(), {"ls-remote", "--heads", "--refs", url}));
    for (std::string line; std::getline(lines, line);) {
        names.push_back(QString::fromStdString(line.substr(line.find("refs/heads/") + 11)));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A stand-in git that writes a line for every branch listing it is asked for, then runs git.
struct CountingGit {
    // Declared before `script`, whose initializer uses its path; members are initialized in
    // declaration order.
    TempDir tools{"corvane-counting-git"};
    fs::path script = tools.path() / "git";

    CountingGit() {
        // Looks at each argument, not just the first, so ls-remote is found behind global options
        // as well. The exec then looks up git on PATH; this script's folder is not put there, so
        // it does not find itself. Since exec replaces the shell, the caller gets git's own output
        // and exit status.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = ls-remote ]; "
                                 "then echo x >> '"
                              << (tools.path() / "listings").string()
                              << "'; fi\ndone\nexec git \"$@\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Counts the lines written so far. Before the first listing the file does not exist; the
    // stream then yields no characters and the count is 0, which the option test relies on.
    std::size_t listings() const {
        std::ifstream file(tools.path() / "listings");
        return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(file),
                                                   std::istreambuf_iterator<char>(), '\n'));
    }
};

// A bare origin with a main and a side branch, the side branch three commits deep and holding
// a submodule.
struct Origin {
    TempDir root{"corvane-setup-origin"};
    // Kept as a member because the side branch records this repository's path as the submodule's
    // URL. It has to exist for as long as something clones the origin with submodules.
    TempRepo library;
    fs::path bare = root.path() / "origin.git";

    Origin() {
        library.commit_file("lib.txt", "lib\n", "lib");
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "first");
        // Branches off at the first commit and has a slash in its name, so the listing must show
        // more than the last part of a ref.
        seed.git({"branch", "release/2.0"});
        seed.create_branch("side");
        seed.checkout("side");
        seed.commit_file("b.txt", "b\n", "second");
        seed.git({"submodule", "add", "--quiet", library.path().string(), "modules/lib"});
        seed.commit_all("add lib");
        // A bare clone takes its HEAD from the branch checked out here. With main as the default,
        // a clone ends up on side only if the branch was really passed on.
        seed.checkout("main");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare.string()});
    }
    std::string url() const { return "file://" + bare.string(); }
};

// Sets branch, depth and submodules in the sheet, clones, and then has plain git clone with the
// same options as the measure. The counting git shows along the way that one URL costs one branch
// listing, however many keys and edits follow.
TEST(RepositorySetupView, ClonesAFileRemoteAsGitDoesWithBranchDepthAndSubmodules) {
    Origin origin;
    TempDir parent("corvane-setup-clone");
    CountingGit counting;
    client::GitClient::Options options;
    options.gitExecutable = counting.script.string();
    QPointer<windows::RepositoryWindow> window = welcomeWindow(options);
    RepositorySetupView* sheet = openFromWelcome(*window, "welcome.clone");
    ASSERT_NE(sheet, nullptr);
    RepositoryStore& store = window->store();
    EXPECT_EQ(sheet->titleLabel()->text(), LocalizedText::repositoryClone());
    // The state before any input: the source field has focus, a dash stands for the missing
    // destination, and confirm stays off until a destination is chosen. The depth field is hidden
    // until the shallow box is ticked.
    EXPECT_EQ(QApplication::focusWidget(), sheet->sourceField());
    EXPECT_EQ(sheet->destinationLabel()->fullText(), QStringLiteral("—"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->depthField()->isVisibleTo(sheet));

    // Typed fast, the URL is asked for its branches once, after the pause.
    QTest::keyClicks(sheet->sourceField(), QString::fromStdString(origin.url()));
    // The store follows the text at once; only the request for branches waits for the pause.
    EXPECT_EQ(store.cloneSourceURL(), QString::fromStdString(origin.url()));
    ASSERT_TRUE(test::waitFor([&] { return store.isLoadingCloneBranches(); }));
    EXPECT_TRUE(sheet->branchesSpinner()->isVisible());
    EXPECT_EQ(sheet->branchStatusLabel()->text(), LocalizedText::cloneBranchesLoading());
    ASSERT_TRUE(test::waitFor([&] { return sheet->branchesMenuButton()->isVisible(); }));
    EXPECT_FALSE(sheet->branchesSpinner()->isVisible());
    EXPECT_EQ(branchMenuNames(*sheet), lsRemoteHeads(origin.url()));
    // One listing for the whole URL. A request per key would have counted one for each character.
    EXPECT_EQ(counting.listings(), 1U);

    // Return does nothing while no destination is chosen.
    QTest::keyClick(sheet->sourceField(), Qt::Key_Return);
    EXPECT_FALSE(store.isMutating());
    EXPECT_EQ(setupSheetOf(*window), sheet);

    // The folder panel sets the destination; nothing is typed into it.
    const fs::path destination = parent.path() / "copy";
    // Replaces the folder panel, so no dialog opens during the test. The lambda holds
    // `destination` by reference, so that variable must live for as long as the button can be
    // clicked.
    store.cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
        return qpath(destination);
    };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->destinationLabel()->fullText(), qpath(destination));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());

    // The branch menu: a listed branch fills the field and carries the check mark.
    QAction* side = branchItem(*sheet, QStringLiteral("side"));
    ASSERT_NE(side, nullptr);
    side->trigger();
    EXPECT_EQ(sheet->branchField()->text(), QStringLiteral("side"));
    EXPECT_FALSE(side->icon().isNull());
    EXPECT_TRUE(branchItem(*sheet, QStringLiteral("main"))->icon().isNull());
    // The default branch entry stands for no choice: the store then holds an empty name, not
    // "main". It also empties the field, which is why the typing below gives just "side".
    branchItem(*sheet, QStringLiteral("repository.clone.defaultBranch"))->trigger();
    EXPECT_TRUE(store.cloneBranch().isEmpty());
    EXPECT_TRUE(side->icon().isNull());
    QTest::keyClicks(sheet->branchField(), QStringLiteral("side"));
    EXPECT_EQ(store.cloneBranch(), QStringLiteral("side"));
    EXPECT_FALSE(side->icon().isNull()) << "a typed name that is listed is marked too";

    // Clicks near the left edge, on the box itself. A check box reacts only over its box and
    // label, so a click in the middle of a wide one, which is QTest's default, could miss.
    QTest::mouseClick(sheet->shallowToggle(), Qt::LeftButton, {},
                      QPoint(6, sheet->shallowToggle()->height() / 2));
    EXPECT_TRUE(store.cloneUseDepth());
    ASSERT_TRUE(sheet->depthField()->isVisible());
    EXPECT_EQ(sheet->depthField()->value(), 1);
    EXPECT_EQ(sheet->depthField()->minimum(), 1);
    EXPECT_EQ(sheet->depthField()->maximum(), 10000);
    QTest::mouseClick(sheet->submodulesToggle(), Qt::LeftButton, {},
                      QPoint(6, sheet->submodulesToggle()->height() / 2));
    EXPECT_TRUE(store.cloneRecurseSubmodules());
    const auto idle = test::saveScreenshot(*window, "repository_setup_clone_idle");
    EXPECT_TRUE(test::showsContent(QImage(qpath(idle))));

    // Return clones; the clone opens in the tab, and the sheet goes.
    QTest::keyClick(sheet->sourceField(), Qt::Key_Return);
    // A closed sheet alone is not enough, since the repository still has to open and load. Past
    // this point `sheet` may be gone and is not used again.
    ASSERT_TRUE(test::waitFor([&] {
        return setupSheetOf(*window) == nullptr && store.repositoryInfo() &&
               cloneStoreSettled(store);
    }));
    // Compared in canonical form, because the temporary folder may be reached through a symbolic
    // link while git reports the resolved path. The next check asks git for that path itself.
    EXPECT_EQ(QString::fromStdString(store.repositoryInfo()->rootPath),
              qpath(fs::canonical(destination)));
    EXPECT_EQ(QString::fromStdString(store.repositoryInfo()->rootPath),
              QString::fromStdString(
                  withoutLineEnd(test::git(destination, {"rev-parse", "--show-toplevel"}))));

    // What plain git makes of the same request.
    const fs::path plain = parent.path() / "plain";
    test::git(parent.path(), {"clone", "--quiet", "--branch", "side", "--depth", "1",
                              "--recurse-submodules", origin.url(), plain.string()});
    // Each question is put to both clones and the raw answers must match. With depth 1 the commit
    // count is 1 although side has three commits, and the ref list holds just what a single-branch
    // clone fetches, because --depth implies --single-branch.
    for (const std::vector<std::string>& question : std::vector<std::vector<std::string>>{
             {"symbolic-ref", "HEAD"},
             {"rev-parse", "HEAD"},
             {"rev-parse", "--is-shallow-repository"},
             {"rev-list", "--count", "HEAD"},
             {"for-each-ref", "--format=%(refname) %(objectname)"},
             {"submodule", "status"},
             {"status", "--porcelain"}}) {
        SCOPED_TRACE(question.front());
        EXPECT_EQ(test::git(destination, question), test::git(plain, question));
    }
    // The loop would also pass if both clones were wrong in the same way, so shallowness and
    // submodules are checked against fixed expectations too.
    EXPECT_EQ(test::git(destination, {"rev-parse", "--is-shallow-repository"}), "true\n");
    const std::string submodules = test::git(destination, {"submodule", "status"});
    EXPECT_FALSE(submodules.empty());
    // git puts '-' in front of a submodule that is recorded but not initialized, so any other
    // first character shows it was really set up.
    EXPECT_NE(submodules.front(), '-') << submodules;
    // Still one: using the menu, typing a branch name and cloning did not list the branches again.
    EXPECT_EQ(counting.listings(), 1U);
    window->closeNow();
}

// Clones twice in one window from a server that demands credentials. The first clone gets them
// through prompts, the second from the URL, and then each place that could repeat the URL is
// searched for the password.
TEST(RepositorySetupView, ClonesOverHttpThroughThePromptAndNeverShowsAPassword) {
    TempDir root("corvane-setup-http");
    TempRepo seed;
    seed.commit_file("a.txt", "a\n", "first");
    seed.git({"branch", "feature"});
    // Put directly under the folder the server is given, so its URL is the server's address
    // followed by /repo.git.
    test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(),
                            (root.path() / "repo.git").string()});
    test::HttpGitServer server(root.path(), cloneUser, clonePassword);
    const std::string url = server.url() + "/repo.git";
    TempDir parent("corvane-setup-clone");

    QPointer<windows::RepositoryWindow> window = welcomeWindow(askPassOptions());
    RepositorySetupView* sheet = openFromWelcome(*window, "welcome.clone");
    ASSERT_NE(sheet, nullptr);
    RepositoryStore& store = window->store();

    // The listing never asks: a server that wants credentials answers it with the failure line.
    QTest::keyClicks(sheet->sourceField(), QString::fromStdString(url));
    ASSERT_TRUE(test::waitFor([&] { return sheet->retryButton()->isVisible(); }));
    EXPECT_EQ(sheet->branchStatusLabel()->text(), LocalizedText::cloneBranchesUnavailable());
    EXPECT_FALSE(store.askPassPromptRequest().has_value());
    EXPECT_FALSE(sheet->branchesMenuButton()->isVisible());

    store.cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
        return qpath(parent.path() / "copy");
    };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    // The failed listing does not block cloning: a source and a destination are enough, and the
    // user can still answer the prompts that the listing does not raise.
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // git asks for the user name, then the password, in prompts over the sheet.
    for (const AskPassPromptKind kind : {AskPassPromptKind::username, AskPassPromptKind::secret}) {
        AskPassPromptView* prompt = nullptr;
        // The prompt is looked up anew on each poll. After the first answer its prompt may still
        // be showing, so the wait also checks the kind and that no answer is on its way; otherwise
        // the password could be typed into the user name prompt.
        ASSERT_TRUE(test::waitFor([&] {
            prompt = sheet->prompts()->shownPrompt();
            return prompt != nullptr && prompt->isVisible() &&
                   prompt->request().request.promptKind == kind && !store.isRespondingToAskPass();
        }));
        EXPECT_TRUE(sheet->cancelOperationButton()->isVisible());
        EXPECT_FALSE(sheet->sourceField()->isEnabled());
        if (kind == AskPassPromptKind::username) {
            const auto running = test::saveScreenshot(*window, "repository_setup_clone_prompt");
            EXPECT_TRUE(test::showsContent(QImage(qpath(running))));
        }
        QTest::keyClicks(
            prompt->answerField(),
            QString::fromLatin1(kind == AskPassPromptKind::username ? cloneUser : clonePassword));
        QTest::keyClick(prompt->answerField(), Qt::Key_Return);
    }
    ASSERT_TRUE(test::waitFor([&] {
        return setupSheetOf(*window) == nullptr && store.repositoryInfo() &&
               cloneStoreSettled(store);
    }));
    const fs::path copy = parent.path() / "copy";
    EXPECT_EQ(QString::fromStdString(store.repositoryInfo()->rootPath), qpath(fs::canonical(copy)));
    std::string secretURL = url;
    secretURL.insert(std::string("http://").size(),
                     std::string(cloneUser) + ":" + clonePassword + "@");
    const fs::path plain = parent.path() / "plain";
    test::git(parent.path(), {"clone", "--quiet", secretURL, plain.string()});
    for (const std::vector<std::string>& question : std::vector<std::vector<std::string>>{
             {"symbolic-ref", "HEAD"},
             {"for-each-ref", "--format=%(refname) %(objectname)"},
             {"status", "--porcelain"}}) {
        SCOPED_TRACE(question.front());
        EXPECT_EQ(test::git(copy, question), test::git(plain, question));
    }
    // Given two names, rev-parse prints two hashes, one per line. This shows that the branch that
    // is not the default came across as well, as a remote-tracking branch, with the same commit.
    EXPECT_EQ(test::git(copy, {"rev-parse", "HEAD", "origin/feature"}),
              test::git(root.path() / "repo.git", {"rev-parse", "main", "feature"}));

    // A URL that carries the password: the clone needs no prompt, and neither the sheet's
    // transcript nor the log shows the password. The tab shows a repository now, so the sheet
    // comes in a new one.
    store.presentCloneRepository(true);
    ASSERT_TRUE(test::waitFor([&] { return setupSheetOf(*window) != nullptr; }));
    // The window now answers with the new tab's store, while `store` still refers to the first
    // tab's. From here on the test must use `next`, and the folder panel has to be replaced again
    // because it is set per store.
    RepositoryStore& next = window->store();
    ASSERT_NE(&next, &store);
    sheet = setupSheetOf(*window);
    QTest::keyClicks(sheet->sourceField(), QString::fromStdString(secretURL));
    // The same repository whose listing failed before; this time the URL carries what the server
    // asks for.
    ASSERT_TRUE(test::waitFor([&] { return sheet->branchesMenuButton()->isVisible(); }));
    EXPECT_EQ(branchMenuNames(*sheet), lsRemoteHeads(secretURL));
    // A fixed list next to the computed one, so the check can't pass with both sides empty.
    EXPECT_EQ(branchMenuNames(*sheet), (std::vector<QString>{"feature", "main"}));
    // The destination exists and holds a file: refused, and the sheet shows why.
    const fs::path taken = parent.path() / "taken";
    fs::create_directory(taken);
    std::ofstream(taken / "keep.txt") << "mine\n";
    next.cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
        return qpath(taken);
    };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    QTest::keyClick(sheet->sourceField(), Qt::Key_Return);
    // Both conditions are needed: a store that has not started the clone yet isn't mutating
    // either, so only the visible error shows that the attempt is over.
    ASSERT_TRUE(
        test::waitFor([&] { return !next.isMutating() && sheet->errorLabel()->isVisible(); }));
    EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
    EXPECT_EQ(next.statusMessage(), LocalizedText::statusCloneFailed());
    EXPECT_FALSE(fs::exists(taken / ".git"));
    std::ifstream kept(taken / "keep.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine\n");
    // Counts the folder's entries: keep.txt must be the only one, so the refused clone added
    // nothing under any other name.
    EXPECT_EQ(std::distance(fs::directory_iterator(taken), fs::directory_iterator()), 1);
    EXPECT_EQ(sheet->sourceField()->text(), QString::fromStdString(secretURL)) << "kept to correct";
    // The source field keeps the full URL for another try, password included, as the check above
    // shows. The error text and the transcript are output and must not repeat it.
    EXPECT_FALSE(sheet->errorLabel()->text().contains(QString::fromLatin1(clonePassword)));
    EXPECT_FALSE(sheet->progressView()->transcript()->toPlainText().contains(
        QString::fromLatin1(clonePassword)));

    // Only the destination changes for the second try; the source field still holds the URL from
    // the refused one.
    next.cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
        return qpath(parent.path() / "second");
    };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    QTest::keyClick(sheet->sourceField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return setupSheetOf(*window) == nullptr && next.repositoryInfo() && cloneStoreSettled(next);
    }));
    EXPECT_EQ(next.repositoryInfo()->rootPath, fs::canonical(parent.path() / "second").string());
    // The store keeps the progress record after the sheet has closed, so the finished run can
    // still be examined here.
    ASSERT_TRUE(next.cloneProgress().has_value());
    EXPECT_EQ(next.cloneProgress()->status, SyncOperationStatus::succeeded);
    EXPECT_EQ(next.cloneProgress()->command.find(clonePassword), std::string::npos)
        << next.cloneProgress()->command;
    // The host must still be in the recorded command. Without this, an empty command would pass
    // the password check above.
    EXPECT_NE(next.cloneProgress()->command.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(next.cloneProgress()->output.find(clonePassword), std::string::npos);
    // The log is read with the flag both off and on, and neither reading may contain the password.
    // Requiring entries first keeps the inner loop from passing over an empty log.
    for (const bool sensitive : {false, true}) {
        const auto log = test::await(next.gitClient().commandLog(sensitive));
        ASSERT_FALSE(log.second.empty());
        for (const bindings::GitCommandLogEntry& entry : log.second) {
            EXPECT_EQ(entry.displayCommand.find(clonePassword), std::string::npos)
                << entry.displayCommand;
            EXPECT_EQ(entry.stdout_.find(clonePassword), std::string::npos) << entry.displayCommand;
            EXPECT_EQ(entry.stderr_.find(clonePassword), std::string::npos) << entry.displayCommand;
        }
    }
    EXPECT_FALSE(next.statusMessage().contains(QString::fromLatin1(clonePassword)));
    window->closeNow();
}

// git is held before it starts, or after it wrote the whole clone: either way Cancel Operation
// (or Escape) stops it, and the folder the clone made goes with it.
TEST(RepositorySetupView, CancelStopsAHeldCloneAndLeavesNoFolder) {
    TempRepo origin;
    origin.commit_file("a.txt", "a\n", "first");
    for (const test::HeldGit::Hold hold :
         {test::HeldGit::Hold::beforeRun, test::HeldGit::Hold::afterRun}) {
        SCOPED_TRACE(hold == test::HeldGit::Hold::beforeRun ? "before git runs" : "after git ran");
        test::HeldGit git("clone", hold);
        client::GitClient::Options options;
        options.gitExecutable = git.path();
        TempDir parent("corvane-setup-cancel");
        const fs::path destination = parent.path() / "copy";
        QPointer<windows::RepositoryWindow> window = welcomeWindow(options);
        RepositorySetupView* sheet = openFromWelcome(*window, "welcome.clone");
        ASSERT_NE(sheet, nullptr);
        RepositoryStore& store = window->store();
        // The source is a plain local path here, with no scheme in front.
        QTest::keyClicks(sheet->sourceField(), qpath(origin.path()));
        store.cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
            return qpath(destination);
        };
        QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
        // Armed only now, so the hold applies to the clone about to start and not to the git runs
        // the window needed before it.
        git.arm();
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        // Waits for both sides: git has to be at the point where it is held, and the store has to
        // have published the progress that the sheet shows.
        ASSERT_TRUE(test::waitFor([&] { return git.isHolding() && store.cloneProgress(); }));
        EXPECT_TRUE(store.isRepositorySetupRunning());
        // True in both rounds, even when git has not run yet. Cancelling therefore has to remove
        // the folder whether or not git wrote anything into it.
        EXPECT_TRUE(fs::exists(destination));
        EXPECT_FALSE(sheet->confirmButton()->isVisible());
        EXPECT_FALSE(sheet->cancelButton()->isVisible());
        ASSERT_TRUE(sheet->cancelOperationButton()->isVisible());
        EXPECT_FALSE(sheet->sourceField()->isEnabled());
        ASSERT_TRUE(sheet->progressView()->isVisible());
        EXPECT_EQ(sheet->progressView()->statusLine()->label()->text(),
                  LocalizedText::statusCloningRepository());
        if (hold == test::HeldGit::Hold::beforeRun) {
            const auto running = test::saveScreenshot(*window, "repository_setup_clone_running");
            EXPECT_TRUE(test::showsContent(QImage(qpath(running))));
        }

        // Escape cancels the clone rather than closing the sheet. The held git never ends by
        // itself, so the run ends only because it was stopped.
        QElapsedTimer stopping;
        stopping.start();
        pressEscape(*sheet);
        ASSERT_TRUE(test::waitFor([&] { return !store.isMutating(); }));
        // The time is only recorded in the test report; no limit is set on it here.
        RecordProperty("cancel_to_end_ms", static_cast<int>(stopping.elapsed()));
        // The held processes must be gone by the time the store stops mutating. The process count
        // below may lag a little, so it is waited for.
        EXPECT_EQ(git.runningProcesses(), 0U);
        EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
        EXPECT_FALSE(fs::exists(destination));
        // Stricter than the check above: nothing else may be left beside the destination either.
        EXPECT_TRUE(fs::is_empty(parent.path()));
        EXPECT_EQ(store.statusMessage(), LocalizedText::statusCloneCancelled());
        EXPECT_FALSE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(setupSheetOf(*window), sheet) << "the sheet stays for another try";
        EXPECT_TRUE(sheet->sourceField()->isEnabled());
        EXPECT_EQ(sheet->sourceField()->text(), qpath(origin.path()));
        EXPECT_EQ(sheet->progressView()->statusLine()->label()->text(),
                  LocalizedText::syncCancelled());
        // Now Escape closes it.
        pressEscape(*sheet);
        EXPECT_FALSE(store.repositorySetupRequest().has_value());
        // Released only after the checks, so it can't be the release that ended the clone.
        git.release();
        window->closeNow();
    }
}

// An ssh that runs the remote command on this machine and writes down each command line it was
// given. What the remote sends back trickles out a kilobyte at a time and, past the first
// `stallAfter` bytes, stops until the process is killed: a clone through it never ends by
// itself, while a branch listing is much shorter than that.
struct ThrottledSsh {
    // The script sends first and compares afterwards. With full chunks of 1024 bytes, 64 of them
    // make exactly 65536, which is not yet over the limit, so it stops after the 65th, at 66560
    // bytes.
    static constexpr int stallAfter = 64 * 1024;
    TempDir tools{"corvane-throttled-ssh"};
    // Holds nothing but the ssh script and goes first on PATH, so git picks up that ssh. The git
    // script sits one level up, outside PATH, so a git started by git is still the real one.
    fs::path bin = tools.path() / "bin";
    fs::path git = tools.path() / "git";
    // Passed to the perl process as an extra argument it does not use. That makes the stalled
    // transfer recognizable in the process list, for the final check and for the cleanup.
    std::string marker = test::unique_marker("throttled-ssh");

    ThrottledSsh() {
        fs::create_directory(bin);
        const std::string realGit =
            QStandardPaths::findExecutable(QStringLiteral("git")).toStdString();
        std::ofstream(git) << "#!/bin/sh\nPATH='" << bin.string() << "':\"$PATH\"\nexport PATH\n"
                           << "exec '" << realGit << "' \"$@\"\n";
        // Writes its arguments as one line to "runs". The empty loop leaves the last argument in
        // `last`, which is the command meant for the remote side, and sh runs it here with ssh's
        // own input. Its output passes through perl, which creates the "stalled" file and sleeps
        // once the limit is passed; the file tells the test that the transfer hangs.
        std::ofstream(bin / "ssh")
            << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (tools.path() / "runs").string()
            << "'\nfor last; do :; done\nsh -c \"$last\" | perl -e '"
            << "binmode STDIN; binmode STDOUT; my $sent = 0;"
            << " while (sysread(STDIN, my $chunk, 1024)) {"
            << " syswrite(STDOUT, $chunk); $sent += length $chunk;"
            << " if ($sent > " << stallAfter << ") { open(my $f, \">\", $ARGV[0]); close $f;"
            << " sleep 3600; }"
            << " select(undef, undef, undef, 0.01); }' '" << (tools.path() / "stalled").string()
            << "' '" << marker << "'\n";
        fs::permissions(git, fs::perms::owner_all);
        fs::permissions(bin / "ssh", fs::perms::owner_all);
    }
    // One entry per ssh call, oldest first; empty when ssh has not been called yet.
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::ifstream file(tools.path() / "runs");
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    bool stalled() const { return fs::exists(tools.path() / "stalled"); }
};

// The branch listing goes through ssh with BatchMode on, so ssh itself can never ask; the clone
// does not, since its questions reach the user. A clone cancelled while git is receiving leaves
// neither the folder nor any process behind.
TEST(RepositorySetupView, ListsOverSshInBatchModeAndCancelsAThrottledCloneWithoutATrace) {
    TempRepo seed;
    // A fixed seed gives the same text on each run. A random hex digit carries 4 bits, so the
    // 614400 characters can't be packed below about 300 KB. That is far more than the 64 KB after
    // which ssh stalls, so the clone can't finish before it is cancelled. Text that compresses
    // well could slip under the limit.
    std::mt19937 random(60);
    std::string noise;
    for (int index = 0; index < 600 * 1024; ++index) {
        noise.push_back("0123456789abcdef"[random() % 16]);
    }
    seed.commit_file("noise.txt", noise, "noise");
    seed.git({"branch", "side"});
    TempDir origins("corvane-setup-ssh-origin");
    const fs::path bare = origins.path() / "origin.git";
    test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare.string()});

    ThrottledSsh ssh;
    // Declared after `ssh` and so destroyed before it. It also covers a failed ASSERT, which
    // leaves the test early while the stalled process would go on sleeping.
    test::KillMarkedOnExit cleanup(ssh.marker);
    client::GitClient::Options options;
    options.gitExecutable = ssh.git.string();
    QPointer<windows::RepositoryWindow> window = welcomeWindow(options);
    RepositorySetupView* sheet = openFromWelcome(*window, "welcome.clone");
    ASSERT_NE(sheet, nullptr);
    RepositoryStore& store = window->store();

    // The user and host only give the URL its form. The ssh script ignores them and runs its last
    // argument on this machine, so no ssh server is needed.
    const QString url = QStringLiteral("ssh://git@127.0.0.1") + qpath(bare);
    QTest::keyClicks(sheet->sourceField(), url);
    ASSERT_TRUE(test::waitFor([&] { return sheet->branchesMenuButton()->isVisible(); }));
    EXPECT_EQ(branchMenuNames(*sheet), lsRemoteHeads("file://" + bare.string()));
    ASSERT_EQ(ssh.runs().size(), 1U) << "typed fast, the URL is listed once";
    EXPECT_NE(ssh.runs().front().find("-o BatchMode=yes"), std::string::npos) << ssh.runs().front();

    TempDir parent("corvane-setup-ssh-clone");
    const fs::path destination = parent.path() / "copy";
    store.cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
        return qpath(destination);
    };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return ssh.stalled() && store.cloneProgress(); }));
    // The second run is the clone's. Its command line must not carry the option that the listing's
    // had.
    ASSERT_EQ(ssh.runs().size(), 2U);
    EXPECT_EQ(ssh.runs().back().find("BatchMode"), std::string::npos) << ssh.runs().back();
    EXPECT_TRUE(fs::exists(destination));
    EXPECT_TRUE(store.isRepositorySetupRunning());
    // git says how far it got: the bar and the transcript show it.
    ASSERT_TRUE(test::waitFor([&] {
        // Polled, because git's progress output can reach the store and the transcript later than
        // the "stalled" file appears.
        return store.cloneProgress()->percent.has_value() &&
               sheet->progressView()->transcript()->toPlainText().contains(u'%');
    }));
    const auto receiving = test::saveScreenshot(*window, "repository_setup_clone_receiving");
    EXPECT_TRUE(test::showsContent(QImage(qpath(receiving))));

    QTest::mouseClick(sheet->cancelOperationButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !store.isMutating(); }));
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusCloneCancelled());
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::is_empty(parent.path()));
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    // The stalled perl is a descendant of git and not a git process itself, so the count above
    // says nothing about it. It is looked up by its marker instead.
    EXPECT_TRUE(test::waitFor([&] { return test::processes_with_argument(ssh.marker).empty(); }))
        << "the stalled transfer went with the clone";
    EXPECT_EQ(setupSheetOf(*window), sheet);
    window->closeNow();
}

// A URL that is really an option of git's is neither listed nor run as one: the command it
// names never runs, and the failed clone leaves nothing behind.
TEST(RepositorySetupView, AnOptionTypedAsTheURLNeverRuns) {
    TempDir parent("corvane-setup-option");
    const fs::path marker = parent.path() / "marker";
    CountingGit counting;
    client::GitClient::Options options;
    options.gitExecutable = counting.script.string();
    QPointer<windows::RepositoryWindow> window = welcomeWindow(options);
    RepositorySetupView* sheet = openFromWelcome(*window, "welcome.clone");
    ASSERT_NE(sheet, nullptr);
    RepositoryStore& store = window->store();
    // Each text names a command that would create the marker file. The first two look like a git
    // option, one with a real space and one with the space percent-encoded. The third uses git's
    // ext transport, which runs a command as its connection and where "% " stands for a space
    // inside an argument.
    for (const QString& url : {QStringLiteral("--upload-pack=touch ") + qpath(marker),
                               QStringLiteral("--upload-pack=touch%20") + qpath(marker),
                               QStringLiteral("ext::sh -c touch% ") + qpath(marker)}) {
        SCOPED_TRACE(url.toStdString());
        retype(*sheet->sourceField(), url);
        store.cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
            return qpath(parent.path() / "copy");
        };
        QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
        // The sheet accepts the text as it stands; the refusal comes only when the clone is tried.
        ASSERT_TRUE(sheet->confirmButton()->isEnabled());
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(
            test::waitFor([&] { return !store.isMutating() && sheet->errorLabel()->isVisible(); }));
        EXPECT_EQ(store.statusMessage(), LocalizedText::statusCloneFailed());
        EXPECT_FALSE(fs::exists(marker));
        // Covers the marker and the destination folder alike, since both would lie in here.
        EXPECT_TRUE(fs::is_empty(parent.path()));
    }
    EXPECT_EQ(counting.listings(), 0U) << "no branch listing for a source that names no host";
    window->closeNow();
}

// First tries destinations that must be refused and checks after each one that nothing on disk has
// changed. Then it creates a repository in the home folder from the same sheet and compares it
// with one made by plain git init.
TEST(RepositorySetupView, InitializeMakesGitsRepositoryAndRefusesBadDestinations) {
    TempDir parent("corvane-setup-init");
    // This file is the only entry in the folder, which is why the checks below expect a count of
    // 1.
    const fs::path file = parent.path() / "a-file";
    std::ofstream(file) << "keep\n";
    QPointer<windows::RepositoryWindow> window = welcomeWindow();
    RepositorySetupView* sheet = openFromWelcome(*window, "welcome.initialize");
    ASSERT_NE(sheet, nullptr);
    RepositoryStore& store = window->store();
    EXPECT_EQ(sheet->titleLabel()->text(), LocalizedText::repositoryInitialize());
    EXPECT_EQ(QApplication::focusWidget(), sheet->directoryField());
    EXPECT_EQ(sheet->initialBranchField()->text(), QStringLiteral("main"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // In this mode the button is not merely hidden, the accessor returns null, so code shared by
    // both modes has to check the pointer.
    EXPECT_EQ(sheet->cancelOperationButton(), nullptr);
    const auto idle = test::saveScreenshot(*window, "repository_setup_initialize");
    EXPECT_TRUE(test::showsContent(QImage(qpath(idle))));

    struct Bad {
        const char* name;
        QString path;
    };
    // Each of these could go wrong quietly: a relative path would land in the working folder,
    // "~root" could be taken for a plain folder name, a missing parent could be created on the
    // way, and a trailing space could be trimmed to give a different folder, "new".
    const std::vector<Bad> cases = {
        {"relative", QStringLiteral("projects/new")},
        {"home of someone else", QStringLiteral("~root/new")},
        {"a file", qpath(file)},
        {"no such parent", qpath(parent.path() / "missing" / "new")},
        {"trailing space", qpath(parent.path() / "new ")},
    };
    const std::string home = QDir::homePath().toStdString();
    // Reads the folder anew on each call. Comparing the names before and after shows whether a
    // path starting with "~" created something in the home folder by mistake.
    const auto homeEntries = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(home)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::set<std::string> homeBefore = homeEntries();
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        retype(*sheet->directoryField(), bad.path);
        EXPECT_EQ(store.initializeRepositoryPath(), bad.path);
        // Any of these texts enables the button; the path is judged only when the run is tried.
        ASSERT_TRUE(sheet->confirmButton()->isEnabled());
        QTest::keyClick(sheet->directoryField(), Qt::Key_Return);
        ASSERT_TRUE(
            test::waitFor([&] { return !store.isMutating() && sheet->errorLabel()->isVisible(); }));
        EXPECT_FALSE(sheet->errorLabel()->text().isEmpty());
        EXPECT_EQ(store.statusMessage(), LocalizedText::statusInitializeRepositoryFailed());
        EXPECT_EQ(setupSheetOf(*window), sheet);
        EXPECT_EQ(sheet->directoryField()->text(), bad.path) << "kept to correct";
        EXPECT_FALSE(store.repositoryInfo().has_value());
        EXPECT_EQ(std::distance(fs::directory_iterator(parent.path()), fs::directory_iterator()),
                  1);
        // Compares git's hash of the file with the hash of the text it was created with, so the
        // file must be unchanged in content and not just still there.
        EXPECT_EQ(test::git(parent.path(), {"hash-object", file.string()}),
                  test::git(parent.path(), {"hash-object", "--stdin"}, "keep\n"));
        EXPECT_FALSE(fs::exists(fs::current_path() / "projects"));
        EXPECT_EQ(homeEntries(), homeBefore);
    }
    const auto failed = test::saveScreenshot(*window, "repository_setup_initialize_refused");
    EXPECT_TRUE(test::showsContent(QImage(qpath(failed))));

    // "~/" names the home folder; "trunk" is the branch HEAD names, as git init makes it.
    const std::string name = "corvane-initialized-" + std::to_string(::getpid());
    retype(*sheet->directoryField(), QStringLiteral("~/") + QString::fromStdString(name));
    retype(*sheet->initialBranchField(), QStringLiteral("trunk"));
    QTest::keyClick(sheet->initialBranchField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return setupSheetOf(*window) == nullptr && store.repositoryInfo() &&
               cloneStoreSettled(store);
    }));
    const fs::path made = fs::path(home) / name;
    EXPECT_EQ(QString::fromStdString(store.repositoryInfo()->rootPath), qpath(fs::canonical(made)));
    const fs::path plain = parent.path() / "plain";
    test::git(parent.path(), {"init", "--quiet", "--initial-branch", "trunk", plain.string()});
    // Neither repository has a commit, so HEAD is asked for as a symbolic name and not as a hash,
    // and the ref list is empty on both sides.
    for (const std::vector<std::string>& question :
         std::vector<std::vector<std::string>>{{"symbolic-ref", "HEAD"},
                                               {"rev-parse", "--is-bare-repository"},
                                               {"config", "core.bare"},
                                               {"for-each-ref"},
                                               {"status", "--porcelain"}}) {
        SCOPED_TRACE(question.front());
        EXPECT_EQ(test::git(made, question), test::git(plain, question));
    }
    EXPECT_EQ(test::git(made, {"symbolic-ref", "HEAD"}), "refs/heads/trunk\n");
    window->closeNow();
    // This folder lies outside the temporary ones, so it has to be removed by hand, after the
    // window that has it open is closed.
    fs::remove_all(made);
}

// The palette reaches the same sheet: "clone" and Return.
TEST(RepositorySetupView, ThePaletteOpensTheCloneSheetInATabOfItsOwn) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, qpath(repo.path()));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return cloneStoreSettled(window->store()); }));
    // Taken before the palette opens, because window->store() gives a different store once the
    // clone sheet has its own tab.
    RepositoryStore& shown = window->store();
    shown.presentCommandPalette();
    CommandPaletteView* palette = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        palette = qobject_cast<CommandPaletteView*>(window->content().sheets()->sheet());
        return palette != nullptr && palette->isVisible();
    }));
    QTest::keyClicks(palette->searchField(), QStringLiteral("clone"));
    // An ASSERT, because Return runs whichever command is selected; with the wrong one selected
    // the rest of the test would make no sense.
    ASSERT_EQ(shown.selectedCommandPaletteID(), std::optional(QStringLiteral("repository.clone")));
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor(
        [&] { return setupSheetOf(*window) != nullptr && setupSheetOf(*window)->isVisible(); }));
    // The request belongs to the new tab's store alone. The first tab has none and still shows its
    // own repository.
    EXPECT_NE(&window->store(), &shown);
    EXPECT_EQ(window->store().repositorySetupRequest()->mode, RepositorySetupMode::clone);
    EXPECT_FALSE(shown.repositorySetupRequest().has_value());
    EXPECT_EQ(QString::fromStdString(shown.repositoryInfo()->rootPath),
              qpath(fs::canonical(repo.path())));
    window->closeNow();
}

}  // namespace
}  // namespace corvane::views
