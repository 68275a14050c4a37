/*
 * Builds a page with a bar of action buttons above a stack of five alternative contents, and
 * redraws it from the store. Clicks only call the store; the results come back as changes of the
 * watched properties, which run reload. That method works out the state from the status, the
 * loading flag and the error, sets the buttons, and brings the matching page of the stack to the
 * front. The table's contents are made afresh from the store's status, once at construction and
 * again on each reload that shows a status.
 */
#include "views/pages/lfs_view.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/history/history_placeholder.h"
#include "views/kit/divider.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/store_changes.h"
#include "views/kit/system_colors.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::LfsAction;
using bindings::LfsFileStatus;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// Describes the whole table as one value: rows, row identity, columns and source. Without a status
// the rows stay empty but the columns are still set, which lets the constructor build the table
// before anything is loaded.
NativeList<LfsFileStatus> filesList(const store::RepositoryStore& store) {
    NativeList<LfsFileStatus> list;
    if (store.lfsStatus()) {
        list.rows = store.lfsStatus()->files;
    }
    // Two files may show the same text for different bytes: the bytes are the row.
    list.id = [](const LfsFileStatus& file) { return NativeListIdentity::of(file.path); };
    list.columns.push_back(
        {QStringLiteral("status"), QString(), 50, false, [](const LfsFileStatus& file) {
             // The index and worktree states are joined into one text, so "A" and "M" show as
             // "AM". The fixed-width font keeps the two positions aligned from row to row.
             NativeListText text;
             text.title = QString::fromStdString(file.indexStatus) +
                          QString::fromStdString(file.worktreeStatus);
             text.monospaced = true;
             return text;
         }});
    list.columns.push_back(
        {QStringLiteral("path"), QString(), 400, true, [](const LfsFileStatus& file) {
             NativeListText text;
             text.title = QString::fromStdString(file.displayPath);
             return text;
         }});
    // Ties the list to the repository's root path, so lists of two repositories have different
    // sources even if their files have the same paths.
    list.source = NativeListIdentity::of(
        store.repositoryInfo() ? QString::fromStdString(store.repositoryInfo()->rootPath)
                               : QString());
    list.rowHeight = 30;
    list.accessibilityID = QStringLiteral("lfs.files");
    return list;
}

}  // namespace

