/*
 * Builds the sheet that shows a commit's files and redraws it from the model whenever the model
 * reports a change. Clicks are passed to the model and change no page themselves; the answer comes
 * back through `changed`, and refresh() then picks the one page of the stacked body that fits the
 * model's state. Text is decoded on a worker and reaches its page later, guarded by a generation
 * number of its own. A second class keeps the tab's sheet in step with the model held by the
 * repository store: it presents a new model, dismisses the sheet of an old one and ends the model
 * when the sheet asks to close.
 */
#include "views/history/commit_tree_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/icons.h"
#include "previews/preview_text.h"
#include "store/diff_projection.h"
#include "store/repository_store.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/history/commit_tree_outline_model.h"
#include "views/history/commit_tree_store.h"
#include "views/kit/combo_box.h"
#include "views/kit/divider.h"
#include "views/kit/tab_sheet_host.h"
#include "views/previews/file_preview_pane.h"
#include "views/previews/preview_placeholder.h"
#include "views/previews/preview_text_file.h"

namespace corvane::views {

using text::LocalizedText;
using EntryKind = bindings::CommitTreeEntryKind;

namespace {

// An entry with mode 100644 and a size gives three parts: the mode, the size in words and the
// first 12 characters of its object id, with four spaces between them. Without a size there are
// two parts. An id shorter than 12 characters is used whole.
QString metadataOf(const bindings::CommitTreeEntry& entry) {
    QStringList parts{QString::fromStdString(entry.mode)};
    if (entry.size) {
        parts << text::byteCountText(*entry.size);
    }
    parts << QString::fromStdString(entry.oid.substr(0, 12));
    return parts.join(QStringLiteral("    "));
}

}  // namespace

// Creates all the widgets first and only then connects to the model and starts it, because
// refresh() uses nearly all of them without testing for null.
CommitTreeView::CommitTreeView(std::shared_ptr<CommitTreeStore> model, QWidget* parent)
    : SheetPanel(parent), m_model(std::move(model)) {
    const QString& oid = m_model->oid();
    setObjectName(QStringLiteral("commitTree"));
    setMinimumSize(800, 560);
    resize(1080, 720);
    // Escape and the Close button merely ask to be closed. Whoever presents the sheet decides what
    // follows and ends the model.
    onEscape = [this] { emit closeRequested(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(14, 14, 14, 14);
        auto* icon = new QLabel(header);
        icon->setPixmap(platform::symbolIcon(QStringLiteral("folder")).pixmap(16, 16));
        row->addWidget(icon);
        auto* title = new QLabel(LocalizedText::commitTreeBrowse(), header);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        row->addWidget(title);
        auto* commit = new QLabel(oid.left(12), header);
        commit->setTextFormat(Qt::PlainText);
        commit->setTextInteractionFlags(Qt::TextSelectableByMouse);
        commit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        commit->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(commit);
        row->addStretch(1);
        m_close = new QPushButton(LocalizedText::actionClose(), header);
        connect(m_close, &QPushButton::clicked, this, &CommitTreeView::closeRequested);
        row->addWidget(m_close);
    }
    layout->addWidget(header);
    layout->addWidget(divider(this));

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    m_outline = new QTreeView(split);
    m_outline->setObjectName(QStringLiteral("commitTreeOutline"));
    m_outline->setHeaderHidden(true);
    // Lets the tree view take one row's height for all of them instead of measuring each, which
    // counts with thousands of entries. It holds only as long as all rows are equally high.
    m_outline->setUniformRowHeights(true);
    m_outline->setIndentation(15);
    m_outline->setMinimumWidth(220);
    m_outline->setMaximumWidth(520);
    m_outlineModel = new CommitTreeOutlineModel(*m_model, this);
    m_outline->setModel(m_outlineModel);
    // setModel() creates the selection model, so this connection has to come after it. A change
    // made with the keyboard arrives here just like a click, since both move the current row.
    connect(m_outline->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                CommitTreeNode* node = CommitTreeOutlineModel::nodeAt(current);
                m_model->select(node);
                if (node != nullptr && node->isStatusRow) {
                    // A status row loads or retries; the selection stays where it was.
                    const QModelIndex selected = m_outlineModel->indexOf(m_model->selected());
                    // Putting the selection back changes the current index once more. With the
                    // signals blocked, that does not call this handler again from within itself.
                    const QSignalBlocker quiet(m_outline->selectionModel());
                    m_outline->selectionModel()->setCurrentIndex(
                        selected, QItemSelectionModel::ClearAndSelect);
                }
            });
    split->addWidget(m_outline);

    auto* pane = new QWidget(split);
    pane->setMinimumWidth(460);
    {
        auto* column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* top = new QWidget(pane);
        auto* topColumn = new QVBoxLayout(top);
        topColumn->setContentsMargins(10, 10, 10, 10);
        topColumn->setSpacing(8);
        m_title = new QLabel(top);
        m_title->setObjectName(QStringLiteral("commitTreeSelectedPath"));
        m_title->setTextFormat(Qt::PlainText);
        m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont semibold = m_title->font();
        semibold.setWeight(QFont::DemiBold);
        m_title->setFont(semibold);
        topColumn->addWidget(m_title);
        auto* controls = new QHBoxLayout();
        auto* modes = new QButtonGroup(top);
        // The pass with `false` makes the preview button and the pass with `true` the diff button;
        // the flag also picks the member that keeps the button and the mode it asks for.
        for (const bool diff : {false, true}) {
            auto* button = new QToolButton(top);
            button->setCheckable(true);
            button->setText(diff ? LocalizedText::commitTreeParentDiff()
                                 : LocalizedText::commitTreePreview());
            // A button group is exclusive by default, so checking one of the two buttons releases
            // the other.
            modes->addButton(button);
            controls->addWidget(button);
            (diff ? m_diffMode : m_previewMode) = button;
            // clicked() comes from the user and not from setChecked(), so the state that refresh()
            // sets does not come back as a request to change the mode.
            connect(button, &QToolButton::clicked, this, [this, diff] {
                m_model->setMode(diff ? CommitTreeStore::Mode::diff
                                      : CommitTreeStore::Mode::preview);
            });
        }
        m_parents = new ComboBox(top);
        m_parents->setAccessibleName(LocalizedText::historyParents());
        m_parents->setMaximumWidth(160);
        // activated() is sent for the user's choice and not for setCurrentIndex(), so refresh()
        // can set the box without starting a read. The position in the box is the parent index
        // itself, because refresh() adds the parents in their order.
        connect(m_parents, &QComboBox::activated, this,
                [this](int index) { m_model->setParentIndex(static_cast<std::uint32_t>(index)); });
        controls->addWidget(m_parents);
        controls->addStretch(1);
        m_history = new QPushButton(LocalizedText::fileInspectionHistory(), top);
        connect(m_history, &QPushButton::clicked, this, [this] { m_model->openInspection(false); });
        m_blame = new QPushButton(LocalizedText::fileInspectionBlame(), top);
        connect(m_blame, &QPushButton::clicked, this, [this] { m_model->openInspection(true); });
        controls->addWidget(m_history);
        controls->addWidget(m_blame);
        topColumn->addLayout(controls);
        column->addWidget(top);
        column->addWidget(divider(pane));

        m_body = new QStackedWidget(pane);
        m_loadingPage = new QWidget(m_body);
        {
            auto* loading = new QVBoxLayout(m_loadingPage);
            loading->setSpacing(12);
            loading->addStretch();
            auto* bar = new QProgressBar(m_loadingPage);
            // An empty range makes the bar a busy indicator; the model offers no progress to show.
            bar->setRange(0, 0);
            bar->setMaximumWidth(160);
            loading->addWidget(bar, 0, Qt::AlignHCenter);
            auto* note = new QLabel(LocalizedText::commitTreeLoading(), m_loadingPage);
            note->setAlignment(Qt::AlignCenter);
            loading->addWidget(note);
            auto* cancel = new QPushButton(LocalizedText::actionCancel(), m_loadingPage);
            connect(cancel, &QPushButton::clicked, this, [this] { m_model->cancelContent(); });
            loading->addWidget(cancel, 0, Qt::AlignHCenter);
            loading->addStretch();
        }
        m_failed = new PreviewPlaceholder(QStringLiteral("exclamationmark.triangle"),
                                          LocalizedText::commitTreeFailed(), m_body);
        auto* retry =
            new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), m_failed);
        // Reads the same selection again with the mode, parent and limit in force, which also
        // serves after the user has cancelled a read.
        connect(retry, &QPushButton::clicked, this, [this] { m_model->loadSelectedContent(); });
        m_failed->addAction(retry);
        m_select = new PreviewPlaceholder(QStringLiteral("folder"),
                                          LocalizedText::commitTreeSelect(), m_body);
        m_select->setDescription(LocalizedText::commitTreeSelectHint());
        m_directory = new PreviewPlaceholder(QStringLiteral("folder"),
                                             LocalizedText::commitTreeDirectory(), m_body);
        m_directory->setDescription(LocalizedText::commitTreeDirectoryHint());
        m_noDiff =
            new PreviewPlaceholder(QStringLiteral("doc"), LocalizedText::diffNoTextTitle(), m_body);
        m_noDiff->setDescription(LocalizedText::commitTreeUnchanged());
        m_submodule = new PreviewPlaceholder(QStringLiteral("shippingbox"),
                                             LocalizedText::commitTreeSubmodule(), m_body);
        m_textPage = textPage(m_body);
        m_diffPage = new QWidget(m_body);
        {
            auto* diffColumn = new QVBoxLayout(m_diffPage);
            diffColumn->setContentsMargins(0, 0, 0, 0);
            // The diff view of the rest of the program, read-only: no line actions, wrapped.
            m_diff = new DiffCodeView(true, m_diffPage);
            m_diff->setObjectName(QStringLiteral("commitTreeDiff"));
            m_diff->setWrapsLines(true);
            diffColumn->addWidget(m_diff);
        }
        m_richPage = new QWidget(m_body);
        {
            auto* richColumn = new QVBoxLayout(m_richPage);
            richColumn->setContentsMargins(0, 0, 0, 0);
            richColumn->setSpacing(0);
            m_richMetadata = new QLabel(m_richPage);
            m_richMetadata->setTextFormat(Qt::PlainText);
            m_richMetadata->setContentsMargins(8, 8, 8, 8);
            m_richMetadata->setForegroundRole(QPalette::PlaceholderText);
            richColumn->addWidget(m_richMetadata);
            richColumn->addWidget(divider(m_richPage));
            m_preview = new FilePreviewPane(m_richPage);
            richColumn->addWidget(m_preview, 1);
        }
        // The casts give the list one element type, since a braced list cannot mix QWidget and
        // PreviewPlaceholder pointers. A page left out here would never be in the stack, and
        // refresh() could not switch to it.
        for (QWidget* page :
             {m_loadingPage, static_cast<QWidget*>(m_failed), static_cast<QWidget*>(m_select),
              static_cast<QWidget*>(m_directory), static_cast<QWidget*>(m_noDiff),
              static_cast<QWidget*>(m_submodule), m_textPage, m_diffPage, m_richPage}) {
            m_body->addWidget(page);
        }
        column->addWidget(m_body, 1);

