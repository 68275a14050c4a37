/*
 * Builds the discard sheet once in the constructor, after which reload() derives the state of its
 * widgets from the store's confirmation. Input travels the other way: controls call the store or
 * assign it a changed confirmation, and the store's changed signal leads back to reload(). The
 * view keeps no choice of its own, so a control that is clicked shows what the store made of the
 * click. The phase decides what is open to the user: applying and the two written phases lock the
 * file choices, and applying also blocks dismissal.
 */
#include "views/status/file_discard_view.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "text/localized_text.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using bindings::FileChange;
using store::DiscardPreviewPhase;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// The limit up to which a longer preview is offered, 104857600 bytes.
constexpr std::uint64_t maximumPreviewBytes = 100 * 1024 * 1024;

// Path bytes need not be valid UTF-8, and decoding could turn two different paths into the same
// text. Base64 keeps them distinct and plain ASCII.
QString pathBase64(const std::vector<std::uint8_t>& path) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(path.data()), static_cast<qsizetype>(path.size()))
            .toBase64());
}

// Sets both roles because labels draw with WindowText and text widgets with Text. The palette is a
// copy, so it has to be given back to the widget.
void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

}  // namespace

FileDiscardView::FileDiscardView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    setMinimumSize(760, 540);
    resize(1000, 680);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* title = new QLabel(LocalizedText::fileDiscardTitle(), this);
    title->setTextFormat(Qt::PlainText);
    title->setAccessibleName(QStringLiteral("fileDiscard.dialog"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    m_path = new QLabel(this);
    // Left to its automatic format, a QLabel would render a path that looks like HTML as markup.
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_path);
    m_includeStaged =
        new QCheckBox(LocalizedText::forAction(LocalizedText::fileDiscardIncludeStaged()), this);
    // clicked comes only from the user, whereas toggled would also fire on the setChecked() in
    // reload() and send the store's own value back to it. The other check boxes here follow the
    // same rule.
    connect(m_includeStaged, &QCheckBox::clicked, this,
            [this](bool on) { m_store.setFileDiscardIncludesStaged(on); });
    layout->addWidget(m_includeStaged);
    m_scopeHint = new QLabel(this);
    m_scopeHint->setTextFormat(Qt::PlainText);
    m_scopeHint->setWordWrap(true);
    m_scopeHint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_scopeHint);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* listPane = new QWidget(split);
    listPane->setMinimumWidth(240);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_filter = new QLineEdit(listPane);
    m_filter->setPlaceholderText(LocalizedText::changesFilter());
    m_filter->setAccessibleName(QStringLiteral("fileDiscard.filter"));
    // textEdited is not emitted for the setText() in reload(), so text that came from the store is
    // not written back.
    connect(m_filter, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Filtering only narrows the rows shown; it never prepares again.
        if (auto confirmation = m_store.fileDiscardConfirmation()) {
            confirmation->search = text;
            m_store.assignFileDiscardConfirmation(std::move(confirmation));
        }
    });
    auto* filterBox = new QWidget(listPane);
    auto* filterLayout = new QVBoxLayout(filterBox);
    filterLayout->setContentsMargins(8, 8, 8, 8);
    filterLayout->addWidget(m_filter);
    listLayout->addWidget(filterBox);
    m_selectAll =
        new QCheckBox(LocalizedText::forAction(LocalizedText::fileDiscardSelectAll()), listPane);
    connect(m_selectAll, &QCheckBox::clicked, this,
            [this](bool on) { m_store.setVisibleFileDiscardPathsSelected(on); });
    auto* selectAllBox = new QWidget(listPane);
    auto* selectAllLayout = new QVBoxLayout(selectAllBox);
    selectAllLayout->setContentsMargins(10, 0, 10, 8);
    selectAllLayout->addWidget(m_selectAll);
    listLayout->addWidget(selectAllBox);
    // Page 0 is the label for an empty list. The table becomes page 1 in the first reload(), which
    // has the rows to make it from.
    m_listStack = new QStackedWidget(listPane);
    auto* noFiles = new QLabel(LocalizedText::fileDiscardNoFiles(), m_listStack);
    noFiles->setTextFormat(Qt::PlainText);
    noFiles->setWordWrap(true);
    noFiles->setAlignment(Qt::AlignCenter);
    noFiles->setForegroundRole(QPalette::PlaceholderText);
    m_listStack->addWidget(noFiles);
    listLayout->addWidget(m_listStack, 1);

    auto* previewPane = new QWidget(split);
    previewPane->setMinimumWidth(340);
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    m_previewHeader = new QLabel(previewPane);
    m_previewHeader->setTextFormat(Qt::PlainText);
    m_previewHeader->setContentsMargins(10, 10, 10, 10);
    m_previewHeader->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    previewLayout->addWidget(m_previewHeader);
    m_notice = new QLabel(previewPane);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setContentsMargins(10, 10, 10, 10);
    setForeground(m_notice, systemOrange());
    previewLayout->addWidget(m_notice);
    // Pages are chosen by number in reload(): 0 preparing, 1 prepared, 2 the hint. Adding them in
    // another order would show the wrong one.
    m_previewStack = new QStackedWidget(previewPane);
    auto* preparing = new QWidget(m_previewStack);
    auto* preparingLayout = new QVBoxLayout(preparing);
    preparingLayout->addStretch(1);
    auto* spinner = new QProgressBar(preparing);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    preparingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* preparingText = new QLabel(LocalizedText::fileDiscardPreparing(), preparing);
    preparingText->setAlignment(Qt::AlignCenter);
    preparingLayout->addWidget(preparingText);
    preparingLayout->addStretch(1);
    m_previewStack->addWidget(preparing);
    auto* prepared = new QWidget(m_previewStack);
    auto* preparedLayout = new QVBoxLayout(prepared);
    preparedLayout->setContentsMargins(0, 0, 0, 0);
    m_noTextDiff = new QLabel(LocalizedText::fileDiscardNoTextDiff(), prepared);
    m_noTextDiff->setWordWrap(true);
    m_noTextDiff->setContentsMargins(10, 10, 10, 10);
    m_noTextDiff->setForegroundRole(QPalette::PlaceholderText);
    preparedLayout->addWidget(m_noTextDiff);
    m_truncation = new QWidget(prepared);
    auto* truncationLayout = new QHBoxLayout(m_truncation);
    truncationLayout->setContentsMargins(10, 10, 10, 10);
    auto* truncationText = new QLabel(LocalizedText::fileDiscardTruncated(), m_truncation);
    truncationText->setWordWrap(true);
    setForeground(truncationText, systemOrange());
    m_loadMore =
        new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), m_truncation);
    connect(m_loadMore, &QPushButton::clicked, this,
            [this] { m_store.loadMoreFileDiscardPreview(); });
    truncationLayout->addWidget(truncationText, 1);
    truncationLayout->addWidget(m_loadMore);
    preparedLayout->addWidget(m_truncation);
    m_diff = new QPlainTextEdit(prepared);
    m_diff->setReadOnly(true);
    // Without wrapping, each line of the diff stays one line on the screen and its columns remain
    // aligned.
    m_diff->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_diff->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_diff->setAccessibleName(QStringLiteral("fileDiscard.diff"));
    preparedLayout->addWidget(m_diff, 1);
    m_previewStack->addWidget(prepared);
    auto* hint = new QLabel(LocalizedText::fileDiscardPreviewHint(), m_previewStack);
    hint->setAlignment(Qt::AlignCenter);
    hint->setForegroundRole(QPalette::PlaceholderText);
    m_previewStack->addWidget(hint);
    previewLayout->addWidget(m_previewStack, 1);
    split->addWidget(listPane);
    split->addWidget(previewPane);
    // Extra width goes to the preview, which is pane 1, while the file list keeps its size.
    split->setStretchFactor(1, 1);
    split->setSizes({300, 700});
    layout->addWidget(split, 1);

    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAccessibleName(QStringLiteral("fileDiscard.selectionCount"));
    layout->addWidget(m_count);
    // Selected files the filter hides are still discarded: they are named here.
    m_hidden = new QLabel(this);
    m_hidden->setTextFormat(Qt::PlainText);
    m_hidden->setWordWrap(true);
    m_hidden->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_hidden);
    m_deleteUntracked =
        new QCheckBox(LocalizedText::forAction(LocalizedText::fileDiscardDeleteUntracked()), this);
    setForeground(m_deleteUntracked, systemOrange());
    m_deleteUntracked->setAccessibleName(QStringLiteral("fileDiscard.deleteUntracked"));
    // Deleting untracked files has a confirmation of its own, kept in the store apart from the
    // selection.
    connect(m_deleteUntracked, &QCheckBox::clicked, this, [this](bool on) {
        if (auto confirmation = m_store.fileDiscardConfirmation()) {
            confirmation->confirmsUntrackedDeletion = on;
            m_store.assignFileDiscardConfirmation(std::move(confirmation));
        }
    });
    layout->addWidget(m_deleteUntracked);

    auto* bar = new QHBoxLayout;
    m_retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), this);
    // In a dialog, an auto-default button takes over Return when it gets the focus. Retry and the
    // confirm button opt out, so that Return stays with Cancel.
    m_retry->setAutoDefault(false);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        const auto& confirmation = m_store.fileDiscardConfirmation();
        if (!confirmation) {
            return;
        }
        // Retry has two meanings. In the written phases only the refresh is repeated, since the
        // discard itself is not to be run again; in the others the plan is prepared anew.
        if (confirmation->phase == DiscardPreviewPhase::writtenRefreshFailed ||
            confirmation->phase == DiscardPreviewPhase::writtenVerificationWarning) {
            m_store.retryFileDiscardRefresh();
        } else {
            m_store.prepareFileDiscardPlan();
        }
    });
    m_busy = new QProgressBar(this);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumWidth(60);
    m_cancel = new QPushButton(this);
    // Return presses Cancel, never the destructive button.
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismissUnlessApplying(); });
    m_confirm = new QPushButton(this);
    m_confirm->setAutoDefault(false);
    m_confirm->setAccessibleName(QStringLiteral("fileDiscard.confirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { m_store.confirmFileDiscard(); });
    bar->addWidget(m_retry);
    bar->addStretch(1);
    bar->addWidget(m_busy);
    bar->addWidget(m_cancel);
    bar->addWidget(m_confirm);
    layout->addLayout(bar);

    // Escape takes the same way out as Cancel, so neither can close the sheet while files are
    // being discarded.
    onEscape = [this] { dismissUnlessApplying(); };
    // The confirmation alone is not enough: reload() also asks the store whether it is mutating,
    // for Retry, which generation it is at, for staleness, and whether confirming is allowed.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::fileDiscardConfirmation:
            case StoreProperty::isMutating:
            case StoreProperty::isOpening:
            case StoreProperty::snapshot:
                reload();
                break;
            default:
                break;
        }
    });
    // The first fill, which also makes the file table; no signal has reached the view before this.
    reload();
}

