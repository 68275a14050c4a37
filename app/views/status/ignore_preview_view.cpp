/*
 * Builds the sheet's widgets once, in the constructor, and afterwards only updates them from the
 * store. Choices and button presses are passed to the store, whose changed signal leads back to
 * reload(), which derives texts, visibility and enabled states from ignoreConfirmation() and
 * canConfirmIgnore(). The phase of the confirmation decides which parts show: a spinner while
 * preparing, a busy bar while applying, a Close button once the rules are written. The view keeps
 * no copy of the request, so reload() may run as often as needed once the widgets exist.
 */
#include "views/status/ignore_preview_view.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/localized_text.h"
#include "views/kit/combo_box.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using bindings::IgnoreRuleKind;
using store::IgnorePreviewPhase;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// The order is that of the items added to m_rule, because positions are translated both ways:
// picking the second item gives index 1 and so extensions, and reload() turns extensions back into
// index 1. A further kind needs an entry here, an item at the same position and a hint in
// reload().
constexpr IgnoreRuleKind ruleKinds[] = {IgnoreRuleKind::exactPaths, IgnoreRuleKind::extensions,
                                        IgnoreRuleKind::containingDirectories};

// Makes a message label owned by its parent; the caller still has to put it into a layout and
// decide when it shows.
QLabel* orangeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, systemOrange());
    label->setPalette(palette);
    return label;
}

}  // namespace

IgnorePreviewView::IgnorePreviewView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    setMinimumSize(440, 340);
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(LocalizedText::ignoreTitle(), this);
    title->setTextFormat(Qt::PlainText);
    title->setAccessibleName(QStringLiteral("ignore.preview"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    m_target = new QLabel(this);
    // Plain text shows a path as it is; with Qt's automatic detection, a directory name that looks
    // like markup could be rendered as rich text.
    m_target->setTextFormat(Qt::PlainText);
    m_target->setWordWrap(true);
    m_target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_target->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_target->setForegroundRole(QPalette::PlaceholderText);
    // Limits a long wrapped path to about three lines, so that it cannot crowd out the patterns: a
    // line spacing of 17 gives 3 * 17 + 4 = 55 pixels.
    m_target->setMaximumHeight(m_target->fontMetrics().lineSpacing() * 3 + 4);
    layout->addWidget(m_target);

    auto* ruleRow = new QHBoxLayout;
    auto* ruleLabel = new QLabel(LocalizedText::ignoreRule(), this);
    m_rule = new ComboBox(this);
    m_rule->setAccessibleName(QStringLiteral("ignore.rule"));
    m_rule->addItem(LocalizedText::ignoreExact());
    m_rule->addItem(LocalizedText::ignoreExtension());
    m_rule->addItem(LocalizedText::ignoreDirectory());
    // Qt emits activated for a choice by the user and not for setCurrentIndex(), so reload() can
    // set the index without sending a new request to the store.
    connect(m_rule, &QComboBox::activated, this,
            [this](int index) { m_store.selectIgnoreRuleKind(ruleKinds[index]); });
    ruleRow->addWidget(ruleLabel);
    ruleRow->addWidget(m_rule);
    ruleRow->addStretch(1);
    layout->addLayout(ruleRow);
    m_ruleHint = new QLabel(this);
    m_ruleHint->setTextFormat(Qt::PlainText);
    m_ruleHint->setWordWrap(true);
    m_ruleHint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_ruleHint);

    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Base);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(8);
    m_patterns = new QPlainTextEdit(box);
    m_patterns->setReadOnly(true);
    m_patterns->setFrameShape(QFrame::NoFrame);
    m_patterns->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_patterns->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    boxLayout->addWidget(m_patterns, 1);
    m_preparing = new QWidget(box);
    auto* preparingLayout = new QHBoxLayout(m_preparing);
    preparingLayout->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_preparing);
    // An empty range makes Qt draw a busy indicator without a percentage, as no progress is
    // reported here.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(80);
    preparingLayout->addWidget(spinner);
    preparingLayout->addWidget(new QLabel(LocalizedText::ignorePreparing(), m_preparing));
    preparingLayout->addStretch(1);
    boxLayout->addWidget(m_preparing);
    m_error = orangeLabel(box);
    boxLayout->addWidget(m_error);
    m_stale = orangeLabel(box);
    m_stale->setText(LocalizedText::ignoreStale());
    boxLayout->addWidget(m_stale);
    // Takes up the free height while the patterns are hidden, which keeps the spinner or message
    // at the top; when they show, their stretch of 1 wins over this 0.
    boxLayout->addStretch(0);
    layout->addWidget(box, 1);

    auto* writeHint = new QLabel(LocalizedText::ignoreWriteHint(), this);
    writeHint->setTextFormat(Qt::PlainText);
    writeHint->setWordWrap(true);
    writeHint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(writeHint);

    auto* bar = new QHBoxLayout;
    m_retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), this);
    // Auto-default is off here and on the cancel button, so that focus on either does not make it
    // the default button in place of m_confirm.
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        const auto& confirmation = m_store.ignoreConfirmation();
        if (!confirmation) {
            return;
        }
        // In this phase the rules are already in the file, so only the refresh is repeated.
        if (confirmation->phase == IgnorePreviewPhase::writtenRefreshFailed) {
            m_store.retryIgnoreRefresh();
        } else {
            // Selecting the kind that is already chosen asks the store for it again, through the
            // same call the rule picker makes.
            m_store.selectIgnoreRuleKind(confirmation->kind);
        }
    });
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumWidth(60);
    m_cancel = new QPushButton(this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismissUnlessApplying(); });
    m_confirm = new QPushButton(LocalizedText::forAction(LocalizedText::ignoreConfirm()), this);
    m_confirm->setDefault(true);
    m_confirm->setAccessibleName(QStringLiteral("ignore.confirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { m_store.confirmIgnore(); });
    bar->addWidget(m_retry);
    bar->addStretch(1);
    bar->addWidget(m_busy);
    bar->addWidget(m_cancel);
    bar->addWidget(m_confirm);
    layout->addLayout(bar);

    onEscape = [this] { dismissUnlessApplying(); };
    // Return writes the rules; the focus starts on the button that writes nothing.
    initialFocus = m_cancel;
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        // reload() reads just the confirmation and canConfirmIgnore(); the properties listed
        // besides ignoreConfirmation are there for the second, so that the confirm button and the
        // stale message keep up with the store.
        switch (property) {
            case StoreProperty::ignoreConfirmation:
            case StoreProperty::isMutating:
            case StoreProperty::isOpening:
            case StoreProperty::snapshot:
            case StoreProperty::fileStatusFilter:
            case StoreProperty::hidesUntrackedFiles:
                reload();
                break;
            default:
                break;
        }
    });
    // Has to come after all widgets are created, since reload() uses them without null checks.
    reload();
}