        // This strip lies below the stacked body rather than inside a page, so the text page and
        // the diff page share it.
        m_truncation = new QWidget(pane);
        m_truncation->setAutoFillBackground(true);
        m_truncation->setBackgroundRole(QPalette::Window);
        auto* bar = new QHBoxLayout(m_truncation);
        bar->setContentsMargins(10, 10, 10, 10);
        auto* warning = new QLabel(m_truncation);
        warning->setPixmap(
            platform::symbolIcon(QStringLiteral("exclamationmark.triangle")).pixmap(14, 14));
        bar->addWidget(warning);
        auto* note = new QLabel(LocalizedText::commitTreeTruncated(), m_truncation);
        note->setForegroundRole(QPalette::PlaceholderText);
        bar->addWidget(note);
        bar->addStretch(1);
        m_loadMore = new QPushButton(LocalizedText::historyLoadMore(), m_truncation);
        connect(m_loadMore, &QPushButton::clicked, this, [this] { m_model->loadMoreContent(); });
        bar->addWidget(m_loadMore);
        m_limit = new QLabel(m_truncation);
        m_limit->setForegroundRole(QPalette::PlaceholderText);
        bar->addWidget(m_limit);
        column->addWidget(m_truncation);
    }
    split->addWidget(pane);
    // Extra width goes to the content pane at index 1, while the outline keeps its size when the
    // window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({300, 700});
    layout->addWidget(split, 1);
    layout->addWidget(divider(this));
    auto* footer = new QLabel(LocalizedText::commitTreeSnapshot(), this);
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(footer);

    // Connected before start(), which reports the loading state while it is still running.
    connect(m_model.get(), &CommitTreeStore::changed, this, &CommitTreeView::refresh);
    m_model->start();
    // start() does nothing and sends no signal for a model that is already open, opening or
    // closed, so the first drawing cannot be left to the signal.
    refresh();
}

