/*
 * Builds the help page and keeps at most one Help window for the application. The page's texts are
 * all read when it is built, so an open window keeps the channel it was made with even if a later
 * call names another. Closing the window deletes it, which empties the shared pointer, and the
 * next call then builds a new one. While open, it follows the window it was last shown over
 * through an event filter.
 */
#include "shell/help_view.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/application_version.h"
#include "text/localized_text.h"
#include "views/kit/plain_label.h"
#include "views/kit/window_placement.h"

namespace corvane::shell {

using text::LocalizedText;

namespace {

// The pointer becomes null by itself when the window is deleted, so no one has to reset it.
QPointer<HelpWindow>& instance() {
    static QPointer<HelpWindow> window;
    return window;
}

}  // namespace

HelpView::HelpView(text::DistributionChannel channel, QWidget* parent) : QScrollArea(parent) {
    setMinimumSize(480, 420);
    // The page follows the width of the scroll area instead of keeping its own preferred size.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Made without a parent: setWidget at the end hands it to the scroll area, which then owns it
    // and every label on it.
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    QLabel* intro = views::plainLabel(LocalizedText::helpIntro(channel), page);
    intro->setForegroundRole(QPalette::PlaceholderText);
    intro->setObjectName(QStringLiteral("help.intro"));
    layout->addWidget(intro);

    // The order here is the order on the page.
    const std::pair<QString, QString> sections[] = {
        {LocalizedText::helpOpenTitle(), LocalizedText::helpOpenBody(channel)},
        {LocalizedText::helpDailyTitle(), LocalizedText::helpDailyBody()},
        {LocalizedText::libraryQuickSwitch(), LocalizedText::libraryHelp()},
        {LocalizedText::worktreeTitle() + QStringLiteral(" / ") + LocalizedText::reflogTitle(),
         LocalizedText::helpParallelRecovery()},
        {LocalizedText::helpSandboxTitle(channel), LocalizedText::helpSandboxBody(channel)},
        {LocalizedText::helpUpdatesTitle(), LocalizedText::helpUpdatesBody(channel)},
    };
    for (const auto& [titleText, bodyText] : sections) {
        auto* section = new QVBoxLayout();
        section->setSpacing(6);
        QLabel* title = views::plainLabel(titleText, page);
        // Every section's title has this same name, and every body shares another, so a search by
        // name for one child finds just one of them.
        title->setObjectName(QStringLiteral("help.title"));
        // Starts from the label's own font and changes only the weight, so the family and size
        // stay those of the label.
        QFont headline = title->font();
        headline.setBold(true);
        title->setFont(headline);
        QLabel* body = views::plainLabel(bodyText, page);
        body->setObjectName(QStringLiteral("help.body"));
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        section->addWidget(title);
        section->addWidget(body);
        layout->addLayout(section);
    }
    QLabel* version =
        views::plainLabel(LocalizedText::helpVersion(platform::applicationVersion()), page);
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setObjectName(QStringLiteral("help.version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(version);
    // Takes up the spare height in a tall window, so that the sections stay together at the top.
    layout->addStretch(1);
    setWidget(page);
}

HelpWindow::HelpWindow(text::DistributionChannel channel) : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("corvane-help"));
    setWindowTitle(LocalizedText::helpMenuTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HelpView(channel, this));
    resize(560, 520);
}

// Null before the first opening and after a closed window has been deleted.
HelpWindow* HelpWindow::current() {
    return instance();
}

HelpWindow* HelpWindow::showOver(QWidget* owner, text::DistributionChannel channel) {
    QPointer<HelpWindow>& window = instance();
    if (!window) {
        window = new HelpWindow(channel);
    }
    // The former owner is let go first, or its closing would still close the window now shown over
    // another. With the same owner again, the filter is removed and put back, so there is one.
    if (window->m_owner) {
        window->m_owner->removeEventFilter(window);
    }
    // The owner may be any widget inside a window; its top-level window is the one whose hiding
    // counts. Without an owner the Help window stays until it is closed itself.
    window->m_owner = owner ? owner->window() : nullptr;
    if (window->m_owner) {
        window->m_owner->installEventFilter(window);
    }
    window->show();
    // Also runs for a window already open, which moves it over its new owner.
    views::placeOver(*window, window->m_owner);
    window->raise();
    window->activateWindow();
    return window;
}

// The Help window belongs to the window it was opened over and closes with it. A close that the
// owner refuses (git still writes) leaves it shown, so only the hiding that follows an accepted
// close counts; a minimized owner is not hidden.
bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_owner && event->type() == QEvent::Hide && m_owner->isHidden()) {
        // Qt defers the deletion that follows a close, so this object is still there for the call
        // below.
        close();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::shell
