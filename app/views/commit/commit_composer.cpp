/*
 * Mirrors the pending commit held in a store and sends each edit straight back to it. User input
 * goes from the widgets to the store, and the store's changed signal comes back through
 * reloadMessage and reload, with a flag and signal blockers stopping the two directions from
 * echoing each other. The layout half measures size hints to decide how many rows the options
 * take, how much of the identity fits and how tall the panel must be. Those measurements depend on
 * the current texts, so texts are set first and fitted afterwards.
 */
#include "views/commit/commit_composer.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "platform/icons.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// The longest subject shown in the normal colour: 72 characters are still normal, 73 turn the
// counter orange. Nothing is cut here.
constexpr int subjectLimit = 72;
// The floor that fitHeight never goes below, even when the rows need less.
constexpr int designedMinimumHeight = 168;

QFont captionFont(const QFont& base) {
    QFont font = base;
    // Scales relative to the base font, so a 12 point font gives a 10 point caption.
    font.setPointSizeF(base.pointSizeF() * 10.0 / 12.0);
    return font;
}

QCheckBox* makeCheckBox(const QString& title, QWidget* parent) {
    auto* box = new QCheckBox(LocalizedText::forAction(title), parent);
    // A fixed policy keeps the box at its size hint, which is the width arrangeOptions and
    // minimumSizeHint count with.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

}  // namespace

QString CommitComposer::subjectOf(const QString& message) {
    // Only the first line feed matters: "Fix typo" followed by a blank line and a body gives "Fix
    // typo", and a message without a line feed is returned whole.
    const qsizetype lineFeed = message.indexOf(u'\n');
    return lineFeed < 0 ? message : message.left(lineFeed);
}

CommitComposer::CommitComposer(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setMinimumHeight(designedMinimumHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    // The options rearrange themselves to fit; the panel sets its own minimum.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    m_header = header;
    auto* symbol = new QLabel(this);
    m_symbol = symbol;
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("plus.circle")).pixmap(14, 14));
    m_title = new QLabel(LocalizedText::actionCommit(), this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_loading = new QProgressBar(this);
    // An empty range makes this a busy indicator; reload only shows or hides it.
    m_loading->setRange(0, 0);
    m_loading->setMaximumSize(60, 10);
    m_loading->setTextVisible(false);
    m_identity = new QToolButton(this);
    m_identity->setAutoRaise(true);
    m_identity->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_identity->setFont(captionFont(font()));
    connect(m_identity, &QToolButton::clicked, this,
            [this] { m_store.presentCommitIdentityEditor(); });
    m_stagedCount = new QLabel(this);
    m_stagedCount->setTextFormat(Qt::PlainText);
    m_stagedCount->setFont(captionFont(font()));
    m_stagedCount->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(symbol);
    header->addWidget(m_title);
    header->addWidget(m_loading);
    header->addWidget(m_identity);
    header->addStretch(1);
    header->addWidget(m_stagedCount);
    layout->addLayout(header);

    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("commit.message"));
    m_message->setAccessibleName(QStringLiteral("commit.message"));
    m_message->setMinimumHeight(68);
    m_message->setMaximumHeight(92);
    // Tab moves on to the next control instead of typing a tab character into the message.
    m_message->setTabChangesFocus(true);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        // The flag is set while reloadMessage fills the editor, so text that came from the store
        // is not sent back to it.
        if (m_writingMessage) {
            return;
        }
        // Raised around the store call so that a change signal arriving during it does not make
        // reloadMessage replace the text being typed. The reload that follows still updates the
        // counter and the Commit button.
        m_writingMessage = true;
        m_store.assignCommitMessage(m_message->toPlainText());
        m_writingMessage = false;
    });
    layout->addWidget(m_message, 1);

    m_amend = makeCheckBox(LocalizedText::commitAmend(), this);
    connect(m_amend, &QCheckBox::toggled, this, [this](bool on) { m_store.setCommitAmend(on); });
    m_signOff = makeCheckBox(LocalizedText::commitSignOff(), this);
    connect(m_signOff, &QCheckBox::toggled, this,
            [this](bool on) { m_store.assignCommitSignOff(on); });
    m_skipHooks = makeCheckBox(LocalizedText::commitSkipHooks(), this);
    connect(m_skipHooks, &QCheckBox::toggled, this,
            [this](bool on) { m_store.assignCommitSkipHooks(on); });
    m_push = makeCheckBox(LocalizedText::commitPushAfter(), this);
    m_push->setToolTip(LocalizedText::commitPushAfterHelp());
    connect(m_push, &QCheckBox::toggled, this, [this](bool on) { m_store.assignCommitPush(on); });
    m_subject = new QLabel(this);
    m_subject->setTextFormat(Qt::PlainText);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(captionFont(font()).pointSizeF());
    m_subject->setFont(digits);
    m_commit = new QPushButton(LocalizedText::forAction(LocalizedText::actionCommit()), this);
    m_commit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_commit, &QPushButton::clicked, this, [this] { m_store.commit(); });
    // Command-Return of the design is Control-Return here. The window's Commit command has the
    // same key; in the message editor the composer takes it, so the two are never ambiguous.
    m_message->installEventFilter(this);
    m_options = new QGridLayout;
    m_options->setHorizontalSpacing(12);
    m_options->setVerticalSpacing(6);
    layout->addLayout(m_options);

    // Connected after the widgets and the options grid exist, because the handlers use nearly all
    // of them. Properties that are not listed do not affect this panel.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::commitMessage:
                reloadMessage();
                reload();
                break;
            case StoreProperty::commitAmend:
            case StoreProperty::commitSignOff:
            case StoreProperty::commitSkipHooks:
            case StoreProperty::commitPush:
            case StoreProperty::commitConfiguration:
            case StoreProperty::isLoadingCommitConfiguration:
            case StoreProperty::snapshot:
            case StoreProperty::isMutating:
                reload();
                break;
            default:
                break;
        }
    });
    // The order matters: reload fills in the counter text, and arrangeOptions then measures it to
    // choose the first arrangement.
    reloadMessage();
    reload();
    arrangeOptions();
}