CommitTreeView::~CommitTreeView() {
    // The model is shared and may outlive the view, so its reads are ended explicitly. If it was
    // still open, this sends `changed` and refresh() runs a last time. That works because the
    // child widgets are destroyed later, by the base class.
    m_model->close();
}

CommitTreeSheets::CommitTreeSheets(store::RepositoryStore& store, TabSheetHost& host)
    : QObject(&host), m_store(store), m_host(host) {
    connect(&m_store, &store::RepositoryStore::changed, this,
            [this](store::StoreProperty property) {
                if (property == store::StoreProperty::commitTree) {
                    reload();
                }
            });
    // A model may have been published before this object existed, and no signal would tell of it.
    reload();
}

// Brings the sheet in line with the store's current model. It can be called at any time: the same
// model keeps its sheet, another model replaces the sheet, and no model takes it away.
void CommitTreeSheets::reload() {
    auto model = std::dynamic_pointer_cast<CommitTreeStore>(m_store.commitTree());
    // Rebuilding the sheet for an unchanged model would lose its expanded folders and scroll
    // position, and the old view's destructor would close the model that the new one shares.
    if (m_sheet && model && &m_sheet->model() == model.get()) {
        return;
    }
    // The host may be showing some other sheet by now, and that one must not be dismissed.
    if (m_sheet && m_host.sheet() == m_sheet) {
        m_host.dismiss();
    }
    // Forgotten before the new model is looked at, so that m_sheet is null when there is nothing
    // to show.
    m_sheet.clear();
    if (!model) {
        return;
    }
    m_sheet = new CommitTreeView(model);
    connect(m_sheet, &CommitTreeView::closeRequested, this, [this, shown = model.get()] {
        // The sheet's end closes the model; the store lets it go when it is still the one shown.
        if (m_store.commitTree().get() == static_cast<store::TabSubModel*>(shown)) {
            m_store.commitTree()->stop();
            m_store.assignCommitTree(nullptr);
        }
    });
    // Presented after the connection is made, so a request to close cannot be missed.
    m_host.present(m_sheet);
}