LfsView::LfsView(store::RepositoryStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("lfsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    QHBoxLayout* headerLayout = pageBarLayout(header);
    auto* title = new QLabel(LocalizedText::lfsTitle(), header);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textFont(TextStyle::headline));
    title->setAccessibleName(QStringLiteral("workspace.lfs.title"));
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    m_fetch =
        pageActionButton(QStringLiteral("arrow.down.circle"), LocalizedText::lfsFetch(), header);
    headerLayout->addWidget(m_fetch);
    m_pull =
        pageActionButton(QStringLiteral("arrow.down.to.line"), LocalizedText::lfsPull(), header);
    headerLayout->addWidget(m_pull);
    m_prune = pageActionButton(QStringLiteral("trash"), LocalizedText::lfsPrune(), header);
    headerLayout->addWidget(m_prune);
    m_refresh =
        pageIconButton(QStringLiteral("arrow.clockwise"), LocalizedText::actionRefresh(), header);
    headerLayout->addWidget(m_refresh);
    layout->addWidget(header);
    layout->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    layout->addWidget(m_content, 1);
    auto* loading = new HistoryPlaceholder(QString(), m_content);
    // The callback given to this page asks the store to load the status again, the same call the
    // refresh button makes.
    m_failed = new HistoryPlaceholder(
        QStringLiteral("exclamationmark.triangle"), LocalizedText::lfsTitle(),
        [this] { m_store.loadLfsStatus(); }, m_content);
    auto* nothing = new QWidget(m_content);
    auto* unavailable = new HistoryPlaceholder(QStringLiteral("externaldrive.badge.xmark"),
                                               LocalizedText::lfsUnavailable(), {}, m_content);
    auto* status = new QWidget(m_content);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(14, 14, 14, 14);
    summaryRow->setSpacing(12);
    m_summarySymbol = new QLabel(status);
    summaryRow->addWidget(m_summarySymbol);
    m_summary = plainLabel(QString(), status);
    m_summary->setWordWrap(false);
    summaryRow->addWidget(m_summary);
    m_version = plainLabel(QString(), status);
    m_version->setWordWrap(false);
    m_version->setFont(
        textFont(TextStyle::caption, QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    setLabelColor(*m_version, ColorRole::secondary);
    summaryRow->addWidget(m_version);
    summaryRow->addStretch(1);
    statusLayout->addLayout(summaryRow);
    statusLayout->addWidget(divider(status));
    // The table and the placeholder below it sit in the same layout with the same stretch. Since
    // reload shows only one of them at a time, that one takes all the height under the divider.
    m_files = new NativeListTableView(filesList(m_store), status);
    statusLayout->addWidget(m_files, 1);
    m_noFiles = new HistoryPlaceholder(QStringLiteral("checkmark.circle"),
                                       LocalizedText::lfsNoPendingFiles(), {}, status);
    statusLayout->addWidget(m_noFiles, 1);

    // The order must match the State enum, because reload uses the state's number as the page
    // index: loading is 0, failed 1, nothing 2, unavailable 3 and status 4. A new state needs its
    // page added at the same position.
    m_content->addWidget(loading);
    m_content->addWidget(m_failed);
    m_content->addWidget(nothing);
    m_content->addWidget(unavailable);
    m_content->addWidget(status);

    connect(m_fetch, &QPushButton::clicked, this,
            [this] { m_store.runLfsAction(LfsAction::fetch); });
    connect(m_pull, &QPushButton::clicked, this, [this] { m_store.runLfsAction(LfsAction::pull); });
    connect(m_prune, &QPushButton::clicked, this,
            [this] { m_store.runLfsAction(LfsAction::prune); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_store.loadLfsStatus(); });
    // These are the store values that reload and filesList read. A further value read there has to
    // be listed here too, or the page would not follow its changes.
    reloadOnChanges(
        m_store, this,
        {StoreProperty::lfsStatus, StoreProperty::isLoadingLfsStatus, StoreProperty::lfsError,
         StoreProperty::isMutating, StoreProperty::repositoryInfo},
        [this] { reload(); });
    // Fills the page once from what the store already holds, as the watch above only reacts to
    // later changes.
    reload();
}

void LfsView::reload() {
    const std::optional<bindings::LfsStatus>& status = m_store.lfsStatus();
    const bool mutating = m_store.isMutating();
    // The status is tested before it is dereferenced. Fetch, pull and prune need a loaded status,
    // an available Git LFS and no running change: with a status that is available while the store
    // is mutating, all three are disabled.
    const bool usable = status && status->capability.available && !mutating;
    for (QPushButton* button : {m_fetch, m_pull, m_prune}) {
        button->setEnabled(usable);
    }
    // Refresh does not depend on a status, so it can still be used after a failed load or when Git
    // LFS is unavailable.
    m_refresh->setEnabled(!m_store.isLoadingLfsStatus() && !mutating);

    // Loading and failure get their own page only while there is no status. With one already
    // loaded, a refresh or a later error leaves the files in view. Loading is tested first, so a
    // retry shows the loading page even if the previous error is still set.
    if (m_store.isLoadingLfsStatus() && !status) {
        m_state = State::loading;
    } else if (m_store.lfsError() && !status) {
        m_state = State::failed;
        m_failed->setDescription(*m_store.lfsError());
    } else if (!status) {
        // Neither loaded, loading nor failed: an empty page is shown.
        m_state = State::nothing;
    } else if (!status->capability.available) {
        m_state = State::unavailable;
    } else {
        // From here the status is known to exist and to be available; whether Git LFS is also
        // configured only changes the text, colour and symbol of the summary.
        m_state = State::status;
        const bool configured = status->capability.configured;
        const QColor color = configured ? systemGreen() : systemOrange();
        m_summary->setText(configured ? LocalizedText::lfsReady()
                                      : LocalizedText::lfsNotConfigured());
        // The palette is copied, changed in one role and set back, so the label keeps its other
        // colours.
        QPalette palette = m_summary->palette();
        palette.setColor(QPalette::WindowText, color);
        m_summary->setPalette(palette);
        // The symbol is drawn at 16 by 16 for the widget's current pixel ratio and in the same
        // colour as the summary text.
        m_summarySymbol->setPixmap(tintedPixmap(
            platform::symbolIcon(configured ? QStringLiteral("checkmark.circle.fill")
                                            : QStringLiteral("exclamationmark.circle")),
            QSize(16, 16), devicePixelRatioF(), color));
        const std::optional<std::string>& version = status->capability.version;
        // The version is optional; without one the label is hidden and emptied, so no old text
        // stays in it.
        m_version->setVisible(version.has_value());
        m_version->setText(version ? QString::fromStdString(*version) : QString());
        // The rows are replaced before visibility is chosen, and both visibility tests use the
        // same file list, so exactly one of table and placeholder is left visible.
        m_files->update(filesList(m_store));
        m_files->setVisible(!status->files.empty());
        m_noFiles->setVisible(status->files.empty());
    }
    m_content->setCurrentIndex(static_cast<int>(m_state));
}

}  // namespace corvane::views
