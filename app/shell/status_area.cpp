/*
 * Draws a tab's status bar from a single state value. The constructor builds the widgets once and
 * ends by applying an empty state; after that setState alone changes what they show. The message
 * and the dot or spinner apply to every state, while the group at the right end needs a status
 * snapshot and is hidden without one. Clicks are passed on through the callbacks in Actions.
 */
#include "shell/status_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/plain_label.h"

namespace corvane::shell {

using text::LocalizedText;

namespace {

QColor colorOf(StatusColor color) {
    switch (color) {
        case StatusColor::red:
            return QColor(0xff, 0x3b, 0x30);
        case StatusColor::yellow:
            return QColor(0xff, 0xcc, 0x00);
        case StatusColor::orange:
            return QColor(0xff, 0x95, 0x00);
        case StatusColor::green:
            return QColor(0x34, 0xc7, 0x59);
    }
    // Reached only by a value outside the enumerators; the result is then an invalid colour.
    return {};
}

// Scales the given font, so 10 pt becomes 8.5 pt.
QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QLabel* captionLabel(QWidget* parent) {
    QLabel* label = views::plainLabel(QString(), parent);
    // The bar has a fixed height of one line, so a wrapped text would be cut off.
    label->setWordWrap(false);
    label->setFont(captionFont(label->font()));
    return label;
}

}  // namespace

// The order matters: a snapshot with a degraded monitor and changed files gives yellow, not
// orange. With neither an error nor a snapshot the result is green.
StatusColor statusColor(const StatusAreaState& state) {
    if (state.hasPresentedError) {
        return StatusColor::red;
    }
    if (state.snapshot && state.snapshot->isFsmonitorDegraded) {
        return StatusColor::yellow;
    }
    if (state.snapshot && !state.snapshot->files.empty()) {
        return StatusColor::orange;
    }
    return StatusColor::green;
}

// Assigning the colour does not repaint the widget, so whoever sets it must call update()
// afterwards, as setState does.
class StatusArea::Dot : public QWidget {
  public:
    using QWidget::QWidget;
    QColor color;

    QSize sizeHint() const override { return {7, 7}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without this the painter's default pen would draw a dark outline round the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(rect());
    }
};

StatusArea::StatusArea(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(8);
    setFixedHeight(27);

    m_dot = new Dot(this);
    m_dot->setFixedSize(7, 7);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 8);
    m_message = captionLabel(this);
    layout->addWidget(m_dot);
    layout->addWidget(m_spinner);
    layout->addWidget(m_message);
    // Takes the free width, which pushes the snapshot group to the right end.
    layout->addStretch(1);

    m_snapshotGroup = new QWidget(this);
    auto* group = new QHBoxLayout(m_snapshotGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    m_fsmonitorWarning = new QToolButton(m_snapshotGroup);
    m_fsmonitorWarning->setAutoRaise(true);
    m_fsmonitorWarning->setIcon(
        platform::symbolIcon(QStringLiteral("exclamationmark.triangle.fill")));
    m_fsmonitorWarning->setToolTip(LocalizedText::statusFsmonitorDegraded());
    m_fsmonitorWarning->setAccessibleName(LocalizedText::statusFsmonitorDegraded());
    connect(m_fsmonitorWarning, &QToolButton::clicked, this, [this] {
        // The button only passes the request on; an unset callback is skipped, as calling it would
        // throw.
        if (m_actions.confirmFsmonitorRestart) {
            m_actions.confirmFsmonitorRestart();
        }
    });
    m_branchIcon = new QLabel(m_snapshotGroup);
    m_branchIcon->setPixmap(
        platform::symbolIcon(QStringLiteral("arrow.triangle.branch")).pixmap(12, 12));
    m_branch = captionLabel(m_snapshotGroup);
    m_aheadBehind = captionLabel(m_snapshotGroup);
    m_aheadBehind->setForegroundRole(QPalette::PlaceholderText);
    m_commandLog = new QToolButton(m_snapshotGroup);
    m_commandLog->setAutoRaise(true);
    m_commandLog->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_commandLog->setIcon(platform::symbolIcon(QStringLiteral("terminal")));
    m_commandLog->setText(LocalizedText::forAction(LocalizedText::commandLogTitle()));
    m_commandLog->setFont(captionFont(m_commandLog->font()));
    connect(m_commandLog, &QToolButton::clicked, this, [this] {
        if (m_actions.showCommandLog) {
            m_actions.showCommandLog();
        }
    });
    group->addWidget(m_fsmonitorWarning);
    group->addWidget(m_branchIcon);
    group->addWidget(m_branch);
    group->addWidget(m_aheadBehind);
    group->addWidget(m_commandLog);
    // A tab whose store cannot show its log yet offers no button that does nothing.
    m_commandLog->setVisible(static_cast<bool>(m_actions.showCommandLog));
    layout->addWidget(m_snapshotGroup);
    // Gives the bar a defined start: a green dot, no spinner, an empty message and a hidden group.
    // It must come last because setState uses the widgets made above.
    setState({});
}

void StatusArea::setState(const StatusAreaState& state) {
    // The dot and the spinner exclude each other. Activity whose progress the chip already shows
    // keeps the dot.
    const bool spinner = state.diagnosticsActivity && !state.showsMutationProgressChip;
    m_spinner->setVisible(spinner);
    m_dot->setVisible(!spinner);
    m_dot->color = colorOf(statusColor(state));
    // Needed because a changed colour alone causes no paint event.
    m_dot->update();
    // Status texts carry names of the repository's files and branches.
    m_message->setText(text::visibleName(state.statusMessage));

    m_snapshotGroup->setVisible(state.snapshot.has_value());
    // The hidden group keeps its old texts. That does no harm, since the lines below set them all
    // again when a snapshot arrives.
    if (!state.snapshot) {
        return;
    }
    const bindings::StatusSnapshot& snapshot = *state.snapshot;
    // On a platform where the monitor daemon cannot be restarted, the warning only explains.
    m_fsmonitorWarning->setVisible(snapshot.isFsmonitorDegraded && !state.isSandboxed);
    // During a mutation the warning stays in view but cannot be clicked.
    m_fsmonitorWarning->setEnabled(!state.isMutating && state.fsmonitorRestartSupported);
    m_branch->setText(text::visibleName(QString::fromStdString(snapshot.branchName)));
    // A branch without an upstream has no distance to show, so the label is hidden whatever the
    // counts are.
    m_aheadBehind->setVisible(snapshot.upstream.has_value());
    m_aheadBehind->setText(
        LocalizedText::statusCompactAheadBehind(snapshot.ahead, snapshot.behind));
}

// Asks for the spinner's own flag, so the answer is right even before the window is shown, when
// isVisible() would still be false.
bool StatusArea::showsSpinner() const {
    return !m_spinner->isHidden();
}

// Kept up to date while the spinner replaces the dot, since setState sets the colour in either
// case.
QColor StatusArea::dotColor() const {
    return m_dot->color;
}

}  // namespace corvane::shell
