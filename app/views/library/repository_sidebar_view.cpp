/*
 * Shows the sidebar's list with a filter field below it, and keeps both in step with the
 * repository store and the window's scene. Changes that affect rows go through scheduleSnapshot()
 * to buildSnapshot(), which prepares the rows on a worker and applies them back here. Changes that
 * affect only highlights and counts go through reloadMarks() to the delegate. Selection runs both
 * ways: chooseRow() passes the user's choice to the store, and followStoreSelection() brings the
 * store's choice into the table. m_updating is set while the view itself changes the table, so
 * that those changes are not taken for the user's.
 */
#include "views/library/repository_sidebar_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <utility>

#include "client/performance_interval.h"
#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/kit/text_styles.h"
#include "views/library/repository_sidebar_context_menu.h"

namespace corvane::views {

using store::RepositorySidebarSelection;
using store::StoreProperty;
using store::WorkspaceSection;
using text::LocalizedText;

// Makes the keyboard skip headings and other rows that cannot be selected. With a heading at row
// 4, pressing Down on row 3 lands on row 5.
QModelIndex RepositorySidebarTable::moveCursor(CursorAction action,
                                               Qt::KeyboardModifiers modifiers) {
    const QModelIndex start = currentIndex();
    QModelIndex next = QListView::moveCursor(action, modifiers);
    // Step on while the row reached cannot be selected and the cursor still moves.
    QModelIndex previous = start;
    while (next.isValid() && next != previous && !(model()->flags(next) & Qt::ItemIsSelectable)) {
        previous = next;
        // The base class counts from the current index, so the current index has to move along for
        // the next step to get any further.
        setCurrentIndex(next);
        next = QListView::moveCursor(action, modifiers);
    }
    // The cursor ran out of rows without meeting one to select. With headings at rows 0 and 1,
    // pressing Up on row 2 ends here and answers row 2 again.
    if (next.isValid() && !(model()->flags(next) & Qt::ItemIsSelectable)) {
        return start;
    }
    return next;
}

// The base class would select the row under a right click, and that would switch the store to it.
// The context menu does not need this event: it arrives through customContextMenuRequested.
void RepositorySidebarTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void RepositorySidebarTable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

RepositorySidebarView::RepositorySidebarView(store::RepositoryStore& store,
                                             RepositorySidebarScene& scene, QWidget* parent)
    : QWidget(parent), m_store(store), m_scene(scene) {
    setObjectName(QStringLiteral("repositorySidebarView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The delegate keeps a reference to the model, so the model has to exist first.
    m_model = new RepositorySidebarTableModel(this);
    m_delegate = new RepositorySidebarDelegate(*m_model, this);
    m_table = new RepositorySidebarTable(this);
    m_table->setObjectName(QStringLiteral("repositorySidebar"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    // One height for every row: nothing measures the rows, however many there are.
    m_table->setUniformItemSizes(true);
    // buildSnapshot() corrects the scroll bar by a distance in pixels, which works only while the
    // bar counts pixels and not rows.
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setBackgroundRole(QPalette::Window);
    m_table->viewport()->setBackgroundRole(QPalette::Window);
    m_table->setTextElideMode(Qt::ElideRight);
    layout->addWidget(m_table, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(32);
    bar->setBackgroundRole(QPalette::Base);
    bar->setAutoFillBackground(true);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->setSpacing(6);
    auto* search = new QLabel(bar);
    search->setFixedWidth(16);
    search->setPixmap(tintedPixmap(platform::symbolIcon(QStringLiteral("magnifyingglass")),
                                   QSize(13, 13), devicePixelRatioF(),
                                   colorFor(ColorRole::secondary, palette())));
    barLayout->addWidget(search);
    m_filter = new QLineEdit(bar);
    m_filter->setObjectName(QStringLiteral("sidebar.filter"));
    m_filter->setPlaceholderText(LocalizedText::sidebarFilter());
    m_filter->setFrame(false);
    // Lets eventFilter() see Escape before the field does.
    m_filter->installEventFilter(this);
    barLayout->addWidget(m_filter, 1);
    m_clear = new QToolButton(bar);
    m_clear->setObjectName(QStringLiteral("sidebar.clearFilter"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(platform::symbolIcon(QStringLiteral("xmark.circle.fill")));
    m_clear->setIconSize(QSize(12, 12));
    m_clear->setFixedSize(16, 16);
    m_clear->setToolTip(LocalizedText::sidebarClearFilter());
    m_clear->setAccessibleName(LocalizedText::sidebarClearFilter());
    // The button hides when there is no filter. Keeping its room stops the text field from
    // changing width each time it comes and goes.
    QSizePolicy keepsPlace = m_clear->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keepsPlace);
    barLayout->addWidget(m_clear);
    layout->addWidget(bar);

    // With an interval of zero the timer fires once control is back in the event loop, so a run of
    // changes in one go ends in a single build.
    m_snapshotTimer.setSingleShot(true);
    m_snapshotTimer.setInterval(0);
    connect(&m_snapshotTimer, &QTimer::timeout, this, [this] {
        if (m_building) {
            // The build in flight starts the next one when it ends.
            return;
        }
        buildSnapshot();
    });

    // textEdited reports typing only. reloadFilterField() sets the text from code, which does not
    // emit it, so the scene and the field do not call each other in a circle.
    connect(m_filter, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_scene.setFilterText(text); });
    connect(m_clear, &QToolButton::clicked, this, &RepositorySidebarView::clearFilter);
    // The scene is shared by the window's sidebars, so this also runs for a change made in another
    // one. The field and the marks follow at once; the rows follow with the next snapshot.
    connect(&m_scene, &RepositorySidebarScene::changed, this, [this] {
        reloadFilterField();
        reloadMarks();
        scheduleSnapshot();
    });
    connect(m_delegate, &RepositorySidebarDelegate::sectionDisclosureClicked, this,
            &RepositorySidebarView::toggleSectionExpanded);
    connect(m_delegate, &RepositorySidebarDelegate::sectionTitleClicked, this,
            &RepositorySidebarView::showSection);
    connect(m_delegate, &RepositorySidebarDelegate::sectionButtonClicked, this,
            &RepositorySidebarView::runSectionButton);
    connect(m_delegate, &RepositorySidebarDelegate::folderClicked, this,
            &RepositorySidebarView::toggleBranchFolder);
    connect(m_delegate, &RepositorySidebarDelegate::remoteDisclosureClicked, this,
            &RepositorySidebarView::toggleRemoteDisclosure);
    // A click on the row already selected changes no selection, and the arrow keys cause no click,
    // so both signals are needed. When both arrive for one click, chooseRow() drops a selection
    // the store already has.
    connect(m_table, &QListView::clicked, this,
            [this](const QModelIndex& index) { chooseRow(index.row()); });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // A change that only deselects has no newly selected index and is not a choice.
                if (!selected.indexes().isEmpty()) {
                    chooseRow(selected.indexes().first().row());
                }
            });
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = m_table->indexAt(position);
        if (!index.isValid()) {
            return;
        }
        // The menu belongs to this scope: exec() waits until it closes, and then it is destroyed.
        // A row without a menu gives null and nothing opens.
        if (std::unique_ptr<QMenu> menu = contextMenu(index.row())) {
            menu->exec(m_table->viewport()->mapToGlobal(position));
        }
    });
    connect(m_table, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_updating || !m_model->isSelectable(index.row())) {
            return;
        }
        // Copied before chooseRow(), because that changes the scene and the store; the item
        // activated must be the one that was double-clicked.
        const RepositorySidebarSelection selection = *m_model->row(index.row()).selection();
        chooseRow(index.row());
        m_store.activateSidebarSelection(selection);
    });

    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::snapshot: {
                // Unmerged paths without an operation in progress (after a stash pop, say) still
                // need the Conflicts row.
                const std::size_t unmerged = m_store.changeItems().unmergedCount;
                // A store snapshot can change without touching this number, and the rows and marks
                // take nothing else from it, so equal counts cost nothing.
                if (unmerged != m_unmergedCount) {
                    m_unmergedCount = unmerged;
                    reloadMarks();
                    scheduleSnapshot();
                }
                break;
            }
            case StoreProperty::repositoryInfo:
            case StoreProperty::operationState:
                reloadMarks();
                scheduleSnapshot();
                noteStoreSelection();
                break;
            case StoreProperty::remotes:
            case StoreProperty::stashes:
                // Drops the copy of the list that changed; snapshotInput() fetches it again when
                // it is next needed.
                if (property == StoreProperty::remotes) {
                    m_remotes.reset();
                } else {
                    m_stashes.reset();
                }
                scheduleSnapshot();
                noteStoreSelection();
                break;
            case StoreProperty::localBranches:
            case StoreProperty::tags:
            case StoreProperty::remoteBranches:
                scheduleSnapshot();
                noteStoreSelection();
                break;
            case StoreProperty::isLoadingBranches:
            case StoreProperty::branchesError:
            case StoreProperty::isLoadingTags:
            case StoreProperty::tagsError:
            case StoreProperty::isLoadingRemotes:
            case StoreProperty::remotesError:
            case StoreProperty::isLoadingStashes:
            case StoreProperty::stashesError:
                // A refresh reloads every list: the rows show that only for an empty one.
                if (sidebarSectionStates(snapshotInput()) != m_builtStates) {
                    // m_builtStates is recorded when a build starts, so a state that the build in
                    // flight already covers does not ask for another.
                    scheduleSnapshot();
                }
                break;
            // These move the highlight and leave the lists as they are, so no rebuild is requested
            // here.
            case StoreProperty::workspaceSection:
            case StoreProperty::historyRefFilter:
            case StoreProperty::historyAllBranches:
            case StoreProperty::selectedTagName:
            case StoreProperty::selectedRemoteName:
            case StoreProperty::selectedStashReference:
                reloadMarks();
                noteStoreSelection();
                break;
            case StoreProperty::worktrees:
            case StoreProperty::submodules:
                reloadMarks();
                break;
            default:
                break;
        }
    });

    // The selection comes before the marks because revealing it may open sections in the scene,
    // and the marks copy the scene's values. The model is still empty at this point, so the scroll
    // to the selection waits for the first snapshot.
    reloadFilterField();
    noteStoreSelection();
    reloadMarks();
    scheduleSnapshot();
}