void FileDiscardView::dismissUnlessApplying() {
    const auto& confirmation = m_store.fileDiscardConfirmation();
    // Only the applying phase holds the sheet open. With no confirmation left the dismissal still
    // goes through to the store.
    if (!confirmation || confirmation->phase != DiscardPreviewPhase::applying) {
        m_store.dismissFileDiscardConfirmation();
    }
}

// Can run any number of times, as it sets the widgets from the current confirmation and not from
// what they showed before. Without a confirmation they stay as they are.
void FileDiscardView::reload() {
    const auto& request = m_store.fileDiscardConfirmation();
    if (!request) {
        return;
    }
    const store::FileDiscardConfirmation& confirmation = *request;
    const DiscardPreviewPhase phase = confirmation.phase;
    const bool busy = phase == DiscardPreviewPhase::applying;
    const bool written = phase == DiscardPreviewPhase::writtenRefreshFailed ||
                         phase == DiscardPreviewPhase::writtenVerificationWarning;
    // Once the discard is running or done, changing the scope, filter or selection would no longer
    // match what it acted on.
    const bool locked = busy || written;
    // The phase still says ready, but the repository has moved on since: a plan made at generation
    // 4 is stale when the store is at 5.
    const bool staleReady = phase == DiscardPreviewPhase::ready &&
                            confirmation.repositoryGeneration != m_store.repositoryGeneration();

    m_path->setText(confirmation.repositoryPath);
    m_includeStaged->setChecked(confirmation.includeStaged);
    m_includeStaged->setEnabled(!locked);
    m_scopeHint->setText(confirmation.includeStaged ? LocalizedText::fileDiscardHeadHint()
                                                    : LocalizedText::fileDiscardIndexHint());
    // Setting the text moves the cursor to the end, so while the user types in the middle the
    // equal text is left alone.
    if (m_filter->text() != confirmation.search) {
        m_filter->setText(confirmation.search);
    }
    m_filter->setEnabled(!locked);

    const std::vector<FileChange> discardable = confirmation.discardableChanges();
    const std::vector<FileChange> filtered = confirmation.filteredChanges();
    // all_of is true for an empty range, so without the first test a filter that matches nothing
    // would show the box checked. With three rows visible and two selected it is unchecked.
    const bool allVisible =
        !filtered.empty() && !confirmation.selectedPaths.empty() &&
        std::all_of(filtered.begin(), filtered.end(), [&](const FileChange& change) {
            return confirmation.selectedPaths.contains(change.path);
        });
    m_selectAll->setChecked(allVisible);
    m_selectAll->setEnabled(!locked);

    views::NativeList<FileChange> list;
    const std::vector<FileChange> listed = confirmation.listedChanges();
    list.rows = listed;
    // Rows are identified by the raw path, so two whose display texts look alike remain separate.
    list.id = [](const FileChange& change) { return views::NativeListIdentity::of(change.path); };
    list.columns = {
        {QStringLiteral("status"),
         {},
         42,
         false,
         [](const FileChange& change) {
             // An untracked file shows a single "?"; others join the index and worktree status, so
             // "A" and "M" become "AM".
             views::NativeListText text;
             text.title = change.kind == bindings::FileChangeKind::untracked
                              ? QStringLiteral("?")
                              : QString::fromStdString(change.indexStatus + change.worktreeStatus);
             text.monospaced = true;
             return text;
         }},
        {QStringLiteral("path"),
         {},
         250,
         true,
         [](const FileChange& change) {
             views::NativeListText text;
             text.title = QString::fromStdString(change.displayPath);
             // The submodule's reason takes precedence over an old path; a row with neither gets
             // an empty subtitle.
             text.subtitle = change.isSubmodule
                                 ? LocalizedText::fileDiscardSubmoduleRow()
                                 : QString::fromStdString(change.originalDisplayPath.value_or(""));
             return text;
         }},
    };
    list.source = views::NativeListIdentity::of(confirmation.id);
    if (confirmation.previewPath) {
        list.selectedID = views::NativeListIdentity::of(*confirmation.previewPath);
    }
    // Two lines where a row says more than its path: a rename's old path, a submodule's reason.
    const bool subtitled = std::any_of(listed.begin(), listed.end(), [](const FileChange& change) {
        return change.isSubmodule || change.originalDisplayPath.has_value();
    });
    // The height holds for the whole table, so a single rename or submodule raises every row from
    // 30 to 44.
    list.rowHeight = subtitled ? 44 : 30;
    list.accessibilityID = QStringLiteral("fileDiscard.files");
    list.rowAccessibilityID = [](const FileChange& change) {
        return QStringLiteral("fileDiscard.file.") + pathBase64(change.path);
    };
    list.isEnabled = !locked;
    list.onSelect = [this](const FileChange& change) {
        m_store.setFileDiscardPreviewPath(change.path);
    };
    // The callback below outlives this call inside the table, so it gets a set of its own instead
    // of a reference into a confirmation that may be replaced.
    const std::set<std::vector<std::uint8_t>> selected = confirmation.selectedPaths;
    list.isChecked = [selected](const FileChange& change) {
        return selected.contains(change.path);
    };
    // Submodules are listed with their reason but cannot be ticked.
    list.canCheck = [](const FileChange& change) { return !change.isSubmodule; };
    list.onCheck = [this](const FileChange& change, bool checked) {
        m_store.setFileDiscardPathSelected(change.path, checked);
    };
    // Made once and then updated, so the stack keeps one table page and the number 1 stays right.
    if (!m_files) {
        m_files = new views::NativeListTableView(list, m_listStack);
        m_listStack->addWidget(m_files);
    } else {
        m_files->update(list);
    }
    m_listStack->setCurrentIndex(listed.empty() ? 0 : 1);

    QString header = LocalizedText::diffTitle();
    if (confirmation.previewPath) {
        // Searches all changes, not just the rows listed, so the header keeps the file's name when
        // the filter hides it. A path not found leaves the general title.
        for (const FileChange& change : confirmation.changes) {
            if (change.path == *confirmation.previewPath) {
                header = QString::fromStdString(change.displayPath);
                break;
            }
        }
    }
    m_previewHeader->setText(header);
    // An error takes precedence over the stale notice. With neither, the old text stays in the
    // label, which is then hidden.
    if (confirmation.error) {
        m_notice->setText(*confirmation.error);
    } else if (staleReady) {
        m_notice->setText(LocalizedText::fileDiscardStale());
    }
    m_notice->setVisible(confirmation.error.has_value() || staleReady);
    // Tested first, so a document still held from an earlier preparation is not shown while a new
    // one is on its way.
    if (phase == DiscardPreviewPhase::preparing) {
        m_previewStack->setCurrentIndex(0);
    } else if (confirmation.prepared) {
        const bindings::DiffDocument& diff = confirmation.prepared->diff;
        m_noTextDiff->setVisible(diff.text.empty());
        m_truncation->setVisible(diff.isTruncated);
        // At the limit the button goes but the truncation notice stays, so the user still learns
        // that the diff is incomplete.
        m_loadMore->setVisible(confirmation.maxBytes < maximumPreviewBytes);
        const QString text = QString::fromStdString(diff.text);
        // Setting the text resets the scroll position and selection, and reload() also runs for
        // changes that leave the diff as it was.
        if (m_diff->toPlainText() != text) {
            m_diff->setPlainText(text);
        }
        m_previewStack->setCurrentIndex(1);
    } else {
        m_previewStack->setCurrentIndex(2);
    }

    // Counted over the discardable files and not the filtered ones, because a selected file that
    // the filter hides is deleted too.
    std::int64_t untracked = 0;
    for (const FileChange& change : discardable) {
        if (change.kind == bindings::FileChangeKind::untracked && selected.contains(change.path)) {
            ++untracked;
        }
    }
    // The whole selection, hidden files included; the confirm button names the same number.
    const auto count = static_cast<std::int64_t>(selected.size());
    m_count->setText(LocalizedText::fileDiscardSelection(count, untracked));
    // With a, b and c selected and a filter that leaves only a, the label reads "b, c".
    QStringList hidden;
    for (const FileChange& change : discardable) {
        const bool shown =
            std::any_of(filtered.begin(), filtered.end(),
                        [&](const FileChange& row) { return row.path == change.path; });
        if (!shown && selected.contains(change.path)) {
            hidden.push_back(QString::fromStdString(change.displayPath));
        }
    }
    m_hidden->setText(hidden.join(QStringLiteral(", ")));
    m_hidden->setVisible(!hidden.isEmpty());
    // The extra confirmation is asked for only while the selection holds an untracked file.
    m_deleteUntracked->setVisible(untracked > 0);
    m_deleteUntracked->setChecked(confirmation.confirmsUntrackedDeletion);
    m_deleteUntracked->setEnabled(!locked);

    // A plan that is ready and current needs no retry; one that is stale, failed or written with a
    // problem does.
    const bool retries = phase == DiscardPreviewPhase::stale ||
                         phase == DiscardPreviewPhase::failed || staleReady || written;
    m_retry->setVisible(retries);
    m_retry->setEnabled(!m_store.isMutating());
    m_busy->setVisible(busy);
    // After the write there is nothing left to cancel, so the same button offers to close.
    m_cancel->setText(LocalizedText::forAction(written ? LocalizedText::actionClose()
                                                       : LocalizedText::actionCancel()));
    // Matches the guard in dismissUnlessApplying(), which covers Escape as well.
    m_cancel->setEnabled(!busy);
    // The button names how many files it throws away.
    m_confirm->setText(LocalizedText::forAction(LocalizedText::actionDiscardSelectedFiles(count)));
    m_confirm->setToolTip(LocalizedText::discardTitle());
    // The store alone decides whether confirming is allowed, so its conditions are not repeated
    // here, where they could drift apart.
    m_confirm->setEnabled(m_store.canConfirmFileDiscard());
}

}  // namespace corvane::views
