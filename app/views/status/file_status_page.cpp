/*
 * Shows a repository's staged and unstaged changes as two lists between a filter bar and the
 * commit composer. User input goes to the store, and the widgets are refreshed from the store's
 * values when its changed signal names a property, so the page keeps no copy of the lists or the
 * selection. A list refresh passes rows and selection to both tables, then updates the header
 * buttons. Rows can land in a later turn, so the moment both lists are really on screen is checked
 * after a refresh, when a table installs its rows, and when the page is shown.
 */
#include "views/status/file_status_page.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "client/performance_interval.h"
#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/commit/commit_composer.h"
#include "views/kit/divider.h"
#include "views/status/file_status_table_view.h"

namespace corvane::views {

using client::ChangeArea;
using client::ChangeListItem;
using store::FileStatusDisplayMode;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// These two heights are the smallest the sections get while the page has room, and their 120 to
// 140 ratio is also how a shorter page divides its height. The header height is part of the floor
// used there.
constexpr int stagedMinimumHeight = 120;
constexpr int unstagedMinimumHeight = 140;
constexpr int sectionHeaderHeight = 32;

}  // namespace

// The filter bar, both sections and the composer must exist before the first reload, because the
// reloads write to their widgets without null checks. Each section's area must already be set when
// its widgets are built, since it decides the icons, texts and buttons.
FileStatusPage::FileStatusPage(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildFilterBar());
    layout->addWidget(divider(this));
    // Both sections have stretch 1 and the composer has none, so extra height goes to the lists.
    layout->addWidget(buildSection(m_staged), 1);
    layout->addWidget(divider(this));
    layout->addWidget(buildSection(m_unstaged), 1);
    m_composer = new CommitComposer(store, this);
    layout->addWidget(m_composer);

    // Each property triggers the narrowest refresh that covers it. The list reload ends by
    // updating the header buttons, and so does the selection reload, so those cases need no
    // separate call for them.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::snapshot:
            case StoreProperty::fileStatusFilter:
            case StoreProperty::hidesUntrackedFiles:
            case StoreProperty::fileStatusDisplayMode:
                reloadLists();
                reloadFilterBar();
                break;
            case StoreProperty::selectedItemIDs:
                reloadSelection();
                break;
            case StoreProperty::fileStatusFilterDraft:
                reloadFilterBar();
                break;
            case StoreProperty::selectedItem:
                reloadActions();
                break;
            // The tables take the mutating flag together with the selection, so a change of the
            // flag goes through the selection reload and leaves the rows alone.
            case StoreProperty::isMutating:
                reloadSelection();
                break;
            case StoreProperty::commitEditorFocusRevision:
                applyFocusRequest();
                break;
            default:
                break;
        }
    });
    reloadLists();
    reloadFilterBar();
}

