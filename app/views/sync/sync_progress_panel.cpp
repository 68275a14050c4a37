/*
 * Builds the status line and transcript box once, then refills them from the store. The
 * constructor subscribes to the store's changes and ends with a first reload; after that, each
 * relevant change runs the same reload, which reads the whole state again and keeps no copy of it.
 */
#include "views/sync/sync_progress_panel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "client/runtime_state.h"
#include "text/localized_text.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/commands/operation_status_line.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

SyncProgressPanel::SyncProgressPanel(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_statusLine = new OperationStatusLine(this);
    layout->addWidget(m_statusLine);

    auto* heading = new QLabel(LocalizedText::syncCommandOutput(), this);
    heading->setTextFormat(Qt::PlainText);
    QFont caption = textFont(TextStyle::caption, heading->font());
    caption.setWeight(QFont::Medium);
    heading->setFont(caption);
    // A palette role instead of a fixed colour lets the heading follow a later change of palette.
    heading->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(heading);
    m_output = makeTranscriptBox(this);
    m_output->setMinimumHeight(120);
    m_output->setMaximumHeight(200);
    m_output->setAccessibleName(LocalizedText::syncCommandOutput());
    layout->addWidget(m_output);
    // The output box stops growing at 200 pixels; the stretch takes the height left over.
    layout->addStretch(1);

    // With this panel as the context object, the connection ends when the panel is destroyed, so
    // the lambda never runs on a dead panel.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::syncProgress || property == StoreProperty::isMutating) {
            reload();
        }
    });
    // Shows a run that was already under way before the panel was connected.
    reload();
}

void SyncProgressPanel::reload() {
    const std::optional<bindings::SyncProgress>& progress = m_store.syncProgress();
    // Progress that is still present keeps the panel visible after the run has ended; a run
    // without progress yet shows it as well.
    setVisible(progress.has_value() || m_store.isSyncInProgress());
    if (progress) {
        m_statusLine->showProgress(*progress);
    } else {
        // Also reached while the panel is hidden, so the status of an earlier run does not stay
        // behind.
        m_statusLine->showStarting();
    }
    const QString command = progress ? QString::fromStdString(progress->command) : QString();
    const QString output = progress ? QString::fromStdString(progress->output) : QString();
    showTranscript(*m_output, client::formatCommandTranscript(
                                  command, output, LocalizedText::syncWaitingForOutput()));
}

}  // namespace corvane::views
