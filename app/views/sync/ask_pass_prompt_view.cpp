/*
 * Builds the sheet that puts a credential question to the user and decides when that sheet is on
 * screen. The presenter listens to the store and makes a view for the pending request; the view
 * hands typed text and button presses back to the store and never closes itself. The sheet goes
 * away once the store has no request left or the tab is hidden. Since every edit goes to the
 * store, a view rebuilt for a pending question can start from the answer held there. The field is
 * wiped when that answer becomes empty and when the view is destroyed.
 */
#include "views/sync/ask_pass_prompt_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "platform/icons.h"
#include "store/typed_secret.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/tab_sheet_host.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::AskPassPromptKind;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// The switch has no default, so a compiler can warn about a kind that was not handled; a value
// outside the enumerators falls through to the credential title.
QString titleFor(AskPassPromptKind kind) {
    switch (kind) {
        case AskPassPromptKind::username:
            return LocalizedText::askpassUsernameRequired();
        case AskPassPromptKind::secret:
            return LocalizedText::askpassCredentialRequired();
        case AskPassPromptKind::confirmation:
            return LocalizedText::askpassConfirmationRequired();
    }
    return LocalizedText::askpassCredentialRequired();
}

}  // namespace

AskPassPromptView::AskPassPromptView(store::RepositoryStore& store,
                                     store::AskPassPromptRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    // The height of the prompt below is worked out from this width and the 20 pixel margins, so
    // the numbers have to change together.
    setFixedWidth(520);
    setAccessibleName(titleFor(m_request.request.promptKind));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("key")).pixmap(20, 20));
    m_title = new QLabel(titleFor(m_request.request.promptKind), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title, m_title->font()));
    titleRow->addWidget(symbol);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    // The prompt as git or ssh printed it, plain text, scrolling when long (a host key's
    // fingerprint message).
    m_prompt = new QPlainTextEdit(this);
    m_prompt->setReadOnly(true);
    m_prompt->setPlainText(text::visibleGitText(QString::fromStdString(m_request.request.prompt)));
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_prompt->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_prompt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_prompt->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_prompt->setFocusPolicy(Qt::ClickFocus);
    // As high as the wrapped text, up to 120; a longer one scrolls.
    const int margins =
        2 * m_prompt->frameWidth() + int(std::ceil(2 * m_prompt->document()->documentMargin())) + 2;
    // The scroll bar's width is set aside even while the bar is hidden. With a frame of 1, a
    // document margin of 4 and a bar of 16, margins is 2 + 8 + 2 = 12 and the text gets 520 - 40 -
    // 12 - 16 = 452.
    const int textWidth =
        520 - 2 * 20 - margins - m_prompt->verticalScrollBar()->sizeHint().width();
    const int textHeight =
        m_prompt->fontMetrics()
            .boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_prompt->toPlainText())
            .height();
    // With margins of 12, text 51 high gives a box of 63, while text 170 high would need 182 and
    // is held at 120.
    m_prompt->setFixedHeight(std::min(120, textHeight + margins));
    layout->addWidget(m_prompt);

    auto* note = new QLabel(LocalizedText::askpassSecurityNote(), this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(textFont(TextStyle::caption, note->font()));
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store.cancelAskPassPrompt(); });
    buttons->addWidget(m_cancel);
    if (m_request.request.promptKind == AskPassPromptKind::confirmation) {
        m_deny = new QPushButton(LocalizedText::forAction(LocalizedText::actionDeny()), this);
        m_deny->setAutoDefault(false);
        // The answers sent are the fixed words "no" and "yes"; only the button labels are
        // translated.
        connect(m_deny, &QPushButton::clicked, this,
                [this] { m_store.respondToAskPassPrompt(QStringLiteral("no")); });
        buttons->addWidget(m_deny);
        m_answer = new QPushButton(LocalizedText::forAction(LocalizedText::actionAllow()), this);
        connect(m_answer, &QPushButton::clicked, this,
                [this] { m_store.respondToAskPassPrompt(QStringLiteral("yes")); });
    } else {
        m_field = new QLineEdit(this);
        const bool secret = m_request.request.promptKind == AskPassPromptKind::secret;
        if (secret) {
            // A masked field offers no copy, cut or drag of what was typed.
            m_field->setEchoMode(QLineEdit::Password);
            m_field->setPlaceholderText(LocalizedText::askpassCredential());
            m_field->setContextMenuPolicy(Qt::NoContextMenu);
        } else {
            m_field->setPlaceholderText(LocalizedText::askpassUsername());
        }
        m_field->setAccessibleName(m_field->placeholderText());
        m_field->setText(m_store.askPassResponse());
        // textEdited reports the user's edits only, so the setText() above and the clear() in
        // wipeField() do not write back to the store.
        connect(m_field, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_store.assignAskPassResponse(text); });
        layout->addWidget(m_field);
        m_answer =
            new QPushButton(LocalizedText::forAction(LocalizedText::operationContinue()), this);
        connect(m_answer, &QPushButton::clicked, this,
                [this] { m_store.respondToAskPassPrompt(m_store.askPassResponse()); });
    }
    m_answer->setDefault(true);
    buttons->addWidget(m_answer);
    layout->addLayout(buttons);

    // The sheet ends through its buttons only.
    onEscape = [] {};
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::isRespondingToAskPass ||
            property == StoreProperty::askPassResponse) {
            reload();
        }
    });
    reload();
}