RepositorySidebarView::~RepositorySidebarView() = default;

// Notes the request even while a build runs. The timer is then left alone, and buildSnapshot()
// starts it at its end if m_pending is set.
void RepositorySidebarView::scheduleSnapshot() {
    m_pending = true;
    if (!m_building) {
        m_snapshotTimer.start();
    }
}

RepositorySidebarSnapshotInput RepositorySidebarView::snapshotInput() {
    // The copies of the remotes and stashes are kept between calls, as this also runs for each
    // loading or error change; the constructor's handler clears them when a list changes.
    if (!m_remotes) {
        m_remotes = m_store.remotes();
    }
    if (!m_stashes) {
        m_stashes = m_store.stashes();
    }
    RepositorySidebarSnapshotInput input;
    input.hasRepository = m_store.repositoryInfo().has_value();
    // The Conflicts row shows for an operation in progress even with no unmerged path, and for
    // unmerged paths even with no operation.
    input.showsConflicts = m_store.operationState().has_value() || m_unmergedCount > 0;
    input.isLoadingBranches = m_store.isLoadingBranches();
    input.branchesError = m_store.branchesError();
    input.isLoadingTags = m_store.isLoadingTags();
    input.tagsError = m_store.tagsError();
    input.isLoadingRemotes = m_store.isLoadingRemotes();
    input.remotesError = m_store.remotesError();
    input.isLoadingStashes = m_store.isLoadingStashes();
    input.stashesError = m_store.stashesError();
    input.scene = m_scene.values();
    // The long lists are the store's own, which never change in place.
    input.localBranches = m_store.sharedLocalBranches();
    input.tags = m_store.sharedTags();
    input.remotes = *m_remotes;
    input.remoteBranches = m_store.sharedRemoteBranches();
    input.stashes = *m_stashes;
    return input;
}

