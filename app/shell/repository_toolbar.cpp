/*
 * Lays out a fixed-height row of labelled buttons in three groups and turns clicks into signals;
 * apart from the feedback menu, it carries out no command itself. The constructor creates the
 * buttons through addButton(), which files each one under its Control value, then connects them by
 * looking them up with button(). setState() stores the latest state and derives from it which
 * buttons are enabled. The branch and tag buttons read that stored state again when clicked, to
 * send a start point along.
 */
#include "shell/repository_toolbar.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "platform/icons.h"
#include "text/localized_text.h"

#ifndef CORVANE_FEEDBACK_ADDRESS
// A build may define this beforehand. It has to be a plain string literal, because QStringLiteral
// works on literals and not on variables.
#define CORVANE_FEEDBACK_ADDRESS "feedback@corvane.app"
#endif

namespace corvane::shell {

using bindings::SyncOperationKind;
using text::LocalizedText;

// The selected commit counts only while the history is showing. With a commit selected but another
// section in view the result is empty, so a selection the user can't see isn't sent along.
std::optional<QString> toolbarStartPoint(const RepositoryToolbarState& state) {
    return state.showsHistory ? state.selectedCommitOID : std::nullopt;
}

QString feedbackAddress() {
    return QStringLiteral(CORVANE_FEEDBACK_ADDRESS);
}

QUrl feedbackMailLink() {
    // Built once, on the first call. The address is inserted as it stands, without
    // percent-encoding, while the subject is written already encoded.
    static const QUrl link(QStringLiteral("mailto:") + feedbackAddress() +
                           QStringLiteral("?subject=Corvane%20Feedback"));
    return link;
}

RepositoryToolbar::RepositoryToolbar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(58);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    // One slot per control, sized from the last one: settings must keep the highest value in
    // Control, since addButton() writes by index without a bounds check. The slots must exist
    // before the first addButton() call.
    m_buttons.resize(static_cast<std::size_t>(Control::settings) + 1);

    // Each group needs its row layout from the start, because addButton() adds to group->layout().
    auto group = [&] {
        auto* widget = new QWidget(this);
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        return widget;
    };
    QWidget* first = group();
    addButton(Control::commit, LocalizedText::actionCommit(), "plus.circle",
              LocalizedText::actionCommit(), first);
    addButton(Control::pull, LocalizedText::actionPull(), "arrow.down.to.line",
              LocalizedText::actionPull(), first);
    addButton(Control::push, LocalizedText::actionPush(), "arrow.up.to.line",
              LocalizedText::actionPush(), first);
    addButton(Control::fetch, LocalizedText::actionFetch(), "arrow.down.circle",
              LocalizedText::actionFetch(), first);
    QWidget* second = group();
    addButton(Control::branch, LocalizedText::toolbarBranch(), "arrow.triangle.branch",
              LocalizedText::branchCreate(), second);
    addButton(Control::stash, LocalizedText::stashItem(), "archivebox",
              LocalizedText::stashCreate(), second);
    addButton(Control::tag, LocalizedText::tagItem(), "tag", LocalizedText::tagCreate(), second);
    QWidget* third = group();
    addButton(Control::refresh, LocalizedText::actionRefresh(), "arrow.clockwise",
              LocalizedText::actionRefresh(), third);
    addButton(Control::findFile, LocalizedText::fileFinderToolbar(), "doc.text.magnifyingglass",
              LocalizedText::fileFinderTitle(), third)
        ->setObjectName(QStringLiteral("repository.findFile"));
    addButton(Control::fileManager, LocalizedText::toolbarFinder(), "folder",
              LocalizedText::actionOpenInFinder(), third);
    addButton(Control::terminal, LocalizedText::toolbarTerminal(), "terminal",
              LocalizedText::actionOpenInTerminal(), third);
    addButton(Control::log, LocalizedText::toolbarLog(), "doc.text",
              LocalizedText::commandLogTitle(), third);
    // This button works through its menu alone, so it has no clicked connection below, and
    // setState() leaves it enabled without a repository.
    QToolButton* feedback = addButton(Control::feedback, LocalizedText::actionFeedback(),
                                      "envelope", LocalizedText::actionFeedback(), third);
    feedback->setObjectName(QStringLiteral("toolbar.feedback"));
    auto* menu = new QMenu(feedback);
    menu->addAction(platform::symbolIcon(QStringLiteral("envelope")),
                    LocalizedText::forAction(LocalizedText::feedbackSendEmail()), this,
                    [] { QDesktopServices::openUrl(feedbackMailLink()); });
    menu->addAction(platform::symbolIcon(QStringLiteral("doc.on.doc")),
                    LocalizedText::forAction(LocalizedText::feedbackCopyEmailAddress()), this,
                    [] { QApplication::clipboard()->setText(feedbackAddress()); });
    feedback->setMenu(menu);
    feedback->setPopupMode(QToolButton::InstantPopup);
    // The menu opens from the whole label; no indicator is drawn.
    feedback->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    addButton(Control::settings, LocalizedText::actionSettings(), "gearshape",
              LocalizedText::actionSettings(), third);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedHeight(36);
    layout->addWidget(first);
    layout->addWidget(divider);
    layout->addWidget(second);
    // Keeps at least 12 pixels between the second and third groups once a narrow window has used
    // up the stretch, which otherwise pushes the third group to the right edge.
    layout->addSpacing(12);
    layout->addStretch(1);
    layout->addWidget(third);