// Decoded and laid out as rows on a worker, and only when the object or its loaded length
// changed, so that a redraw keeps the scroll position: 10 MiB of text take longer than a frame.
void CommitTreeView::showTextOf(const bindings::CommitTreePreview& preview) {
    // Links take a separate path on the worker below, so the kind is noted here and copied into
    // the closure.
    const bool link = preview.entry.kind == EntryKind::symlink;
    // The key under which the shown text is remembered. Loading more of the same object changes
    // the byte count, say from 2,097,152 to 4,194,304, and so leads to a new decoding. The kind
    // belongs to it because equal bytes are decoded differently for a link and for a file.
    auto source = std::make_tuple(preview.entry.oid, preview.bytes.size(), preview.isTruncated,
                                  static_cast<int>(preview.entry.kind));
    if (source == m_textSource) {
        return;
    }
    m_textSource = std::move(source);
    // Marks the newest request, so that a slow decoding for an earlier entry cannot overwrite a
    // later one.
    const std::uint64_t generation = ++m_textGeneration;
    m_textSettled = false;
    m_shownText.reset();
    // Text and binary note are both hidden until the outcome is known; otherwise the old text
    // would stand under the new entry's metadata.
    m_text->setVisible(false);
    m_binary->setVisible(false);
    struct Decoded {
        std::optional<QString> text;
        std::shared_ptr<const store::DiffCodeProjection> rows;
    };
    auto* watcher = new QFutureWatcher<Decoded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Comes before the test for an outdated result, so that the watcher of a dropped decoding
        // is released too.
        watcher->deleteLater();
        if (generation != m_textGeneration) {
            return;
        }
        Decoded decoded = watcher->future().result();
        m_shownText = std::move(decoded.text);
        // No text means that the bytes could not be shown as text, and the binary note takes the
        // place of the code view. After this exactly one of the two is visible.
        if (m_shownText) {
            m_text->setProjection(std::move(decoded.rows), true, true);
        }
        m_text->setVisible(m_shownText.has_value());
        m_binary->setVisible(!m_shownText.has_value());
        m_textSettled = true;
    });
    // The future is set after finished() is connected, since a short text may be decoded before
    // the next statement runs. The closure has its own copy of the bytes, because the model may
    // drop its preview while the worker is still decoding.
    watcher->setFuture(
        QtConcurrent::run([bytes = preview.bytes, truncated = preview.isTruncated, link] {
            const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            Decoded decoded;
            // A link's target is shown whatever its bytes, each broken sequence replaced.
            decoded.text = link ? std::optional<QString>(QString::fromUtf8(
                                      view.data(), static_cast<qsizetype>(view.size())))
                                : previews::decodePreviewText(view, truncated);
            // Laying out the rows is part of the worker's share too, which leaves the main thread
            // only to hand them to the code view.
            if (decoded.text) {
                decoded.rows = textPreviewRows(*decoded.text);
            }
            return decoded;
        }));
}