void CommitComposer::reloadMessage() {
    // Skipping equal text keeps the caret and the undo history, both of which setPlainText resets.
    if (m_writingMessage || m_message->toPlainText() == m_store.commitMessage()) {
        return;
    }
    m_writingMessage = true;
    m_message->setPlainText(m_store.commitMessage());
    // setPlainText leaves the caret at the start, so it is moved to where typing would continue.
    m_message->moveCursor(QTextCursor::End);
    m_writingMessage = false;
}

void CommitComposer::reload() {
    const auto& configuration = m_store.commitConfiguration();
    const bool loading = m_store.isLoadingCommitConfiguration();
    m_loading->setVisible(loading);
    m_identity->setVisible(!loading);
    // Starts from the composer's own palette each time, so the red of a missing identity does not
    // outlast the next reload.
    QPalette identityPalette = palette();
    // Name and email must both be there; with only one of them the button counts the identity as
    // missing and asks for it to be configured.
    if (configuration && configuration->authorName && configuration->authorEmail) {
        const QString identity =
            LocalizedText::commitAuthorIdentity(store::visibleTextOf(*configuration->authorName),
                                                store::visibleTextOf(*configuration->authorEmail));
        m_identity->setIcon({});
        m_identityText = identity;
        m_identity->setToolTip(identity);
        m_identity->setAccessibleName(identity);
        identityPalette.setColor(QPalette::ButtonText, palette().color(QPalette::PlaceholderText));
    } else {
        m_identity->setIcon(platform::symbolIcon(QStringLiteral("person.crop.circle.badge.xmark")));
        m_identityText = LocalizedText::commitIdentityMissing();
        m_identity->setToolTip(LocalizedText::commitConfigureIdentity());
        m_identity->setAccessibleName(LocalizedText::commitConfigureIdentity());
        identityPalette.setColor(QPalette::ButtonText, systemRed());
    }
    m_identity->setPalette(identityPalette);
    m_stagedCount->setText(LocalizedText::changesStagedCount(
        static_cast<std::int64_t>(m_store.changeItems().staged.size())));

    // The blockers last until the end of the method. Without them each setChecked that changes a
    // box would emit toggled and write the value back to the store.
    const QSignalBlocker amendBlocker(m_amend);
    const QSignalBlocker signOffBlocker(m_signOff);
    const QSignalBlocker skipBlocker(m_skipHooks);
    const QSignalBlocker pushBlocker(m_push);
    m_amend->setChecked(m_store.commitAmend());
    // Amending needs an existing commit, so the box is disabled until a snapshot with a head
    // commit is there.
    m_amend->setEnabled(m_store.snapshot() && m_store.snapshot()->headOid.has_value());
    m_signOff->setChecked(m_store.commitSignOff());
    m_skipHooks->setChecked(m_store.commitSkipHooks());
    m_push->setChecked(m_store.commitPush());
    m_commit->setEnabled(m_store.canCommit());
    // Comes after the loading bar and the staged count are updated, since their visibility and
    // widths decide the room left for the identity.
    fitIdentity();
    reloadSubject();
}