    connect(button(Control::commit), &QToolButton::clicked, this,
            &RepositoryToolbar::commitRequested);
    const std::pair<Control, SyncOperationKind> syncs[] = {
        {Control::pull, SyncOperationKind::pull},
        {Control::push, SyncOperationKind::push},
        {Control::fetch, SyncOperationKind::fetch}};
    for (const auto& [control, kind] : syncs) {
        // The init capture copies the kind into the lambda; the array it comes from is gone when
        // the constructor returns.
        connect(button(control), &QToolButton::clicked, this,
                [this, kind = kind] { emit syncRequested(kind); });
    }
    // m_state is read at the click, not here, so the signal carries the selection last given to
    // setState().
    connect(button(Control::branch), &QToolButton::clicked, this,
            [this] { emit createBranchRequested(toolbarStartPoint(m_state)); });
    connect(button(Control::stash), &QToolButton::clicked, this,
            &RepositoryToolbar::stashRequested);
    connect(button(Control::tag), &QToolButton::clicked, this,
            [this] { emit createTagRequested(toolbarStartPoint(m_state)); });
    connect(button(Control::refresh), &QToolButton::clicked, this,
            &RepositoryToolbar::refreshRequested);
    connect(button(Control::findFile), &QToolButton::clicked, this,
            &RepositoryToolbar::findFileRequested);
    connect(button(Control::fileManager), &QToolButton::clicked, this,
            &RepositoryToolbar::openInFileManagerRequested);
    connect(button(Control::terminal), &QToolButton::clicked, this,
            &RepositoryToolbar::openInTerminalRequested);
    connect(button(Control::log), &QToolButton::clicked, this,
            &RepositoryToolbar::commandLogRequested);
    connect(button(Control::settings), &QToolButton::clicked, this,
            &RepositoryToolbar::settingsRequested);
    // Must follow the creation of every button, since setState() looks them up and uses them
    // unchecked.
    setState({});
}

QToolButton* RepositoryToolbar::addButton(Control control, const QString& title,
                                          const QString& symbol, const QString& help,
                                          QWidget* group) {
    auto* button = new QToolButton(group);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setIcon(platform::symbolIcon(symbol));
    button->setIconSize(QSize(19, 19));
    // A long translated title first shrinks, to three quarters of its size at most, and only
    // then is cut to the 60-point label.
    constexpr int labelWidth = 58;
    QFont font = button->font();
    // The 10-pixel size is turned into points because pixel sizes are whole numbers, and steps
    // such as 7.5 would be lost.
    font.setPixelSize(10);
    const qreal fullSize = QFontInfo(font).pointSizeF();
    // A title about 70 pixels wide at full size measures roughly 63 at 0.9 and 56 at 0.8, where it
    // fits and the loop stops. One of 90 is still near 68 at 0.75; the loop then ends with that
    // smallest font, and the title is cut below.
    for (const qreal scale : {1.0, 0.9, 0.8, 0.75}) {
        font.setPointSizeF(fullSize * scale);
        if (QFontMetrics(font).horizontalAdvance(title) <= labelWidth) {
            break;
        }
    }
    button->setFont(font);
    button->setText(
        LocalizedText::forAction(QFontMetrics(font).elidedText(title, Qt::ElideRight, labelWidth)));
    button->setFixedSize(60, 42);
    button->setToolTip(help);
    // The help text serves as the accessible name because the visible label may be shortened.
    button->setAccessibleName(help);
    group->layout()->addWidget(button);
    m_buttons[static_cast<std::size_t>(control)] = button;
    return button;
}

QToolButton* RepositoryToolbar::button(Control control) const {
    return m_buttons.at(static_cast<std::size_t>(control));
}

void RepositoryToolbar::setState(const RepositoryToolbarState& state) {
    m_state = state;
    const bool open = state.hasRepository;
    // While a repository is being changed, the sync, branch, stash, tag and refresh buttons are
    // off, but commit, file manager, terminal and log stay usable.
    const bool writable = open && !state.isMutating;
    button(Control::commit)->setEnabled(open);
    for (Control control : {Control::pull, Control::push, Control::fetch, Control::branch,
                            Control::stash, Control::tag}) {
        button(control)->setEnabled(writable);
    }
    // Refresh is also off during a running refresh, which leaves the other buttons as they are.
    button(Control::refresh)->setEnabled(writable && !state.isRefreshing);
    button(Control::findFile)->setEnabled(open && !state.isOpening);
    for (Control control : {Control::fileManager, Control::terminal, Control::log}) {
        button(control)->setEnabled(open);
    }
}

}  // namespace corvane::shell