// Creates the page and, on the way, sets the members for its labels, code view and binary note, so
// it must run before the first refresh(). The code view and the note share the stretching space:
// showTextOf() shows one or the other, while refresh() decides about the link title.
QWidget* CommitTreeView::textPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_metadata = new QLabel(page);
    m_metadata->setObjectName(QStringLiteral("commitTreeMetadata"));
    m_metadata->setTextFormat(Qt::PlainText);
    m_metadata->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_metadata->setContentsMargins(8, 8, 8, 8);
    m_metadata->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_metadata);
    column->addWidget(divider(page));
    m_symlinkTitle = new QLabel(LocalizedText::commitTreeSymlink(), page);
    m_symlinkTitle->setContentsMargins(12, 12, 12, 0);
    column->addWidget(m_symlinkTitle);
    m_text = new DiffCodeView(false, page);
    m_text->setObjectName(QStringLiteral("commitTreeText"));
    m_text->setWrapsLines(false);
    column->addWidget(m_text, 1);
    m_binary = new PreviewPlaceholder(QStringLiteral("doc"), LocalizedText::historyBinary(), page);
    m_binary->setDescription(LocalizedText::commitTreeBinaryHint());
    column->addWidget(m_binary, 1);
    return page;
}

void CommitTreeView::showDiff(const bindings::DiffDocument& document, const QString& path) {
    // Laid out again only for another diff, so that a redraw keeps the scroll position.
    if (m_shownDiff == document.text && m_shownDiffPath == path) {
        return;
    }
    // Text and path are both remembered because two files can have the same diff text, and the
    // view is told the path as well.
    m_shownDiff = document.text;
    m_shownDiffPath = path;
    m_diff->setFilePath(path);
    m_diff->setProjection(std::make_shared<const store::DiffCodeProjection>(
                              store::DiffCodeProjection::fromDocument(document)),
                          true, true);
}