void CommitComposer::reloadSubject() {
    // QString counts UTF-16 code units, so a character outside the basic plane, such as many
    // emoji, counts as two.
    const auto length = static_cast<std::int64_t>(subjectOf(m_store.commitMessage()).size());
    m_subject->setText(LocalizedText::commitSubjectLength(length));
    QPalette subjectPalette = palette();
    QColor tertiary = palette().color(QPalette::PlaceholderText);
    subjectPalette.setColor(QPalette::WindowText,
                            length > subjectLimit ? systemOrange() : tertiary);
    m_subject->setPalette(subjectPalette);
}

QSize CommitComposer::minimumSizeHint() const {
    const int spacing = 12;
    // Measures the three-row arrangement: the amend box alone, the other three boxes with two
    // gaps, and the counter with the button. The widest row wins, so rows of 110, 330 and 200 give
    // 350 with the 20 pixels of side margins.
    const int rest = m_signOff->sizeHint().width() + m_skipHooks->sizeHint().width() +
                     m_push->sizeHint().width() + 2 * spacing;
    const int commit = m_subject->sizeHint().width() + spacing + m_commit->sizeHint().width();
    const int width = std::max({m_amend->sizeHint().width(), rest, commit}) + 20;
    return {width, QWidget::minimumSizeHint().height()};
}

bool CommitComposer::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it
    // there makes the key arrive as an ordinary KeyPress, which is where the commit is made.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Control, so Control-Shift-Return goes on to the editor.
        const bool commitKey = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                               key->modifiers() == Qt::ControlModifier;
        if (commitKey) {
            key->accept();
            if (event->type() == QEvent::KeyPress && m_store.canCommit()) {
                // The store checks the rule again.
                m_store.commit();
            }
            // The key press is swallowed even when no commit is possible, so the editor never acts
            // on it.
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CommitComposer::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A control whose size changed (a text, a font found for another script) may need more height.
    if (event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    return handled;
}

void CommitComposer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both depend on the width: it may change the number of rows, and it sets the room for the
    // identity.
    arrangeOptions();
    fitIdentity();
}

void CommitComposer::fitHeight() {
    // As tall as the rows need in the panel's font, and never less than designed.
    setMinimumHeight(std::max(designedMinimumHeight, layout()->minimumSize().height()));
}