// Collects the input here, leaves the work to a worker and applies the result after the await. The
// timer's handler starts it only while m_building is false, so two builds do not overlap.
QCoro::Task<> RepositorySidebarView::buildSnapshot() {
    // Cleared before the input is read: a change that arrives during the await sets it again and
    // gets a build of its own.
    m_pending = false;
    m_building = true;
    const std::uint64_t generation = ++m_generation;
    // The view may be destroyed during the await; this pointer becomes null then.
    QPointer<RepositorySidebarView> self(this);
    RepositorySidebarTableModel::Shown shown = m_model->shown();
    // Only the worker holds what the update is prepared against, so that the rows it replaces
    // never end here when the model lets them go.
    const RepositorySidebarRows* preparedAgainst = shown.rows.get();
    std::optional<RepositorySidebarTableModel::Update> update;
    RepositorySidebarSnapshotInput input = snapshotInput();
    // Has to be read before the input is moved into the worker's function below.
    m_builtStates = sidebarSectionStates(input);
    try {
        QCoro::Task<RepositorySidebarTableModel::Update> preparing =
            m_store.gitClient().runOnWorker([input = std::move(input), shown = std::move(shown)] {
                // Building the rows and comparing them both happen on the worker, from the copied
                // input, so the store is not read from there.
                return RepositorySidebarTableModel::prepare(shown, makeSidebarSnapshot(input));
            });
        update = co_await std::move(preparing);
    } catch (...) {
        // Only memory can fail here; the rows shown stay, and the next change tries again.
    }
    // The pointer is tested first, since m_generation is a member and cannot be read once the view
    // is gone.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_building = false;
    // The update's positions fit only the rows it was compared with. The raw pointer is compared
    // and not dereferenced, so it does not matter whether those rows still exist. After a failed
    // build `update` is empty and the shown rows stay.
    if (update && m_model->shownRows().get() == preparedAgainst) {
        // The row at the top keeps its place on the screen.
        std::optional<QString> anchor;
        int anchorOffset = 0;
        const QModelIndex top = m_table->indexAt(QPoint(1, 1));
        if (top.isValid()) {
            // Remembered by id, because rows inserted or removed above it change its number.
            anchor = m_model->row(top.row()).id();
            anchorOffset = m_table->visualRect(top).top();
        }
        // Applying rows can make the table change its selection, and without this chooseRow()
        // would pass that on to the store.
        m_updating = true;
        const bool rowsDiffer = update->replacesAll || !update->change.removals.empty() ||
                                !update->change.insertions.empty() ||
                                !update->change.changed.empty();
        std::optional<client::PerformanceInterval> reload;
        if (rowsDiffer) {
            reload.emplace("sidebar_snapshot", static_cast<std::int64_t>(update->rows->size()));
        }
        m_model->apply(std::move(*update));
        // Ends the measured interval here, so it covers applying the rows but not the layout and
        // scrolling that follow.
        reload.reset();
        if (anchor) {
            if (const std::optional<int> position = m_model->position(*anchor)) {
                // The view would otherwise put its layout off, and visualRect() would not yet
                // answer for the new rows.
                m_table->doItemsLayout();
                const int now = m_table->visualRect(m_model->index(*position)).top();
                QScrollBar* bar = m_table->verticalScrollBar();
                // Say the top row stood at -6 and three rows of 24 pixels came in above it: it is
                // now at 66, so the bar moves by 66 + 6 = 72 and the row is back at -6. If the
                // anchor row is gone, the bar is left where it is.
                bar->setValue(bar->value() + now - anchorOffset);
            }
        }
        m_updating = false;
        noteVisibleRows();
        ++m_appliedSnapshots;
        // Must follow the reset of m_updating, which this call sets and clears itself. It scrolls
        // only if a selection still waits for its row, so an ordinary refresh does not move the
        // list.
        followStoreSelection(m_scrollsToSelection);
        emit snapshotApplied();
    }
    if (m_pending) {
        m_snapshotTimer.start();
    }
}

