/*
 * Shows the push of one tag from choosing the remote to its outcome, all in the same sheet. The
 * constructor builds three areas, for loading, the form and an empty remote list, and connects the
 * controls to the store. Store changes then run reload(), which picks the area, rebuilds the
 * remote list and decides from the running flag and the last progress which buttons appear.
 * Leaving goes through dismiss(), which does nothing while a push runs.
 */
#include "views/refs/tag_remote_operation_view.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "platform/icons.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/history/history_placeholder.h"
#include "views/kit/combo_box.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/plain_label.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"
#include "views/sync/ask_pass_prompt_view.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

TagRemoteOperationView::TagRemoteOperationView(store::RepositoryStore& store,
                                               store::TagRemoteRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("tagRemoteOperation"));
    setMinimumSize(540, 390);
    resize(600, 470);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("arrow.up.to.line"))
                          .pixmap(QSize(20, 20), devicePixelRatioF()));
    titleRow->addWidget(symbol);
    auto* title = new QLabel(LocalizedText::tagPush(), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::title));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    m_area = new QStackedWidget(this);
    // The order in which areas are added to m_area gives the indexes that reload() sets and
    // shownArea() returns: 0 loading, 1 the form, 2 no remotes.
    m_area->addWidget(new HistoryPlaceholder(LocalizedText::tagLoadingRemotes(), m_area));
    auto* formArea = new QWidget(m_area);
    auto* formLayout = new QVBoxLayout(formArea);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_tag = plainLabel(store::visibleTextOf(m_request.tag.displayName), formArea);
    form->addRow(LocalizedText::tagItem(), m_tag);
    m_object = new MiddleElidedLabel(formArea);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_object->setFont(textFont(TextStyle::caption, mono));
    m_object->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_object->setFullText(store::textOf(m_request.tag.oid));
    form->addRow(LocalizedText::tagObject(), m_object);
    m_remote = new ComboBox(formArea);
    m_remote->setObjectName(QStringLiteral("tagRemoteOperation.remote"));
    form->addRow(LocalizedText::syncRemote(), m_remote);
    formLayout->addLayout(form);
    m_progress = new GitOperationProgressView(formArea);
    formLayout->addWidget(m_progress, 1);
    formLayout->addStretch(0);
    m_area->addWidget(formArea);
    auto* none = new HistoryPlaceholder(QStringLiteral("network.slash"),
                                        LocalizedText::syncNoRemotes(), {}, m_area);
    none->setDescription(LocalizedText::syncNoRemotesDescription());
    m_area->addWidget(none);
    layout->addWidget(m_area, 1);

    m_error = plainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("tagRemoteOperation.error"));
    m_error->setFont(textFont(TextStyle::caption));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only the text colour of a copy of the label's own palette is changed, so its other colours
    // stay as they were.
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, colorFor(ColorRole::red, palette));
    m_error->setPalette(palette);
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelOperation =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionCancelOperation()), this);
    // In a dialog, push buttons are auto-default and can take over the Enter key when focused;
    // switching that off here and for Close leaves Push as the default button.
    m_cancelOperation->setAutoDefault(false);
    m_close = new QPushButton(LocalizedText::forAction(LocalizedText::actionClose()), this);
    m_close->setAutoDefault(false);
    m_push = new QPushButton(LocalizedText::forAction(LocalizedText::actionPush()), this);
    m_push->setDefault(true);
    buttons->addWidget(m_cancelOperation);
    buttons->addWidget(m_close);
    buttons->addWidget(m_push);
    layout->addLayout(buttons);

    // git may ask for credentials while the tag is pushed: asked over this sheet.
    m_prompts = new AskPassPromptPresenter(m_store, *this);
    // activated is emitted for a choice by the user, not for setCurrentIndex(), so reload() can
    // select an item without writing to the store. The value sent is the item's data, not its
    // displayed text.
    connect(m_remote, &QComboBox::activated, this, [this](int index) {
        m_store.assignTagSelectedRemote(m_remote->itemData(index).toString());
    });
    connect(m_close, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(m_push, &QPushButton::clicked, this, [this] {
        if (m_store.canPushTag()) {
            m_store.confirmTagPush();
        }
    });
    // The push may have ended between the last reload and the click, so the handler checks that
    // there is still something to cancel.
    connect(m_cancelOperation, &QPushButton::clicked, this, [this] {
        if (m_store.isTagPushRunning()) {
            m_store.cancelRunningTagPush();
        }
    });
    // Escape has two meanings: during a push it asks the store to cancel and the sheet stays open
    // to show the outcome; otherwise it closes the sheet.
    onEscape = [this] {
        if (m_store.isTagPushRunning()) {
            m_store.cancelRunningTagPush();
        } else {
            dismiss();
        }
    };
    reloadOnChanges(m_store, this,
                    {StoreProperty::tagRemotes, StoreProperty::tagSelectedRemote,
                     StoreProperty::isLoadingTagRemotes, StoreProperty::tagRemoteProgress,
                     StoreProperty::tagRemoteError, StoreProperty::isMutating},
                    [this] { reload(); });
    reload();
}

