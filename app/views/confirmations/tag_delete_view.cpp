/*
 * Builds the content and buttons of the tag deletion sheet and keeps them in step with the
 * repository store. The widgets are made before the base class, because its constructor takes them
 * as arguments. Clicks change nothing here directly: they call the store, whose property changes
 * lead to reload(), which works out visibility, enabled state and texts afresh. A running
 * deletion, a finished remote part and full completion decide together which controls show.
 */
#include "views/confirmations/tag_delete_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/kit/combo_box.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"
#include "views/sync/ask_pass_prompt_view.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// Hands back two things: the row as the result and its label through the reference, so the caller
// can set the text. Both belong to the row once it is built.
QWidget* busyRow(QLabel*& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QProgressBar(row);
    // Equal minimum and maximum make the bar an endless busy indicator, since there is no
    // percentage to show.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(80);
    layout->addWidget(busy);
    text = plainLabel(QString(), row);
    layout->addWidget(text, 1);
    return row;
}

}  // namespace

// Static, because it runs before any part of the object exists. Texts that need the confirmation
// are therefore left empty here and filled in by the constructor or reload().
TagDeleteView::Parts TagDeleteView::makeParts() {
    Parts parts;
    parts.content = new QWidget;
    auto* layout = new QVBoxLayout(parts.content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    QFormLayout* form = sheetForm();
    parts.object = plainLabel(QString(), parts.content);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    parts.object->setFont(textFont(TextStyle::caption, mono));
    parts.object->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(LocalizedText::tagObject(), parts.object);
    layout->addLayout(form);
    parts.remote = new QCheckBox(LocalizedText::forAction(LocalizedText::tagDeleteRemoteOption()));
    layout->addWidget(parts.remote);

    // This label is needed only to set a fixed text, so its pointer is not kept. The local
    // progress label is kept in Parts, because its text names the tag.
    QLabel* loadingText = nullptr;
    parts.loading = busyRow(loadingText, parts.content);
    loadingText->setText(LocalizedText::tagLoadingRemotes());
    layout->addWidget(parts.loading);
    parts.pickerRow = new QWidget(parts.content);
    auto* pickerLayout = new QHBoxLayout(parts.pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->addWidget(plainLabel(LocalizedText::syncRemote(), parts.pickerRow));
    parts.picker = new ComboBox(parts.pickerRow);
    parts.picker->setObjectName(QStringLiteral("tagDelete.remote"));
    pickerLayout->addWidget(parts.picker, 1);
    layout->addWidget(parts.pickerRow);
    parts.noRemotes = coloredCaption(QString(), ColorRole::secondary, parts.content);
    // A default QFont drops any font set on the label, so this text uses the inherited one while
    // keeping its color.
    parts.noRemotes->setFont(QFont());
    parts.noRemotes->setText(LocalizedText::syncNoRemotesDescription());
    layout->addWidget(parts.noRemotes);
    parts.remoteWarning = coloredCaption(QString(), ColorRole::orange, parts.content);
    layout->addWidget(parts.remoteWarning);
    parts.remoteError = coloredCaption(QString(), ColorRole::red, parts.content);
    layout->addWidget(parts.remoteError);
    parts.retry = sheetButton(LocalizedText::actionRetry());
    layout->addWidget(parts.retry, 0, Qt::AlignLeading);
    parts.partial = coloredCaption(QString(), ColorRole::orange, parts.content);
    parts.partial->setText(LocalizedText::tagRemoteDeletedPartial());
    layout->addWidget(parts.partial);

    parts.progress = new GitOperationProgressView(parts.content);
    layout->addWidget(parts.progress);
    parts.localProgress = busyRow(parts.localProgressText, parts.content);
    layout->addWidget(parts.localProgress);

    // These four go into no layout here; the constructor passes them to the base class.
    parts.cancel = sheetButton(LocalizedText::actionCancel());
    parts.destroy = sheetButton(LocalizedText::tagDelete());
    parts.close = sheetButton(LocalizedText::actionClose());
    parts.cancelOperation = sheetButton(LocalizedText::actionCancelOperation());
    return parts;
}

// Delegation gives the one Parts value a name, so the same widget pointers reach both the base
// class and m_parts.
TagDeleteView::TagDeleteView(store::RepositoryStore& store,
                             store::TagDeleteConfirmation confirmation, QWidget* parent)
    : TagDeleteView(store, std::move(confirmation), makeParts(), parent) {}

// The base class is initialized first and still reads the tag name from confirmation; only
// afterwards is confirmation moved into m_confirmation.
TagDeleteView::TagDeleteView(store::RepositoryStore& store,
                             store::TagDeleteConfirmation confirmation, Parts parts,
                             QWidget* parent)
    : DeletionConfirmationView(
          LocalizedText::tagDelete(), store::visibleTextOf(confirmation.tag.displayName),
          LocalizedText::tagDeleteWarning(store::visibleTextOf(confirmation.tag.displayName)),
          parts.content, {parts.cancelOperation, parts.cancel, parts.close, parts.destroy}, parent),
      m_store(store),
      m_confirmation(std::move(confirmation)),
      m_parts(parts) {
    setObjectName(QStringLiteral("tagDelete"));
    m_parts.object->setText(store::textOf(m_confirmation.tag.oid));
    m_parts.localProgressText->setText(
        LocalizedText::statusDeletingTag(store::visibleTextOf(m_confirmation.tag.displayName)));
    // git may ask for credentials while the remote tag is deleted: asked over this sheet.
    new AskPassPromptPresenter(m_store, *this);
    connect(m_parts.remote, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.assignTagDeleteRemote(checked); });
    // The item data is passed on rather than the item text, because the visible form of a name can
    // differ from the name the store looks up.
    connect(m_parts.picker, &QComboBox::activated, this, [this](int index) {
        m_store.assignTagSelectedRemote(m_parts.picker->itemData(index).toString());
    });
    connect(m_parts.retry, &QPushButton::clicked, this,
            [this] { m_store.loadTagRemoteConfiguration(); });
    connect(m_parts.cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(m_parts.close, &QPushButton::clicked, this, [this] { dismiss(); });
    // Asks the store again at the click, since the button's enabled state is only as fresh as the
    // last reload().
    connect(m_parts.destroy, &QPushButton::clicked, this, [this] {
        if (m_store.canConfirmTagDelete()) {
            m_store.confirmTagDelete();
        }
    });
    connect(m_parts.cancelOperation, &QPushButton::clicked, this, [this] {
        if (m_store.isTagDeletionRunning()) {
            m_store.cancelRunningTagDeletion();
        }
    });
    // Whatever reload() reads must be covered by this list, or the sheet goes stale.
    // isTagDeletionRunning() and canConfirmTagDelete() have no entry of their own and are read
    // again whenever a listed property changes.
    reloadOnChanges(m_store, this,
                    {StoreProperty::tagDeleteRemote, StoreProperty::tagDeleteRemoteSucceeded,
                     StoreProperty::tagDeleteCompleted, StoreProperty::tagDeleteProgress,
                     StoreProperty::tagDeleteError, StoreProperty::tagRemotes,
                     StoreProperty::tagSelectedRemote, StoreProperty::isLoadingTagRemotes,
                     StoreProperty::tagRemoteError, StoreProperty::isMutating},
                    [this] { reload(); });
    reload();
}

void TagDeleteView::reload() {
    const bool running = m_store.isTagDeletionRunning();
    const bool remoteDone = m_store.tagDeleteRemoteSucceeded();
    const bool completed = m_store.tagDeleteCompleted();
    const bool withRemote = m_store.tagDeleteRemote();
    // Once the remote part is done the remote choice stays fixed, even if the local part did not
    // finish. With running false, remoteDone true and completed false, the checkbox and picker are
    // disabled, the partial note shows, and Delete and Cancel remain visible.
    const bool locked = running || remoteDone || completed;
    {
        // setChecked() would otherwise emit toggled and write the value just read back into the
        // store.
        const QSignalBlocker blocker(m_parts.remote);
        m_parts.remote->setChecked(withRemote);
    }
    m_parts.remote->setEnabled(!locked);

    const std::vector<bindings::RemoteInfo>& remotes = m_store.tagRemotes();
    const bool loading = m_store.isLoadingTagRemotes();
    // With the remote option on, exactly one of the loading row, the picker and the "no remotes"
    // text shows; with it off, none does.
    m_parts.loading->setVisible(withRemote && loading);
    m_parts.pickerRow->setVisible(withRemote && !loading && !remotes.empty());
    {
        const QSignalBlocker blocker(m_parts.picker);
        m_parts.picker->clear();
        for (const bindings::RemoteInfo& remote : remotes) {
            // The store finds the remote again by its shown name; the item shows that in its
            // visible form.
            m_parts.picker->addItem(store::visibleTextOf(remote.displayName),
                                    store::textOf(remote.displayName));
        }
        // Adding the first item to an empty combo box selects it, so the store's choice is set
        // explicitly. If that remote is not in the list, findData() gives -1 and nothing is
        // selected.
        m_parts.picker->setCurrentIndex(m_parts.picker->findData(m_store.tagSelectedRemote()));
    }
    m_parts.picker->setEnabled(!locked);
    m_parts.noRemotes->setVisible(withRemote && !loading && remotes.empty());
    m_parts.remoteWarning->setVisible(withRemote && !remoteDone);
    m_parts.remoteWarning->setText(
        LocalizedText::tagDeleteRemoteWarning(store::visibleTextOf(m_confirmation.tag.displayName),
                                              text::visibleName(m_store.tagSelectedRemote())));
    const std::optional<QString>& remoteError = m_store.tagRemoteError();
    const bool showsRemoteError = withRemote && remoteError && !remoteDone;
    m_parts.remoteError->setVisible(showsRemoteError);
    m_parts.remoteError->setText(text::visibleGitText(remoteError.value_or(QString())));
    m_parts.retry->setVisible(showsRemoteError);
    m_parts.retry->setEnabled(!running && !loading);
    m_parts.partial->setVisible(remoteDone && !completed);

    // The two progress displays exclude each other: reported progress has its own view, and a
    // deletion running without any shows the plain busy row.
    const std::optional<bindings::SyncProgress>& progress = m_store.tagDeleteProgress();
    m_parts.progress->setVisible(progress.has_value());
    if (progress) {
        m_parts.progress->setProgress(*progress);
    }
    m_parts.localProgress->setVisible(!progress && running);
    setError(m_store.tagDeleteError());
    setRunning(running);

    m_parts.cancelOperation->setVisible(running);
    m_parts.cancel->setVisible(!running && !completed);
    m_parts.destroy->setVisible(!running && !completed);
    m_parts.destroy->setEnabled(m_store.canConfirmTagDelete());
    m_parts.close->setVisible(!running && completed);
    // The buttons passed are ones made visible just above. Delete is passed only when nothing runs
    // and the deletion is not completed.
    if (running) {
        setKeyButtons(nullptr, m_parts.cancelOperation);
    } else if (completed) {
        setKeyButtons(nullptr, m_parts.close);
    } else {
        setKeyButtons(m_parts.destroy, m_parts.cancel);
    }
}

// Does nothing while a deletion runs. The id check keeps this sheet from dismissing a different
// confirmation that the store has come to hold since.
void TagDeleteView::dismiss() {
    const std::optional<store::TagDeleteConfirmation>& shown = m_store.tagDeleteConfirmation();
    if (!m_store.isTagDeletionRunning() && shown && shown->id == m_confirmation.id) {
        m_store.dismissTagDeleteConfirmation();
    }
}

}  // namespace corvane::views