// The field is a child widget, deleted only after this body has run, so it can still be wiped
// here.
AskPassPromptView::~AskPassPromptView() {
    wipeField();
}

void AskPassPromptView::wipeField() {
    if (!m_field) {
        return;
    }
    // The field's text shares its buffer with the copy taken here: wiping it wipes the field's.
    QString typed = m_field->text();
    // The wipe has to come before clear(): afterwards the field would hand out an empty string and
    // the typed characters could no longer be reached.
    store::wipeTypedText(typed);
    m_field->clear();
}

// Locks the answer controls while a response is on its way, so it is not sent twice. Cancel is
// locked along with them for a confirmation, but stays usable for a typed answer.
void AskPassPromptView::reload() {
    const bool responding = m_store.isRespondingToAskPass();
    m_answer->setEnabled(!responding);
    if (m_deny) {
        m_deny->setEnabled(!responding);
        m_cancel->setEnabled(!responding);
    }
    if (m_field) {
        m_field->setEnabled(!responding);
        // The store cleared the answer (the question ended or was replaced): the field follows.
        if (m_store.askPassResponse().isEmpty() && !m_field->text().isEmpty()) {
            wipeField();
        }
    }
}

// As a child of the sheet, the presenter ends with it. The reload at the end shows a question that
// was already pending before the signal was connected.
AskPassPromptPresenter::AskPassPromptPresenter(store::RepositoryStore& store, QWidget& sheet)
    : QObject(&sheet), m_store(store), m_sheet(&sheet) {
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::askPassPromptRequest ||
            property == StoreProperty::isTabVisible) {
            reload();
        }
    });
    reload();
}

AskPassPromptView* AskPassPromptPresenter::shownPrompt() const {
    return m_shown;
}

void AskPassPromptPresenter::reload() {
    const std::optional<store::AskPassPromptRequest>& request = m_store.askPassPromptRequest();
    const bool wanted = request && m_store.isTabVisible();
    if (!wanted) {
        if (m_host && m_shown) {
            m_host->dismiss();
        }
        m_shown = nullptr;
        return;
    }
    // The same request keeps its view, and with it the cursor and the focus; a different one gets
    // a new view.
    if (m_shown && m_shown->request() == *request) {
        return;
    }
    // The host is made for the first prompt and used again for later ones. Should it be destroyed,
    // the QPointer turns null and the next prompt makes another.
    if (!m_host) {
        m_host = new TabSheetHost(m_sheet);
        m_host->setSheetTop(20);
    }
    m_shown = new AskPassPromptView(m_store, *request);
    m_host->present(m_shown);
}

}  // namespace corvane::views
