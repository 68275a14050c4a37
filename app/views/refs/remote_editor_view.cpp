/*
 * Edits a remote's name, fetch URL and push URL in a sheet, with a check box that makes pushes use
 * the fetch URL. Edits go to the store as they are made, and reload copies the store's values
 * back. URLs take a detour: showUrl displays a masked form, and typeUrl resolves the edited text
 * against the real URL before the store gets it. m_fetch and m_push carry the state that this
 * needs.
 */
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
#include "views/kit/page_controls.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

RemoteEditorView::RemoteEditorView(store::RepositoryStore& store,
                                   store::RemoteEditorRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("remoteEditor"));
    setFixedWidth(520);
    // A request without an editing value means a new remote. It is read from m_request because the
    // parameter has been moved from.
    const bool editing = m_request.editing.has_value();
    QVBoxLayout* layout = sheetLayout(this);
    m_title =
        sheetTitleLabel(editing ? LocalizedText::remoteEdit() : LocalizedText::remoteAdd(), this);
    layout->addWidget(m_title);

    QFormLayout* form = sheetForm();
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

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_confirm = sheetDefaultButton(
        editing ? LocalizedText::actionSave() : LocalizedText::actionCreate(), this);
    layout->addLayout(sheetButtonRow(m_cancel, m_confirm));

    onFieldEdited(*m_name, this, [this](const QString& text) { m_store.assignRemoteName(text); });
    // showUrl writes through these pointers, so they must be set before the first reload.
    m_fetch.field = m_fetchUrl;
    m_push.field = m_pushUrl;
    onFieldEdited(*m_fetchUrl, this, [this](const QString& text) {
        typeUrl(m_fetch, text, &store::RepositoryStore::assignRemoteFetchURL);
    });
    onFieldEdited(*m_pushUrl, this, [this](const QString& text) {
        typeUrl(m_push, text, &store::RepositoryStore::assignRemotePushURL);
    });
    connect(m_usesFetchUrl, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.assignRemoteUsesFetchURLForPush(checked); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The button reflects the last reload, so the store is asked again at the click.
        if (m_store.canConfirmRemoteEditor()) {
            m_store.confirmRemoteEditor();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_name;
    reloadOnChanges(
        m_store, this,
        {StoreProperty::remoteName, StoreProperty::remoteFetchURL, StoreProperty::remotePushURL,
         StoreProperty::remoteUsesFetchURLForPush, StoreProperty::isMutating},
        [this] { reload(); });
    reload();
}

void RemoteEditorView::reload() {
    showFieldText(*m_name, m_store.remoteName());
    showUrl(m_fetch, m_store.remoteFetchURL());
    showUrl(m_push, m_store.remotePushURL());
    const bool usesFetchUrl = m_store.remoteUsesFetchURLForPush();
    {
        // setChecked would emit toggled and send the value back to the store. The braces end the
        // blocking right after it.
        const QSignalBlocker blocker(m_usesFetchUrl);
        m_usesFetchUrl->setChecked(usesFetchUrl);
    }
    // Hidden, the push URL keeps its text for when the toggle is turned off again.
    m_pushUrlTitle->setVisible(!usesFetchUrl);
    m_pushUrl->setVisible(!usesFetchUrl);
    m_confirm->setEnabled(m_store.canConfirmRemoteEditor());
    // The push URL row comes and goes, so the sheet is fitted to its content again.
    adjustSize();
}

void RemoteEditorView::showUrl(UrlField& url, const QString& value) {
    // written is the last value received from or sent to the store. When the store reports back
    // what was just typed, the two are equal, and the field keeps the user's text and cursor.
    if (value == url.written) {
        return;
    }
    url.real = value;
    url.written = value;
    showFieldText(*url.field, store::maskedRemoteUrl(value));
}

void RemoteEditorView::typeUrl(UrlField& url, const QString& typed,
                               void (store::RepositoryStore::*assign)(QString)) {
    // written is set before the store is called, so a reload triggered by the call finds an equal
    // value in showUrl. real is left alone, because the mask in the field was made from it.
    url.written = store::unmaskedRemoteUrl(typed, url.real);
    (m_store.*assign)(url.written);
}

void RemoteEditorView::cancel() {
    const std::optional<store::RemoteEditorRequest>& shown = m_store.remoteEditorRequest();
    // A request with another id is left alone, so a sheet that has been replaced cannot dismiss
    // its successor.
    if (shown && shown->id == m_request.id) {
        m_store.assignRemoteEditorRequest(std::nullopt);
    }
}

}  // namespace corvane::views