int TagRemoteOperationView::shownArea() const {
    return m_area->currentIndex();
}

// Brings the whole sheet in line with the store. It runs on every progress change too, so the
// remote list is rebuilt during a push as well.
void TagRemoteOperationView::reload() {
    const std::vector<bindings::RemoteInfo>& remotes = m_store.tagRemotes();
    const bool running = m_store.isTagPushRunning();
    // Loading is tested first and wins even if the store still holds remotes from before.
    if (m_store.isLoadingTagRemotes()) {
        m_area->setCurrentIndex(0);
    } else if (!remotes.empty()) {
        m_area->setCurrentIndex(1);
    } else {
        m_area->setCurrentIndex(2);
    }
    {
        // Clearing and refilling moves the current index several times. The blocker hides these
        // steps from listeners, and its scope ends once the final index is set.
        const QSignalBlocker blocker(m_remote);
        m_remote->clear();
        for (const bindings::RemoteInfo& remote : remotes) {
            // The store finds the remote again by its shown name; the item shows that in its
            // visible form.
            m_remote->addItem(store::visibleTextOf(remote.displayName),
                              store::textOf(remote.displayName));
        }
        // Restores the selection by the stored name, since the rebuilt items may have other
        // positions. If the name is not in the list, findData() returns -1 and the box shows no
        // selection.
        m_remote->setCurrentIndex(m_remote->findData(m_store.tagSelectedRemote()));
    }
    m_remote->setEnabled(!running);
    const std::optional<bindings::SyncProgress>& progress = m_store.tagRemoteProgress();
    m_progress->setVisible(progress.has_value());
    if (progress) {
        m_progress->setProgress(*progress);
    }
    const std::optional<QString>& error = m_store.tagRemoteError();
    m_error->setVisible(error.has_value());
    // Without an error the text is set to empty, so no old message remains in the hidden label.
    m_error->setText(text::visibleGitText(error.value_or(QString())));
    // Success counts only once the push is no longer running. With no progress at all, as before
    // the first push, it is false and Push stays visible.
    const bool succeeded =
        progress && progress->status == bindings::SyncOperationStatus::succeeded && !running;
    // Cancel and Close replace each other. While running, Cancel stands alone; after success,
    // Close stands alone; before a push or after a failed one, Close and Push appear together, so
    // the user can try again if canPushTag() allows it.
    m_cancelOperation->setVisible(running);
    m_close->setVisible(!running);
    m_push->setVisible(!running && !succeeded);
    m_push->setEnabled(m_store.canPushTag());
}

// Ends the request only when no push is running and the store still shows the request of this
// sheet, so a late call cannot dismiss a newer one.
void TagRemoteOperationView::dismiss() {
    const std::optional<store::TagRemoteRequest>& shown = m_store.tagRemoteRequest();
    if (!m_store.isTagPushRunning() && shown && shown->id == m_request.id) {
        m_store.dismissTagPush();
    }
}

}  // namespace corvane::views