// Derives everything shown from the model's present state, so it can run at any time and any
// number of times. The order of the tests below is the order of precedence: loading, then an
// error, then what is selected, then the content for the mode. Expensive parts are skipped when
// their input has not changed.
void CommitTreeView::refresh() {
    const CommitTreeStore& model = *m_model;
    CommitTreeNode* selected = model.selected();
    // Null when nothing is selected or the root is. Otherwise it points into the node, which the
    // model keeps for its whole life.
    const bindings::CommitTreeEntry* entry =
        selected != nullptr && selected->entry ? &*selected->entry : nullptr;
    m_title->setText(entry ? QString::fromStdString(entry->displayPath)
                           : LocalizedText::commitTreeFiles());
    const bool diff = model.mode() == CommitTreeStore::Mode::diff;
    // An exclusive group ignores the attempt to uncheck its checked button. On a change to the
    // diff this line therefore has no effect, and the next one releases the preview button by
    // checking the other.
    m_previewMode->setChecked(!diff);
    m_diffMode->setChecked(diff);
    const auto& parents = model.parents();
    // A commit with one parent or none leaves nothing to choose, so the box appears for merges,
    // and there only for a diff.
    m_parents->setVisible(diff && parents.size() > 1);
    // The parents arrive once, when the tree has been opened, so comparing the counts is enough to
    // fill the box a single time. With two parents the items read like "1: 1a2b3c4d" and "2:
    // 5e6f7a8b"; the labels count from 1 while the index sent to the model counts from 0.
    if (m_parents->count() != static_cast<int>(parents.size())) {
        m_parents->clear();
        for (std::size_t index = 0; index < parents.size(); ++index) {
            m_parents->addItem(QString::number(index + 1) + QStringLiteral(": ") +
                               QString::fromStdString(parents[index].substr(0, 8)));
        }
    }
    m_parents->setCurrentIndex(static_cast<int>(model.parentIndex()));
    m_history->setEnabled(model.canOpenInspection(false));
    m_blame->setEnabled(model.canOpenInspection(true));

    bool truncated = false;
    // Stays null when no branch has anything to show, for example in preview mode when neither
    // kind of preview is there; the body is then hidden.
    QWidget* page = nullptr;
    if (model.isLoading()) {
        page = m_loadingPage;
    } else if (model.error()) {
        m_failed->setDescription(*model.error());
        page = m_failed;
    } else if (selected == nullptr) {
        page = m_select;
    } else if (selected->isExpandable()) {
        page = m_directory;
    } else if (diff) {
        if (model.document()) {
            truncated = model.document()->isTruncated;
            // An empty diff means that the entry is the same in the chosen parent, which gets a
            // note instead of an empty code view.
            if (model.document()->text.empty()) {
                page = m_noDiff;
            } else {
                // `entry` cannot be null here: the selection is neither a status row, which
                // select() never stores, nor the root, which the test for folders has caught.
                showDiff(*model.document(), QString::fromStdString(entry->displayPath));
                page = m_diffPage;
            }
        }
    } else if (model.filePreview() && entry) {
        // The rich preview brings no tree entry along, so the metadata comes from the selected
        // node. The text branch below uses the entry that was read together with the bytes.
        m_richMetadata->setText(metadataOf(*entry));
        m_preview->setStore(model.filePreview());
        page = m_richPage;
    } else if (model.preview()) {
        const bindings::CommitTreePreview& preview = *model.preview();
        truncated = preview.isTruncated;
        m_metadata->setText(metadataOf(preview.entry));
        // A submodule has no content in this repository. Its object id names a commit of the other
        // repository and is shown in full.
        if (preview.entry.kind == EntryKind::gitlink) {
            m_submodule->setDescription(QString::fromStdString(preview.entry.oid));
            page = m_submodule;
        } else {
            // Set on each pass, because the same text page serves links and files in turn.
            m_symlinkTitle->setVisible(preview.entry.kind == EntryKind::symlink);
            showTextOf(preview);
            page = m_textPage;
        }
    }
    // The pane lets go of its preview as soon as another page is shown, and keeps none that the
    // model has already closed.
    if (page != m_richPage) {
        m_preview->setStore(nullptr);
    }
    m_body->setVisible(page != nullptr);
    if (page != nullptr) {
        m_body->setCurrentWidget(page);
    }
    // `truncated` is set only in the diff and text branches, so a placeholder or a rich preview
    // never shows the strip.
    m_truncation->setVisible(truncated && page != nullptr && !model.isLoading());
    const std::uint64_t limit = diff ? model.diffLimit() : model.previewLimit();
    const std::uint64_t highest =
        diff ? CommitTreeStore::highestDiffLimit : CommitTreeStore::highestPreviewLimit;
    // The button and the note exclude each other. At a preview limit of 8,388,608 the button is
    // offered; at 10,485,760 the note says that the highest limit is reached, and loading more
    // would only repeat the same read.
    m_loadMore->setVisible(limit < highest);
    m_limit->setVisible(limit >= highest);
    // The limit of the mode shown: 10 MiB for text, 100 MB for a diff, in the catalog's words for
    // a number of bytes.
    m_limit->setText(diff ? LocalizedText::diffMaximumReached()
                          : LocalizedText::diffTruncated(text::byteCountText(highest)));
}

}  // namespace corvane::views
