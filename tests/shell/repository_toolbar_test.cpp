#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <set>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/repository_toolbar.h"
#include "text/localized_text.h"

namespace corvane::shell {
namespace {

using Control = RepositoryToolbar::Control;

std::set<Control> enabledControls(const RepositoryToolbar& bar) {
    std::set<Control> enabled;
    for (int index = 0; index <= static_cast<int>(Control::settings); ++index) {
        const auto control = static_cast<Control>(index);
        if (bar.button(control)->isEnabled()) {
            enabled.insert(control);
        }
    }
    return enabled;
}

TEST(RepositoryToolbar, EnablesEachControlByTheStoresState) {
    const std::set<Control> all = {Control::commit,      Control::pull,     Control::push,
                                   Control::fetch,       Control::branch,   Control::stash,
                                   Control::tag,         Control::refresh,  Control::findFile,
                                   Control::fileManager, Control::terminal, Control::log,
                                   Control::feedback,    Control::settings};
    auto without = [&](std::initializer_list<Control> removed) {
        std::set<Control> left = all;
        for (Control control : removed) {
            left.erase(control);
        }
        return left;
    };
    struct Case {
        const char* name;
        RepositoryToolbarState state;
        std::set<Control> enabled;
    };
    const std::vector<Case> cases = {
        {"no repository", {}, {Control::feedback, Control::settings}},
        {"idle repository", {true}, all},
        {"mutation running",
         {true, true},
         without({Control::refresh, Control::pull, Control::push, Control::fetch, Control::branch,
                  Control::stash, Control::tag})},
        {"refreshing", {true, false, true}, without({Control::refresh})},
        {"opening", {true, false, false, true}, without({Control::findFile})},
    };
    RepositoryToolbar bar;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        bar.setState(row.state);
        EXPECT_EQ(enabledControls(bar), row.enabled);
    }
    bar.resize(1100, 58);
    bar.show();
    const auto path = test::saveScreenshot(bar, "shell_toolbar");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string()))));
}

// Without a desktop icon theme (the offscreen platform has none) every control still draws its
// symbol, and its title fits the label.
TEST(RepositoryToolbar, EveryControlShowsItsSymbolAndATitleThatFits) {
    RepositoryToolbar bar;
    for (int index = 0; index <= static_cast<int>(Control::settings); ++index) {
        SCOPED_TRACE(index);
        const QToolButton* button = bar.button(static_cast<Control>(index));
        const QImage symbol = button->icon().pixmap(QSize(19, 19)).toImage();
        EXPECT_FALSE(symbol.isNull());
        bool drawn = false;
        for (int y = 0; y < symbol.height() && !drawn; ++y) {
            for (int x = 0; x < symbol.width() && !drawn; ++x) {
                drawn = qAlpha(symbol.pixel(x, y)) > 0;
            }
        }
        EXPECT_TRUE(drawn) << "the symbol is not blank";
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), 58);
        EXPECT_GE(button->font().pointSizeF(), 0.74 * QFontInfo([] {
                                                          QFont font;
                                                          font.setPixelSize(10);
                                                          return font;
                                                      }())
                                                          .pointSizeF())
            << "shrunk to three quarters at most";
    }
}

TEST(RepositoryToolbar, ReportsEachActionWithItsArguments) {
    RepositoryToolbar bar;
    RepositoryToolbarState state{true};
    state.selectedCommitOID = QStringLiteral("0123abcd");
    bar.setState(state);
    QSignalSpy branch(&bar, &RepositoryToolbar::createBranchRequested);
    QSignalSpy tag(&bar, &RepositoryToolbar::createTagRequested);
    QSignalSpy sync(&bar, &RepositoryToolbar::syncRequested);
    QSignalSpy commit(&bar, &RepositoryToolbar::commitRequested);
    // A branch or a tag starts at HEAD, or at the commit selected in the history.
    for (const auto& [control, spy] :
         {std::pair{Control::branch, &branch}, std::pair{Control::tag, &tag}}) {
        SCOPED_TRACE(static_cast<int>(control));
        state.showsHistory = false;
        bar.setState(state);
        spy->clear();
        bar.button(control)->click();
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(spy->front().front().value<std::optional<QString>>(), std::nullopt);
        state.showsHistory = true;
        bar.setState(state);
        spy->clear();
        bar.button(control)->click();
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(spy->front().front().value<std::optional<QString>>(),
                  std::optional(QStringLiteral("0123abcd")));
    }
    state.showsHistory = false;
    bar.setState(state);
    const std::vector<std::pair<Control, bindings::SyncOperationKind>> syncs = {
        {Control::fetch, bindings::SyncOperationKind::fetch},
        {Control::pull, bindings::SyncOperationKind::pull},
        {Control::push, bindings::SyncOperationKind::push}};
    for (const auto& [control, kind] : syncs) {
        sync.clear();
        bar.button(control)->click();
        ASSERT_EQ(sync.count(), 1);
        EXPECT_EQ(sync.front().front().value<bindings::SyncOperationKind>(), kind);
    }
    bar.button(Control::commit)->click();
    EXPECT_EQ(commit.count(), 1);

    EXPECT_EQ(feedbackMailLink().scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(feedbackMailLink().toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:") + feedbackAddress() +
                  QStringLiteral("?subject=Corvane%20Feedback"));
    QMenu* feedback = bar.button(Control::feedback)->menu();
    ASSERT_TRUE(feedback);
    ASSERT_EQ(feedback->actions().size(), 2);
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    feedback->actions().at(1)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), feedbackAddress());
}

}  // namespace
}  // namespace corvane::shell