void RepositorySidebarView::noteVisibleRows() {
    const QModelIndex top = m_table->indexAt(QPoint(1, 1));
    if (!top.isValid()) {
        return;
    }
    const QModelIndex bottom = m_table->indexAt(QPoint(1, m_table->viewport()->height() - 1));
    // When the rows do not fill the viewport, the lowest point hits none of them and the last row
    // counts as the bottom. Four rows then give 3 - 0 + 1 = 4 visible.
    const int last = bottom.isValid() ? bottom.row() : m_model->rowCount() - 1;
    const int visible = last - top.row() + 1;
    client::performanceEvent("sidebar_visible_rows", visible);
    // The delegate paints every row, so a row that shows where none showed before stands for
    // the cell a table of cell views would make for it.
    for (; m_cellsMade < visible; ++m_cellsMade) {
        client::performanceEvent("sidebar_cell_create", 1);
    }
}

std::unique_ptr<QMenu> RepositorySidebarView::contextMenu(int row) const {
    // Answers null while rows are being replaced, when a row number may not mean the same row a
    // moment later, and for a number outside the list.
    if (m_updating || row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    return sidebarContextMenu(m_store, m_scene, m_model->row(row));
}

// Empty when the item has no row now, because it is filtered out, lies under something collapsed
// or has not been loaded into the rows yet.
std::optional<int> RepositorySidebarView::rowOf(const RepositorySidebarSelection& selection) const {
    return m_model->position(sidebarRowID(selection));
}

void RepositorySidebarView::reloadMarks() {
    RepositorySidebarMarks marks;
    marks.section = m_store.workspaceSection();
    // Outside the history section the reference stays at its default, so no branch is marked as
    // the one whose history is shown.
    if (marks.section == WorkspaceSection::history) {
        marks.history = m_store.historyReferenceSelection();
    }
    marks.selectedTagName = m_store.selectedTagName();
    marks.selectedRemoteName = m_store.selectedRemoteName();
    marks.selectedStashReference = m_store.selectedStashReference();
    // An operation in progress supplies its own list of conflicts, and that count wins; the
    // unmerged count stands in only without one.
    marks.conflictCount =
        m_store.operationState() ? m_store.operationState()->conflicts.size() : m_unmergedCount;
    marks.worktreeCount = m_store.worktrees().size();
    marks.submoduleCount = m_store.submodules().size();
    marks.scene = m_scene.values();
    // Many store changes leave the marks equal, and this saves the repaint for them.
    if (marks == m_delegate->marks()) {
        return;
    }
    m_delegate->setMarks(marks);
    // Marks are not part of the model, so no dataChanged tells the view about them and the repaint
    // has to be requested.
    m_table->viewport()->update();
}

void RepositorySidebarView::reloadFilterField() {
    // Setting the text moves the cursor to the end. While the user types, the scene's text already
    // equals the field's, so the cursor stays where it is.
    if (m_filter->text() != m_scene.filterText()) {
        m_filter->setText(m_scene.filterText());
    }
    // The scene trims the text for this test, so a field holding nothing but spaces shows no clear
    // button.
    const bool filtering = m_scene.isFiltering();
    m_clear->setEnabled(filtering);
    m_clear->setVisible(filtering);
}

void RepositorySidebarView::noteStoreSelection() {
    const RepositorySidebarSelection selection = m_store.sidebarSelection();
    // Revealing happens once per new selection. Without this return, a section the user collapsed
    // over the selected item would spring open at the next store change.
    if (m_appliedSelection == selection) {
        return;
    }
    m_appliedSelection = selection;
    m_scene.revealSelection(selection, m_store.remoteBranches());
    // Stays set until the row is found. An item inside a folder just opened gets its row with the
    // next snapshot, and buildSnapshot() scrolls to it then.
    m_scrollsToSelection = true;
    followStoreSelection(true);
}

void RepositorySidebarView::followStoreSelection(bool scroll) {
    m_updating = true;
    const std::optional<int> position =
        m_appliedSelection ? rowOf(*m_appliedSelection) : std::nullopt;
    if (position && m_model->isSelectable(*position)) {
        const QModelIndex index = m_model->index(*position);
        // Nothing is set again if this row is already the one selected, which leaves the table's
        // current row alone on a plain refresh.
        if (!m_table->selectionModel()->isSelected(index) ||
            m_table->selectionModel()->selectedIndexes().size() != 1) {
            m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        }
        if (scroll) {
            m_table->scrollTo(index);
            m_scrollsToSelection = false;
        }
    } else {
        // The item is still selected in the store but has no row to highlight. m_appliedSelection
        // keeps it, so the highlight returns once a snapshot contains the row.
        m_table->selectionModel()->clearSelection();
    }
    m_updating = false;
}

// The way from the table to the store, for clicks and keys alike. Rows that stand for no item, and
// repeats of an id, stop at the first test.
void RepositorySidebarView::chooseRow(int row) {
    if (m_updating || !m_model->isSelectable(row)) {
        return;
    }
    const RepositorySidebarSelection selection = *m_model->row(row).selection();
    // Also ends the second of the two calls that one mouse click can cause.
    if (selection == m_store.sidebarSelection()) {
        return;
    }
    m_scene.revealSelection(selection, m_store.remoteBranches());
    m_store.selectSidebarItem(selection);
}

void RepositorySidebarView::toggleSectionExpanded(RepositorySidebarSection section) {
    m_scene.toggleExpanded(section);
}

// A click on the title opens the section and goes to its page, but does not collapse an open one;
// that is left to the disclosure control. Branches have no page of their own and lead to the
// history.
void RepositorySidebarView::showSection(RepositorySidebarSection section) {
    m_scene.setExpanded(section, true);
    switch (section) {
        case RepositorySidebarSection::branches:
            m_store.selectWorkspaceSection(WorkspaceSection::history);
            break;
        case RepositorySidebarSection::tags:
            m_store.selectWorkspaceSection(WorkspaceSection::tags);
            break;
        case RepositorySidebarSection::remotes:
            m_store.selectWorkspaceSection(WorkspaceSection::remotes);
            break;
        case RepositorySidebarSection::stashes:
            m_store.selectWorkspaceSection(WorkspaceSection::stashes);
            break;
    }
}

void RepositorySidebarView::runSectionButton(RepositorySidebarSection section,
                                             RepositorySidebarSectionButton button) {
    // A refresh returns before the section is expanded, so a collapsed section reloads and stays
    // collapsed. Branches have nothing to reload here.
    if (button == RepositorySidebarSectionButton::refresh) {
        switch (section) {
            case RepositorySidebarSection::tags:
                m_store.loadTags();
                break;
            case RepositorySidebarSection::remotes:
                m_store.loadRemotes();
                break;
            case RepositorySidebarSection::stashes:
                m_store.loadStashes();
                break;
            case RepositorySidebarSection::branches:
                break;
        }
        return;
    }
    // Opens the section before the creation dialog is requested, so the new item will not be
    // hidden under a collapsed heading.
    m_scene.setExpanded(section, true);
    switch (section) {
        case RepositorySidebarSection::branches:
            m_store.presentCreateBranch(std::nullopt);
            break;
        case RepositorySidebarSection::tags:
            // The selected commit is offered as the tag's target only while the history is on
            // screen. In other sections the user does not see that commit, so none is passed.
            m_store.presentTagCreation(m_store.workspaceSection() == WorkspaceSection::history
                                           ? m_store.selectedCommitOID()
                                           : std::nullopt);
            break;
        case RepositorySidebarSection::remotes:
            m_store.presentAddRemote();
            break;
        case RepositorySidebarSection::stashes:
            m_store.presentStashCreation();
            break;
    }
}

void RepositorySidebarView::toggleBranchFolder(const RepositorySidebarBranchFolder& folder) {
    // While a filter is active, a click on a folder leaves the stored set of collapsed folders as
    // it is.
    if (m_scene.isFiltering()) {
        return;
    }
    QSet<QString> paths = m_scene.collapsedBranchFolderSet();
    // remove() answers false when the path was not in the set, which means the folder was open and
    // now has to be added. Collapsing and opening are thus the same call.
    if (!paths.remove(folder.fullName)) {
        paths.insert(folder.fullName);
    }
    m_scene.storeCollapsedBranchFolders(paths);
}

void RepositorySidebarView::toggleRemoteDisclosure(const QString& name) {
    m_scene.toggleRemoteCollapsed(name);
}

void RepositorySidebarView::clearFilter() {
    // Only the scene is changed; its changed signal then empties the field, hides the button and
    // asks for new rows.
    m_scene.setFilterText({});
}

bool RepositorySidebarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        clearFilter();
        // Ends the event here, so Escape in the field clears the filter and does nothing else,
        // even when the field is already empty.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::views