// Typed text first becomes a draft in the store and turns into the applied filter later: after a
// pause in typing, at once on Return, or at once when the field is emptied.
QWidget* FileStatusPage::buildFilterBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(38);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);

    m_filter = new QLineEdit(bar);
    m_filter->setPlaceholderText(LocalizedText::changesFilter());
    m_filter->setClearButtonEnabled(true);
    m_filterDebounce = new QTimer(this);
    m_filterDebounce->setSingleShot(true);
    m_filterDebounce->setInterval(filterDebounceMilliseconds);
    // The draft is read from the store when the timer fires, so the newest text is applied even if
    // it changed after the timer started.
    connect(m_filterDebounce, &QTimer::timeout, this,
            [this] { m_store.applyFileStatusFilterDraft(m_store.fileStatusFilterDraft()); });
    // textEdited is emitted for the user's edits but not for setText, so writing the draft back
    // into the field does not come round to this handler.
    connect(m_filter, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The draft is stored before anything else so that a filter bar reload finds the field and
        // the draft equal and leaves the text and cursor alone.
        m_store.assignFileStatusFilterDraft(text);
        // Stopping the timer first also drops a pending apply that is no longer needed. With "ab"
        // applied, typing "abc" starts the timer; deleting the "c" before it fires stops it, and
        // the equality test returns without applying anything.
        m_filterDebounce->stop();
        if (text == m_store.fileStatusFilter()) {
            return;
        }
        // An emptied field, for instance through its clear button, skips the delay and brings the
        // full lists back immediately.
        if (text.isEmpty()) {
            m_store.applyFileStatusFilterDraft(text);
            return;
        }
        m_filterDebounce->start();
    });
    connect(m_filter, &QLineEdit::returnPressed, this, [this] {
        // Without this stop, a timer still running would apply the filter a second time after
        // Return.
        m_filterDebounce->stop();
        m_store.applyFileStatusFilterDraft(m_filter->text());
    });
    layout->addWidget(m_filter, 1);

    auto* modes = new QWidget(bar);
    modes->setFixedWidth(112);
    modes->setAccessibleName(LocalizedText::changesDisplayMode());
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    m_flat = new QToolButton(modes);
    m_flat->setText(LocalizedText::forAction(LocalizedText::actionFlat()));
    m_tree = new QToolButton(modes);
    m_tree->setText(LocalizedText::forAction(LocalizedText::actionTree()));
    for (QToolButton* button : {m_flat, m_tree}) {
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_modes->addButton(button);
        modesLayout->addWidget(button);
    }
    // The mode buttons listen to clicked, which setChecked does not emit, so showing the store's
    // mode on them never writes it back.
    connect(m_flat, &QToolButton::clicked, this,
            [this] { m_store.setFileStatusDisplayMode(FileStatusDisplayMode::flat); });
    connect(m_tree, &QToolButton::clicked, this,
            [this] { m_store.setFileStatusDisplayMode(FileStatusDisplayMode::tree); });
    layout->addWidget(modes);

    m_visibility = new QToolButton(bar);
    m_visibility->setAutoRaise(true);
    m_visibility->setPopupMode(QToolButton::InstantPopup);
    m_visibility->setToolTip(LocalizedText::ignoreVisibility());
    m_visibility->setAccessibleName(LocalizedText::ignoreVisibility());
    auto* menu = new QMenu(m_visibility);
    m_hideUntracked =
        menu->addAction(LocalizedText::forAction(LocalizedText::ignoreHideUntracked()));
    m_hideUntracked->setCheckable(true);
    // toggled also fires when code changes the check mark, which is why the filter bar reload
    // blocks this action's signals while it sets it.
    connect(m_hideUntracked, &QAction::toggled, this,
            [this](bool hides) { m_store.setHidesUntrackedFiles(hides); });
    m_visibility->setMenu(menu);
    layout->addWidget(m_visibility);
    return bar;
}

