#include "views/refs/remote_editor_view.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "store/remote_url_mask.h"
#include "text/localized_text.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

RemoteEditorView::RemoteEditorView(store::RepositoryStore& store,
                                   store::RemoteEditorRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("remoteEditor"));
    setFixedWidth(520);
    const bool editing = m_request.editing.has_value();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    m_title = new QLabel(editing ? LocalizedText::remoteEdit() : LocalizedText::remoteAdd(), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title));
    layout->addWidget(m_title);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("remoteEditor.name"));
    form->addRow(LocalizedText::remoteName(), m_name);
    m_fetchUrl = new QLineEdit(this);
    m_fetchUrl->setObjectName(QStringLiteral("remoteEditor.fetchUrl"));
    form->addRow(LocalizedText::syncFetchUrl(), m_fetchUrl);
    m_usesFetchUrl =
        new QCheckBox(LocalizedText::forAction(LocalizedText::remoteUseFetchUrlForPush()), this);
    form->addRow(m_usesFetchUrl);
    m_pushUrlTitle = new QLabel(LocalizedText::syncPushUrl(), this);
    m_pushUrlTitle->setTextFormat(Qt::PlainText);
    m_pushUrl = new QLineEdit(this);
    m_pushUrl->setObjectName(QStringLiteral("remoteEditor.pushUrl"));
    form->addRow(m_pushUrlTitle, m_pushUrl);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_cancel->setAutoDefault(false);
    m_confirm = new QPushButton(LocalizedText::forAction(editing ? LocalizedText::actionSave()
                                                                 : LocalizedText::actionCreate()),
                                this);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.assignRemoteName(text); });
    m_fetch.field = m_fetchUrl;
    m_push.field = m_pushUrl;
    connect(m_fetchUrl, &QLineEdit::textEdited, this, [this](const QString& text) {
        typeUrl(m_fetch, text, &store::RepositoryStore::assignRemoteFetchURL);
    });
    connect(m_pushUrl, &QLineEdit::textEdited, this, [this](const QString& text) {
        typeUrl(m_push, text, &store::RepositoryStore::assignRemotePushURL);
    });
    connect(m_usesFetchUrl, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.assignRemoteUsesFetchURLForPush(checked); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_store.canConfirmRemoteEditor()) {
            m_store.confirmRemoteEditor();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_name;
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::remoteName:
            case StoreProperty::remoteFetchURL:
            case StoreProperty::remotePushURL:
            case StoreProperty::remoteUsesFetchURLForPush:
            case StoreProperty::isMutating:
                reload();
                break;
            default:
                break;
        }
    });
    reload();
}

void RemoteEditorView::reload() {
    const auto show = [](QLineEdit& field, const QString& text) {
        if (field.text() != text) {
            field.setText(text);
        }
    };
    show(*m_name, m_store.remoteName());
    showUrl(m_fetch, m_store.remoteFetchURL());
    showUrl(m_push, m_store.remotePushURL());
    const bool usesFetchUrl = m_store.remoteUsesFetchURLForPush();
    {
        const QSignalBlocker blocker(m_usesFetchUrl);
        m_usesFetchUrl->setChecked(usesFetchUrl);
    }
    // Hidden, the push URL keeps its text for when the toggle is turned off again.
    m_pushUrlTitle->setVisible(!usesFetchUrl);
    m_pushUrl->setVisible(!usesFetchUrl);
    m_confirm->setEnabled(m_store.canConfirmRemoteEditor());
    adjustSize();
}

void RemoteEditorView::showUrl(UrlField& url, const QString& value) {
    if (value == url.written) {
        return;
    }
    url.real = value;
    url.written = value;
    const QString shown = store::maskedRemoteUrl(value);
    if (url.field->text() != shown) {
        url.field->setText(shown);
    }
}

void RemoteEditorView::typeUrl(UrlField& url, const QString& typed,
                               void (store::RepositoryStore::*assign)(QString)) {
    url.written = store::unmaskedRemoteUrl(typed, url.real);
    (m_store.*assign)(url.written);
}

void RemoteEditorView::cancel() {
    const std::optional<store::RemoteEditorRequest>& shown = m_store.remoteEditorRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignRemoteEditorRequest(std::nullopt);
    }
}

}  // namespace corvane::views