// Shared by Escape and the cancel button. The button is also disabled while the rules are applied,
// but Escape does not pass through it, so the phase has to be checked here too.
void IgnorePreviewView::dismissUnlessApplying() {
    const auto& confirmation = m_store.ignoreConfirmation();
    if (!confirmation || confirmation->phase != IgnorePreviewPhase::applying) {
        m_store.dismissIgnoreConfirmation();
    }
}

void IgnorePreviewView::reload() {
    const auto& request = m_store.ignoreConfirmation();
    // With no request the widgets keep their last content; StatusSheets takes the sheet down when
    // the confirmation goes away.
    if (!request) {
        return;
    }
    const store::IgnoreConfirmation& confirmation = *request;
    const IgnorePreviewPhase phase = confirmation.phase;
    const bool busy = phase == IgnorePreviewPhase::applying;
    // Both phases mean that the file has been written: the rule can no longer be changed, and
    // there is nothing left to cancel, only a sheet to close.
    const bool written = phase == IgnorePreviewPhase::writtenRefreshFailed ||
                         phase == IgnorePreviewPhase::writtenWarning;
    m_target->setText(confirmation.repositoryPath + QStringLiteral("/.gitignore"));
    const auto kindIndex =
        static_cast<int>(std::find(std::begin(ruleKinds), std::end(ruleKinds), confirmation.kind) -
                         std::begin(ruleKinds));
    m_rule->setCurrentIndex(kindIndex);
    m_rule->setEnabled(!busy && !written);
    switch (confirmation.kind) {
        case IgnoreRuleKind::exactPaths:
            m_ruleHint->setText(LocalizedText::ignoreExactHint());
            break;
        case IgnoreRuleKind::extensions:
            m_ruleHint->setText(LocalizedText::ignoreExtensionHint());
            break;
        case IgnoreRuleKind::containingDirectories:
            m_ruleHint->setText(LocalizedText::ignoreDirectoryHint());
            break;
    }
    QStringList lines;
    // Without a preparation the list stays empty, which also clears the lines of an earlier one
    // from the hidden field.
    if (confirmation.prepared) {
        for (const std::string& pattern : confirmation.prepared->preview.patterns) {
            lines.push_back(QString::fromStdString(pattern));
        }
    }
    const QString text = lines.join(u'\n');
    // setPlainText() resets the scroll position and the text selection, so a reload for an
    // unrelated change must not call it with the same lines.
    if (m_patterns->toPlainText() != text) {
        m_patterns->setPlainText(text);
    }
    m_patterns->setVisible(confirmation.prepared.has_value());
    // Tied to the preparing phase as well, so that a request that failed without a preparation
    // shows its error and no endless spinner.
    m_preparing->setVisible(!confirmation.prepared && phase == IgnorePreviewPhase::preparing);
    m_error->setVisible(confirmation.error.has_value());
    m_error->setText(confirmation.error.value_or(QString()));
    const bool canConfirm = m_store.canConfirmIgnore();
    // Covers a preparation that is still in the ready phase but that the store would not accept
    // now; the confirm button is disabled by the same value.
    m_stale->setVisible(phase == IgnorePreviewPhase::ready && !canConfirm);
    // A written file whose refresh failed offers both Retry and Close, while writtenWarning offers
    // Close alone.
    m_retry->setVisible(phase == IgnorePreviewPhase::failed || phase == IgnorePreviewPhase::stale ||
                        phase == IgnorePreviewPhase::writtenRefreshFailed);
    m_busy->setVisible(busy);
    m_cancel->setText(LocalizedText::forAction(written ? LocalizedText::actionClose()
                                                       : LocalizedText::actionCancel()));
    m_cancel->setEnabled(!busy);
    m_confirm->setEnabled(canConfirm);
}

}  // namespace corvane::views