// Builds one section's header and its stack of table and empty placeholder, and stores the widgets
// in the given section for later reloads. Rows, counts and the empty text are left for the first
// list reload to fill in.
QWidget* FileStatusPage::buildSection(Section& section) {
    const bool staged = section.area == ChangeArea::staged;
    auto* box = new QWidget(this);
    box->setMinimumHeight(staged ? stagedMinimumHeight : unstagedMinimumHeight);
    section.box = box;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(box);
    header->setFixedHeight(sectionHeaderHeight);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 0, 10, 0);
    headerLayout->setSpacing(8);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(platform::symbolIcon(staged ? QStringLiteral("checkmark.circle.fill")
                                                  : QStringLiteral("circle.dashed"))
                          .pixmap(14, 14));
    auto* title = new QLabel(
        staged ? LocalizedText::changesStaged() : LocalizedText::changesUnstaged(), header);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    section.count = new QLabel(header);
    section.count->setTextFormat(Qt::PlainText);
    section.count->setForegroundRole(QPalette::PlaceholderText);
    headerLayout->addWidget(symbol);
    headerLayout->addWidget(title);
    headerLayout->addWidget(section.count);
    headerLayout->addStretch(1);
    // The discard button is created for the unstaged section alone, so code that handles both
    // sections has to test the pointer first.
    if (!staged) {
        section.discard = new QToolButton(header);
        section.discard->setAutoRaise(true);
        section.discard->setIcon(platform::symbolIcon(QStringLiteral("trash")));
        section.discard->setVisible(false);
        // The question is about the selected files, never every file the list shows.
        connect(section.discard, &QToolButton::clicked, this,
                [this] { m_store.requestDiscardConfirmation(m_store.selectedChangeItems()); });
        headerLayout->addWidget(section.discard);
    }
    section.action = new QToolButton(header);
    section.action->setAutoRaise(true);
    section.action->setIcon(
        platform::symbolIcon(staged ? QStringLiteral("minus") : QStringLiteral("plus")));
    section.action->setVisible(false);
    // Both sections' buttons make the same call, which works on the store's selection. The
    // direction shown to the user comes from the icon and from the label set in the actions
    // reload.
    connect(section.action, &QToolButton::clicked, this,
            [this] { m_store.toggleStagingOfSelection(); });
    headerLayout->addWidget(section.action);
    layout->addWidget(header);

    section.content = new QStackedWidget(box);
    FileStatusTableValue value;
    value.area = section.area;
    value.displayMode = m_store.fileStatusDisplayMode();
    // The table starts with just its area and display mode; its items arrive through updateItems.
    section.list = new FileStatusTableView(std::move(value), section.content);
    // A long list's rows are made on a worker and land in a later turn.
    connect(section.list, &FileStatusTableView::contentInstalled, this,
            [this] { markListsShown(); });
    // The area is copied so the callbacks below can capture it by value instead of holding on to
    // the reference parameter.
    const ChangeArea area = section.area;
    section.list->onSelect = [this, area](const std::vector<ChangeListItem>& items,
                                          const std::optional<ChangeListItem>& focus) {
        // An empty selection is passed on only if the store's selected item lies in this list. If
        // a staged file is selected and the unstaged table reports nothing selected, the report is
        // dropped; passing it on would clear the staged selection.
        if (items.empty() && !(m_store.selectedItem() && m_store.selectedItem()->area == area)) {
            // Clearing this list while the other holds the selection changes nothing.
            return;
        }
        m_store.selectChangeItems(items, focus);
    };
    section.list->onPrimaryAction = [this, area](const std::vector<ChangeListItem>& items) {
        performPrimaryAction(area, items);
    };
    section.list->onRequestDiscard = [this](const std::vector<ChangeListItem>& items) {
        m_store.requestDiscardConfirmation(items);
    };
    section.list->onFileAction = [this](store::RepositoryFileAction action,
                                        const store::RepositoryFileActionTarget& target) {
        m_store.openFileInspection(action, target);
    };
    section.list->onRequestIgnore = [this](const std::vector<ChangeListItem>& items) {
        m_store.presentIgnoreConfirmation(items, bindings::IgnoreRuleKind::exactPaths);
    };

    auto* empty = new QWidget(section.content);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(6);
    emptyLayout->addStretch(1);
    section.emptySymbol = new QLabel(empty);
    section.emptySymbol->setAlignment(Qt::AlignCenter);
    section.emptySymbol->setPixmap(
        platform::symbolIcon(staged ? QStringLiteral("tray") : QStringLiteral("checkmark"))
            .pixmap(24, 24));
    section.emptyText = new QLabel(empty);
    section.emptyText->setTextFormat(Qt::PlainText);
    section.emptyText->setAlignment(Qt::AlignCenter);
    section.emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(section.emptySymbol);
    emptyLayout->addWidget(section.emptyText);
    emptyLayout->addStretch(1);
    // The order matters: the list reload picks index 0 for the table and index 1 for the
    // placeholder.
    section.content->addWidget(section.list);
    section.content->addWidget(empty);
    layout->addWidget(section.content, 1);
    return box;
}

// The base class handles the event first and its result is returned unchanged. Fitting can change
// minimum heights and so cause another layout request; that pass computes the same heights, and
// setting an equal minimum does nothing, so it settles.
bool FileStatusPage::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A resize, or a composer that needs another height for its rows.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        fitSectionsToHeight();
    }
    return handled;
}

void FileStatusPage::fitSectionsToHeight() {
    // The lists keep their own minimum heights while the page has room for them and the
    // composer. A shorter page (the window at its smallest) takes the height from the lists, in
    // proportion, down to a header and two lines each: squeezed, the composer's controls would
    // overlap and its Commit button leave the window.
    const int designed = stagedMinimumHeight + unstagedMinimumHeight;
    // The layout's minimum already includes the sections' current minimums, so they are subtracted
    // to leave what the filter bar, dividers and composer need. This keeps the result independent
    // of an earlier shrink, and lets the lists grow back when the page gets taller.
    const int others = layout()->minimumSize().height() - m_staged.box->minimumHeight() -
                       m_unstaged.box->minimumHeight();
    const int spare = height() - others;
    const int floor = sectionHeaderHeight + 2 * fontMetrics().lineSpacing();
    // With a spare height of 200 and a line spacing of 16, the floor is 64, the staged section
    // gets 200 * 120 / 260 = 92 and the unstaged one the remaining 108. With 100 to spare, both
    // shares fall below the floor and each section gets 64, which together is more than the spare
    // height.
    const int staged = spare >= designed ? stagedMinimumHeight
                                         : std::max(floor, spare * stagedMinimumHeight / designed);
    const int unstaged =
        spare >= designed ? unstagedMinimumHeight : std::max(floor, spare - staged);
    m_staged.box->setMinimumHeight(staged);
    m_unstaged.box->setMinimumHeight(unstaged);
}

