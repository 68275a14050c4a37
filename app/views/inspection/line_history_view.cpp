#include "views/inspection/line_history_view.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "platform/icons.h"
#include "store/diff_projection.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/history/history_placeholder.h"
#include "views/history/history_table_view.h"
#include "views/inspection/inspection_controls.h"
#include "views/inspection/line_history_store.h"
#include "views/kit/divider.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using text::LocalizedText;

LineHistoryView::LineHistoryView(std::shared_ptr<LineHistoryStore> store, bool wrapsLines,
                                 std::function<void()> dismiss, QWidget* parent)
    : SheetPanel(parent), m_store(std::move(store)) {
    setObjectName(QStringLiteral("lineHistory"));
    setMinimumSize(820, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget* header = inspectionBar(this, 14);
    auto* headerLayout = static_cast<QHBoxLayout*>(header->layout());
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    auto* symbol = new QLabel(header);
    symbol->setPixmap(
        platform::symbolIcon(QStringLiteral("clock.arrow.circlepath")).pixmap(16, 16));
    titleRow->addWidget(symbol);
    auto* title = new QLabel(LocalizedText::lineHistoryTitle(), header);
    title->setFont(textFont(TextStyle::headline, font()));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    auto* range = new MiddleElidedLabel(header);
    range->setFont(textFont(TextStyle::caption, font()));
    // A path and two numbers: nothing in it to translate.
    range->setFullText(
        LocalizedText::lineHistoryRange(m_store->displayPath(), m_store->start(), m_store->end()));
    m_range = range;
    titles->addWidget(m_range);
    m_revision = new QLabel(header);
    m_revision->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pointSize(TextStyle::caption));
    m_revision->setFont(mono);
    m_revision->setForegroundRole(QPalette::PlaceholderText);
    m_revision->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(m_revision);
    headerLayout->addLayout(titles, 1);
    m_close = new QPushButton(LocalizedText::forAction(LocalizedText::actionClose()), header);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [dismiss] { dismiss(); });
    onEscape = [dismiss] { dismiss(); };
    headerLayout->addWidget(m_close, 0, Qt::AlignTop);
    layout->addWidget(header);
    layout->addWidget(divider(this));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    auto* listPane = new QWidget(split);
    listPane->setMinimumWidth(300);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_list = new QStackedWidget(listPane);
    m_table = new HistoryTableView(m_list);
    m_list->addWidget(m_table);
    m_loading = new HistoryPlaceholder(QString(), m_list);
    m_list->addWidget(m_loading);
    m_empty = new HistoryPlaceholder(QStringLiteral("clock"), LocalizedText::lineHistoryTitle(), {},
                                     m_list);
    m_list->addWidget(m_empty);
    listLayout->addWidget(m_list, 1);
    listLayout->addWidget(divider(listPane));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    m_error = new QLabel(listPane);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(textFont(TextStyle::caption, font()));
    m_error->setForegroundRole(QPalette::PlaceholderText);
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * 2 + 2);
    footer->addWidget(m_error, 1);
    const QString retryText = LocalizedText::forAction(LocalizedText::actionRetry());
    m_errorRetry = new QPushButton(retryText, listPane);
    footer->addWidget(m_errorRetry);
    footer->addStretch(0);
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), listPane);
    footer->addWidget(m_cancel);
    m_loadMore =
        new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), listPane);
    footer->addWidget(m_loadMore);
    m_retry = new QPushButton(retryText, listPane);
    footer->addWidget(m_retry);
    for (QPushButton* button : {m_errorRetry, m_cancel, m_loadMore, m_retry}) {
        button->setAutoDefault(false);
    }
    listLayout->addLayout(footer);
    connect(m_errorRetry, &QPushButton::clicked, this, [this] { m_store->load(true); });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_store->load(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store->cancelLoading(); });
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_store->load(false); });

    auto* patchPane = new QWidget(split);
    patchPane->setMinimumWidth(400);
    auto* patchLayout = new QVBoxLayout(patchPane);
    patchLayout->setContentsMargins(0, 0, 0, 0);
    patchLayout->setSpacing(0);
    QWidget* patchHeader = inspectionBar(patchPane, 10);
    auto* patchHeaderLayout = static_cast<QHBoxLayout*>(patchHeader->layout());
    auto* hint = new QLabel(LocalizedText::lineHistoryPatchHint(), patchHeader);
    hint->setFont(textFont(TextStyle::caption, font()));
    hint->setForegroundRole(QPalette::PlaceholderText);
    patchHeaderLayout->addWidget(hint);
    patchHeaderLayout->addStretch(1);
    m_wrap = new QCheckBox(LocalizedText::diffWrapLines(), patchHeader);
    m_wrap->setChecked(wrapsLines);
    patchHeaderLayout->addWidget(m_wrap);
    patchLayout->addWidget(patchHeader);
    patchLayout->addWidget(divider(patchPane));
    m_patchArea = new QStackedWidget(patchPane);
    m_selectCommit = new HistoryPlaceholder(QStringLiteral("clock"),
                                            LocalizedText::historySelectCommit(), {}, m_patchArea);
    m_patchArea->addWidget(m_selectCommit);
    m_patch = new DiffCodeView(true, m_patchArea);
    m_patch->setWrapsLines(wrapsLines);
    m_patch->setFilePath(m_store->displayPath());
    m_patchArea->addWidget(m_patch);
    patchLayout->addWidget(m_patchArea, 1);
    connect(m_wrap, &QCheckBox::toggled, m_patch, &DiffCodeView::setWrapsLines);
    split->addWidget(listPane);
    split->addWidget(patchPane);
    split->setSizes({400, 700});

    connect(m_store.get(), &LineHistoryStore::changed, this, [this] { refresh(); });
    refresh();
    m_store->load(false);
}