void CommitComposer::fitIdentity() {
    // The identity gives up width first, cut at its end, so that the title and the staged count
    // stay whole; its tooltip holds all of it.
    const QMargins margins = layout()->contentsMargins();
    int others = 0;
    int gaps = 0;
    for (const QWidget* widget :
         std::initializer_list<const QWidget*>{m_symbol, m_title, m_loading, m_stagedCount}) {
        // isHidden is true only for widgets hidden explicitly, so the sum is also right before the
        // window is first shown. Each visible neighbour adds one gap, because the identity button
        // itself is one more widget in the row.
        if (!widget->isHidden()) {
            others += widget->sizeHint().width();
            ++gaps;
        }
    }
    // With a width of 400, margins of 10 on both sides, three visible neighbours totalling 146 and
    // gaps of 8, the identity gets 400 - 20 - 146 - 24 = 210 pixels.
    const int available =
        width() - margins.left() - margins.right() - others - gaps * m_header->spacing();
    // The full text goes back first, so that the size hint is measured with it and a panel that
    // has grown wider shows the whole identity again.
    m_identity->setText(LocalizedText::forAction(m_identityText));
    const QFontMetrics metrics = m_identity->fontMetrics();
    // What the button needs besides its text, such as its frame and icon. With 210 pixels
    // available and a padding of 14, the text is cut to 196.
    const int padding = m_identity->sizeHint().width() - metrics.horizontalAdvance(m_identityText);
    if (m_identity->sizeHint().width() > available) {
        // The raw text is cut before forAction is applied, so the cut is made on the same string
        // that was measured. The lower bound of 0 covers a panel too narrow even for the padding.
        m_identity->setText(LocalizedText::forAction(
            metrics.elidedText(m_identityText, Qt::ElideRight, std::max(0, available - padding))));
    }
}

void CommitComposer::arrangeOptions() {
    const int spacing = 12;
    // The 20 pixels are the left and right layout margins of 10 each.
    const int available = contentsRect().width() - 20;
    const int optionsWidth = m_amend->sizeHint().width() + m_signOff->sizeHint().width() +
                             m_skipHooks->sizeHint().width() + m_push->sizeHint().width() +
                             3 * spacing;
    const int commitWidth = m_subject->sizeHint().width() + spacing + m_commit->sizeHint().width();
    // With options of 420 and a commit group of 180, one row needs 420 + 12 + 180 = 612. A panel
    // 640 wide offers 620 and gets one row, one 600 wide offers 580 and gets two, and one 430 wide
    // offers 410 and gets three.
    const int rows = optionsWidth + spacing + commitWidth <= available ? 1
                     : optionsWidth <= available                       ? 2
                                                                       : 3;
    // The field starts at 0, so the first call always builds the rows. Later calls touch the
    // layout only when the count changes, which keeps resizing cheap.
    if (rows == m_optionRows) {
        return;
    }
    m_optionRows = rows;
    // Deleting the items, nested layouts included, does not delete the widgets. They stay children
    // of the composer and are added again below.
    while (QLayoutItem* item = m_options->takeAt(0)) {
        delete item;
    }
    // Both groups have no parent until they are added; the layout that takes them then owns them,
    // and the next rearrangement deletes them with it.
    auto* commitGroup = new QHBoxLayout;
    commitGroup->setSpacing(spacing);
    commitGroup->addStretch(1);
    commitGroup->addWidget(m_subject);
    commitGroup->addWidget(m_commit);
    auto* optionGroup = new QHBoxLayout;
    optionGroup->setSpacing(spacing);
    if (rows == 3) {
        m_options->addWidget(m_amend, 0, 0, Qt::AlignLeft);
    } else {
        optionGroup->addWidget(m_amend);
    }
    optionGroup->addWidget(m_signOff);
    optionGroup->addWidget(m_skipHooks);
    optionGroup->addWidget(m_push);
    optionGroup->addStretch(1);
    if (rows == 1) {
        optionGroup->addLayout(commitGroup);
        m_options->addLayout(optionGroup, 0, 0);
    } else {
        // With three rows the amend box holds row 0, so the options go to row 1 and the commit
        // group to row 2; with two rows they take 0 and 1.
        const int first = rows == 3 ? 1 : 0;
        m_options->addLayout(optionGroup, first, 0);
        m_options->addLayout(commitGroup, first + 1, 0);
    }
    // Runs once the new rows are in place, since their number changes the height the layout asks
    // for.
    fitHeight();
}

}  // namespace corvane::views