// Any area other than staged yields the unstaged section; the accessors below rely on this single
// choice.
const FileStatusPage::Section& FileStatusPage::section(ChangeArea area) const {
    return area == ChangeArea::staged ? m_staged : m_unstaged;
}

FileStatusTableView* FileStatusPage::listView(ChangeArea area) const {
    return section(area).list;
}

QToolButton* FileStatusPage::actionButton(ChangeArea area) const {
    return section(area).action;
}

QLabel* FileStatusPage::countLabel(ChangeArea area) const {
    return section(area).count;
}

QLabel* FileStatusPage::emptyText(ChangeArea area) const {
    return section(area).emptyText;
}

QToolButton* FileStatusPage::displayModeButton(FileStatusDisplayMode mode) const {
    return mode == FileStatusDisplayMode::flat ? m_flat : m_tree;
}

// Gives both tables their visible items, updates counts and empty texts, then checks whether the
// lists can be marked as shown and refreshes the header buttons.
void FileStatusPage::reloadLists() {
    const store::ChangeLists& all = m_store.changeItems();
    const std::int64_t totals[] = {static_cast<std::int64_t>(all.staged.size()),
                                   static_cast<std::int64_t>(all.unstaged.size())};
    const store::ChangeLists& visible = m_store.visibleChangeItems();
    // Without a filter the visible lists are the store's own, which its revision names.
    const bool allVisible = &visible == &all;
    const std::optional<store::ChangeListsTransition>& transition = m_store.changeItemsTransition();
    // Until both lists are given theirs, one that installs its rows does not make them shown.
    m_isReloadingLists = true;
    for (Section* section : {&m_staged, &m_unstaged}) {
        const bool staged = section->area == ChangeArea::staged;
        const std::vector<ChangeListItem>& shown = staged ? visible.staged : visible.unstaged;
        const std::int64_t total = totals[staged ? 0 : 1];
        const auto count = static_cast<std::int64_t>(shown.size());
        // An unfiltered list of 10 shows "10"; if 3 of the 10 match, the text is made from both
        // numbers.
        section->count->setText(count == total ? QString::number(total)
                                               : LocalizedText::changesFilteredCount(count, total));
        FileStatusTableValue value;
        value.displayMode = m_store.fileStatusDisplayMode();
        value.selectedIDs = m_store.selectedItemIDs();
        value.area = section->area;
        value.isMutating = m_store.isMutating();
        // The revision stays empty for filtered lists, because the store's revision number
        // describes the full lists and would not match the rows being passed.
        std::optional<FileStatusRowsRevision> revision;
        if (allVisible) {
            revision.emplace();
            revision->revision = m_store.changeItemsRevision();
            revision->lists = m_store.sharedChangeItems();
            // The transition is used only if it ends at the current revision. At revision 7, a
            // step from 6 to 7 is passed along with this area's changes; a step ending at 6 is
            // ignored, and the table gets the revision without a starting point. The changes are
            // passed as a pointer into the store's transition, not as a copy.
            if (transition && transition->to == revision->revision) {
                revision->from = transition->from;
                revision->changes = staged ? &transition->staged : &transition->unstaged;
            }
        }
        section->list->updateItems(shown, std::move(value), revision);
        if (shown.empty()) {
            // A nonzero total with nothing visible means the items are hidden rather than absent,
            // so the text speaks of no matches; the area's own text is for a list that is truly
            // empty.
            section->emptyText->setText(total != 0 ? LocalizedText::changesNoMatches()
                                        : staged   ? LocalizedText::changesNoStaged()
                                                   : LocalizedText::changesNoUnstaged());
            section->content->setCurrentIndex(1);
        } else {
            section->content->setCurrentIndex(0);
        }
    }
    m_isReloadingLists = false;
    // The flag must be cleared before this call, which would otherwise return early. If both
    // tables already hold their rows, the lists are marked here and the hold below is never taken.
    markListsShown();
    // Until the first rows a worker makes are in place, the open's other reads wait: begun
    // beside them, they took the two processors of a small machine from that work.
    if (!m_listsShownMarked && !m_openReadsHold && isVisible() && m_store.snapshot()) {
        m_openReadsHold.emplace(m_store);
    }
    reloadActions();
}