LineHistoryView::~LineHistoryView() {
    // Leaving the screen ends the history's work.
    m_store->close();
}

void LineHistoryView::refresh() {
    const LineHistoryStore& store = *m_store;
    m_revision->setText(store.oid() ? QString::fromStdString(*store.oid()) : store.revision());
    const std::vector<bindings::LineHistoryEntry>& entries = store.entries();
    if (m_commits.size() > entries.size()) {
        m_commits = {};
    }
    std::vector<bindings::CommitSummary> added;
    for (std::size_t index = m_commits.size(); index < entries.size(); ++index) {
        added.push_back(entries[index].commit);
    }
    m_commits.append(added);
    m_table->setInput(plainHistoryInput(
        m_commits, store.contentRevision(), store.epoch(), store.selectedOID(),
        [this](std::optional<std::string> oid) { m_store->setSelectedOID(std::move(oid)); },
        // A page that failed is not asked for again until the user retries it.
        [this] {
            if (m_store->hasMore() && !m_store->error()) {
                m_store->load(false);
            }
        }));
    if (!entries.empty()) {
        m_list->setCurrentWidget(m_table);
    } else if (store.loading()) {
        m_list->setCurrentWidget(m_loading);
    } else {
        m_empty->setDescription(store.error().value_or(LocalizedText::fileInspectionEmpty()));
        m_list->setCurrentWidget(m_empty);
    }
    m_error->setText(store.error().value_or(QString()));
    m_error->setVisible(store.error().has_value());
    m_errorRetry->setVisible(store.error().has_value());
    m_cancel->setVisible(store.loading());
    // After a failure the page is offered again through Retry only.
    m_loadMore->setVisible(!store.loading() && store.hasMore() && !store.error());
    m_retry->setVisible(!store.loading() && !(store.hasMore() && !store.error()) &&
                        entries.empty());
    showPatch();
}

void LineHistoryView::showPatch() {
    const bindings::LineHistoryEntry* entry = m_store->selectedEntry();
    if (entry == nullptr) {
        m_patchArea->setCurrentWidget(m_selectCommit);
        m_shownPatch.clear();
        return;
    }
    if (m_patchArea->currentWidget() != m_patch || m_shownPatch != entry->diff.text) {
        m_shownPatch = entry->diff.text;
        m_patch->setProjection(std::make_shared<const store::DiffCodeProjection>(
                                   store::DiffCodeProjection::fromDocument(entry->diff)),
                               true, true);
    }
    m_patchArea->setCurrentWidget(m_patch);
}

}  // namespace corvane::views