// Runs to its end once, since it sets the flag it tests first. It is called from several places
// because any of its conditions may be the last to come true: the snapshot, the page's visibility,
// or either table's rows.
void FileStatusPage::markListsShown() {
    // A page made before its pane is shown has its rows long before anyone sees them; a list
    // whose rows a worker still makes shows none of them yet.
    if (m_listsShownMarked || m_isReloadingLists || !m_store.snapshot() || !isVisible() ||
        !m_staged.list->holdsItsContent() || !m_unstaged.list->holdsItsContent()) {
        return;
    }
    m_listsShownMarked = true;
    // Releasing the hold here lets the waiting reads go on as soon as the rows are in place.
    m_openReadsHold.reset();
    const store::ChangeLists& all = m_store.changeItems();
    client::performanceEvent("file_lists_shown",
                             static_cast<std::int64_t>(all.staged.size() + all.unstaged.size()));
}

// Updates selection and mutating state in the tables without passing the items again, which makes
// it the lighter path for clicks and for the start and end of a mutation.
void FileStatusPage::reloadSelection() {
    for (Section* section : {&m_staged, &m_unstaged}) {
        section->list->updateSelection(m_store.selectedItemIDs(), m_store.isMutating());
    }
    reloadActions();
}

void FileStatusPage::reloadActions() {
    const std::optional<ChangeListItem>& focus = m_store.selectedItem();
    const auto selected = static_cast<std::int64_t>(m_store.selectedItemIDs().size());
    for (Section* section : {&m_staged, &m_unstaged}) {
        const bool staged = section->area == ChangeArea::staged;
        // The buttons appear in the section that holds the store's selected item; without one,
        // they are hidden in both sections. The count in the labels comes from the set of selected
        // IDs.
        const bool shown = focus && focus->area == section->area;
        section->action->setVisible(shown);
        section->action->setEnabled(!m_store.isMutating());
        const QString label = staged ? LocalizedText::actionUnstageSelectedFiles(selected)
                                     : LocalizedText::actionStageSelectedFiles(selected);
        section->action->setToolTip(label);
        section->action->setAccessibleName(label);
        if (section->discard) {
            section->discard->setVisible(shown);
            section->discard->setEnabled(m_store.canDiscardSelectedChanges());
            // For a selection with a submodule, the tooltip and accessible name say that
            // discarding is unavailable instead of giving the file count.
            const QString discardLabel = m_store.selectionHoldsSubmodule()
                                             ? LocalizedText::statusSubmoduleDiscardUnavailable()
                                             : LocalizedText::actionDiscardSelectedFiles(selected);
            section->discard->setToolTip(discardLabel);
            section->discard->setAccessibleName(discardLabel);
        }
    }
}

void FileStatusPage::reloadFilterBar() {
    // The text is written only when it differs, because setText moves the cursor to the end and
    // would disturb someone typing in the middle.
    if (m_filter->text() != m_store.fileStatusFilterDraft()) {
        m_filter->setText(m_store.fileStatusFilterDraft());
    }
    const bool tree = m_store.fileStatusDisplayMode() == FileStatusDisplayMode::tree;
    // In an exclusive group the checked button ignores setChecked(false). Going from flat to tree,
    // the first call does nothing, and checking the tree button then unchecks the flat one.
    m_flat->setChecked(!tree);
    m_tree->setChecked(tree);
    const bool hides = m_store.hidesUntrackedFiles();
    // Blocks toggled while the check mark is set, so that showing the store's value does not send
    // it back to the store.
    const QSignalBlocker blocker(m_hideUntracked);
    m_hideUntracked->setChecked(hides);
    m_visibility->setIcon(
        platform::symbolIcon(hides ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                   : QStringLiteral("line.3.horizontal.decrease.circle")));
}

// Both calls do nothing while the page is hidden, so they are repeated here to catch rows that
// were ready, or a focus request that was made, before the page was shown.
void FileStatusPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    markListsShown();
    applyFocusRequest();
}

void FileStatusPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A page no one sees holds nothing back.
    m_openReadsHold.reset();
}

// A focus request is a revision number that differs from the last one handled. While the page is
// hidden the number is not recorded, so the request stays pending until the page is shown; several
// requests made in the meantime move the focus once.
void FileStatusPage::applyFocusRequest() {
    const std::int64_t revision = m_store.commitEditorFocusRevision();
    if (revision == m_handledFocusRevision || !isVisible()) {
        return;
    }
    m_handledFocusRevision = revision;
    m_composer->messageEditor()->setFocus(Qt::OtherFocusReason);
}

// The direction follows from the list the action came from, and the items are those the list
// passed, not the store's selection as with the header button.
void FileStatusPage::performPrimaryAction(ChangeArea area,
                                          const std::vector<ChangeListItem>& items) {
    if (area == ChangeArea::unstaged) {
        m_store.stageChangeItems(items);
    } else {
        m_store.unstageChangeItems(items);
    }
}

}  // namespace corvane::views
