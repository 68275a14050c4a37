/*
 * Draws the repository's worktrees as selectable rows and offers actions on them through row
 * buttons and context menus. The store's change signal leads to storeChanged, which rebuilds the
 * rows only for a new list and otherwise just refreshes the page choice, the header or the enabled
 * buttons. The selection is kept as path bytes in m_selected and not as a row, so it survives a
 * rebuild. Right clicks on the header, the list and the rows meet in eventFilter, which adjusts
 * the selection and then runs a menu from worktreeContextMenu. Removal starts with a confirmation
 * placed in the store.
 */
#include "views/pages/worktree_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>

#include "platform/file_manager.h"
#include "platform/icons.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/history/history_placeholder.h"
#include "views/kit/divider.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/page_controls.h"
#include "views/kit/page_header.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// The folder is shown in the file manager, never opened: a path that has become a file, or a
// bare repository's folder, must not reach the desktop's default application.
void revealWorktree(const WorktreeRevealer& reveal, const bindings::WorktreeInfo& worktree) {
    // The button and the menu item are already disabled for such a worktree; the check here covers
    // any other caller.
    if (worktree.isLossyDisplay) {
        return;
    }
    // The path goes on as bytes, not as the text shown in the row. An empty revealer falls back to
    // the platform's file manager, so callers need not set one.
    const QByteArray path = pathBytes(worktree.path);
    (reveal ? reveal : WorktreeRevealer(platform::revealInFileManager))(path.toStdString());
}

// Does nothing for a lossy name, since the text put on the clipboard would not be the real path.
void copyPath(const bindings::WorktreeInfo& worktree) {
    if (worktree.isLossyDisplay) {
        return;
    }
    // The clipboard takes ownership of the data, so it must not be deleted here.
    auto* data = new QMimeData;
    data->setText(pageText(worktree.displayPath));
    QApplication::clipboard()->setMimeData(data);
}

}  // namespace

// Removes nothing itself: it places a confirmation in the store, and the removal sheet goes on
// from there. The fresh id tells this request from an earlier one for the same worktree, which the
// sheet relies on when it is cancelled. A refusal by the store is silent.
void requestWorktreeRemoval(store::RepositoryStore& store, const bindings::WorktreeInfo& worktree) {
    if (store.canRemoveWorktree(worktree)) {
        store.assignWorktreeRemoveConfirmation(store::WorktreeRemoveConfirmation{
            QUuid::createUuid().toString(QUuid::WithoutBraces), worktree});
    }
}

// Builds a menu for one worktree or, without one, a short menu with just creation and refresh.
// What is enabled is decided once, at the time of the call, so the menu is meant to be shown right
// away and built anew the next time. The caller owns it, and the store must outlive it.
std::unique_ptr<QMenu> worktreeContextMenu(store::RepositoryStore& store,
                                           const std::optional<bindings::WorktreeInfo>& worktree,
                                           const WorktreeRevealer& reveal) {
    auto menu = std::make_unique<QMenu>();
    const auto add = [&](const QString& symbol, const QString& text, bool enabled,
                         std::function<void()> action) {
        QAction* item =
            menu->addAction(platform::symbolIcon(symbol), LocalizedText::forAction(text));
        item->setEnabled(enabled);
        // The menu is the context object, so the connections end with it.
        QObject::connect(item, &QAction::triggered, menu.get(), std::move(action));
        return item;
    };
    // The actions run after this function has returned, so they hold this pointer and copies of
    // the worktree and the revealer, not references to the parameters.
    store::RepositoryStore* target = &store;
    if (worktree) {
        const bindings::WorktreeInfo shown = *worktree;
        // A bare entry has no working files to open and the current one is open already. A running
        // mutation blocks opening too, but not the reveal and copy items below, which change
        // nothing in the repository.
        add(QStringLiteral("arrow.up.forward.app"), LocalizedText::worktreeOpenCorvane(),
            !shown.isBare && !shown.isLossyDisplay && !shown.isCurrent && !store.isMutating(),
            [target, shown] { target->openWorktree(shown); });
        add(QStringLiteral("folder"), LocalizedText::actionOpenInFinder(), !shown.isLossyDisplay,
            [reveal, shown] { revealWorktree(reveal, shown); });
        add(QStringLiteral("doc.on.doc"), LocalizedText::actionCopyPath(), !shown.isLossyDisplay,
            [shown] { copyPath(shown); });
        menu->addSeparator();
    }
    // Creation from a worktree starts at its head, so an entry with an empty headOid cannot offer
    // it. Without a worktree only the store's answer counts.
    QAction* create = add(QStringLiteral("plus"), LocalizedText::worktreeCreate(),
                          store.canManageWorktrees() && (!worktree || !worktree->headOid.empty()),
                          [target, worktree] {
                              if (worktree) {
                                  target->presentWorktreeCreationFromWorktree(*worktree);
                              } else {
                                  target->presentWorktreeCreation(std::nullopt);
                              }
                          });
    create->setObjectName(QStringLiteral("worktree.context.create"));
    // The condition is the one reloadHeader uses for the refresh button, so the menu and the
    // header agree.
    add(QStringLiteral("arrow.clockwise"), LocalizedText::actionRefresh(),
        !store.isLoadingWorktrees() && !store.isMutating(),
        [target] { target->loadWorktrees(false); });
    if (worktree) {
        menu->addSeparator();
        const bindings::WorktreeInfo shown = *worktree;
        // The enabled state is a first answer; requestWorktreeRemoval asks the store again when
        // the item is chosen.
        QAction* remove = add(QStringLiteral("trash"), LocalizedText::worktreeRemove(),
                              store.canRemoveWorktree(shown),
                              [target, shown] { requestWorktreeRemoval(*target, shown); });
        remove->setObjectName(QStringLiteral("worktree.context.remove"));
    }
    return menu;
}

// Draws a fixed snapshot of one worktree. Only the selection colour and the enabled buttons change
// later, both set by WorktreeView; for anything else the row is replaced. The parameter is moved
// from, so the body reads m_worktree.
WorktreeRow::WorktreeRow(bindings::WorktreeInfo worktree, QWidget* parent)
    : QWidget(parent), m_worktree(std::move(worktree)) {
    setObjectName(QStringLiteral("worktree.row.") + pageText(m_worktree.displayPath));
    // Without this the widget would not paint its own background, and the colour from setSelected
    // would not be seen.
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setFixedWidth(18);
    const bool current = m_worktree.isCurrent;
    icon->setPixmap(
        tintedPixmap(platform::symbolIcon(current ? QStringLiteral("checkmark.circle.fill")
                                                  : QStringLiteral("folder.badge.gearshape")),
                     QSize(16, 16), devicePixelRatioF(),
                     colorFor(current ? ColorRole::accent : ColorRole::secondary, palette())));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A worktree without a branch is a detached one, and its title says so in place of a name.
    m_title = new QLabel(m_worktree.branch ? store::visibleTextOf(*m_worktree.branch)
                                           : LocalizedText::worktreeDetached(),
                         this);
    // QLabel would otherwise guess the format and could render a branch name as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = textFont(TextStyle::body, m_title->font());
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    auto* path = new MiddleElidedLabel(this);
    path->setFont(textFont(TextStyle::caption, path->font()));
    path->setFullText(text::visibleName(pageText(m_worktree.displayPath)));
    path->setForegroundRole(QPalette::PlaceholderText);
    m_path = path;
    texts->addWidget(m_path);
    // Shows the first 12 characters of the commit id, so a 40-character id loses its last 28. A
    // shorter id is shown whole, and an empty one gives an empty label without an error.
    m_head = new QLabel(pageText(m_worktree.headOid.substr(0, 12)), this);
    m_head->setTextFormat(Qt::PlainText);
    const QFont mono =
        textFont(TextStyle::caption, QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_head->setFont(mono);
    m_head->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_head);
    layout->addLayout(texts, 1);
    // The label exists only for a locked worktree, so m_lock is not assigned for the others.
    if (m_worktree.isLocked) {
        m_lock = new QLabel(this);
        m_lock->setPixmap(tintedPixmap(platform::symbolIcon(QStringLiteral("lock.fill")),
                                       QSize(14, 14), devicePixelRatioF(),
                                       colorFor(ColorRole::secondary, palette())));
        m_lock->setToolTip(LocalizedText::stateLocked());
        layout->addWidget(m_lock);
    }
    m_open = pageIconButton(QStringLiteral("arrow.up.forward.app"),
                            LocalizedText::worktreeOpenCorvane(), this);
    m_reveal = pageIconButton(QStringLiteral("folder"), LocalizedText::actionOpenInFinder(), this);
    // This depends on the row's fixed data alone, so it is settled here. Open and remove also
    // depend on the store and are left to reloadEnabling.
    m_reveal->setEnabled(!m_worktree.isLossyDisplay);
    m_remove = pageIconButton(QStringLiteral("trash"), LocalizedText::worktreeRemove(), this);
    layout->addWidget(m_open);
    layout->addWidget(m_reveal);
    layout->addWidget(m_remove);
}

void WorktreeRow::setSelected(bool selected) {
    // A wash of the selection colour rather than the full one: the row's secondary texts and
    // its grey icon buttons stay readable on it.
    const QPalette plain = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    const QColor base = plain.color(QPalette::Base);
    const QColor highlight = plain.color(QPalette::Highlight);
    constexpr double wash = 0.25;
    // Moves a channel a quarter of the way to the highlight and rounds to the nearest whole
    // number. From 255 to 0 this gives 255 - 63.75 + 0.5 = 191.75, cut to 191.
    const auto mix = [&](int from, int to) {
        return static_cast<int>(from + (to - from) * wash + 0.5);
    };
    QPalette shown = palette();
    shown.setColor(QPalette::Base, selected ? QColor(mix(base.red(), highlight.red()),
                                                     mix(base.green(), highlight.green()),
                                                     mix(base.blue(), highlight.blue()))
                                            : base);
    setPalette(shown);
    setBackgroundRole(QPalette::Base);
}

// Fires on the press of any mouse button, so a right press selects the row as well. The base class
// still runs after the signal, so a handler of clicked must not delete the row.
void WorktreeRow::mousePressEvent(QMouseEvent* event) {
    emit clicked();
    QWidget::mousePressEvent(event);
}

// The store is held by reference and must outlive the view. The signals are connected first and
// the current contents are then drawn once, since changed only tells of later changes.
WorktreeView::WorktreeView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("worktreeView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PageHeader(QStringLiteral("folder.badge.gearshape"),
                              LocalizedText::worktreeTitle(), this);
    m_header->titleLabel()->setAccessibleName(QStringLiteral("workspace.worktrees.title"));
    m_refresh =
        pageIconButton(QStringLiteral("arrow.clockwise"), LocalizedText::actionRefresh(), this);
    m_create = pageIconButton(QStringLiteral("plus"), LocalizedText::worktreeCreate(), this);
    m_create->setObjectName(QStringLiteral("worktree.create"));
    m_header->addTrailingWidget(m_refresh);
    m_header->addTrailingWidget(m_create);
    // The header, the list and each row send their events through eventFilter, which handles their
    // context menus in one place.
    m_header->installEventFilter(this);
    layout->addWidget(m_header);
    layout->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    m_loading = new HistoryPlaceholder(QString(), m_content);
    m_failed = new HistoryPlaceholder(
        QStringLiteral("exclamationmark.triangle"), LocalizedText::worktreeTitle(),
        [this] { m_store.loadWorktrees(false); }, m_content);
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_list->installEventFilter(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(10, 8, 10, 8);
    m_listLayout->setSpacing(0);
    // Has to remain the last item, since reloadRows inserts each row just before it.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    // The order must match the State enumerators, because reloadContent casts the state to a page
    // index.
    m_content->addWidget(m_loading);
    m_content->addWidget(m_failed);
    m_content->addWidget(scroll);
    layout->addWidget(m_content, 1);

    connect(m_refresh, &QToolButton::clicked, this, [this] { m_store.loadWorktrees(false); });
    connect(m_create, &QToolButton::clicked, this,
            [this] { m_store.presentWorktreeCreation(std::nullopt); });
    connect(&m_store, &store::RepositoryStore::changed, this,
            [this](StoreProperty property) { storeChanged(property); });
    reloadRows();
    reloadContent();
    reloadHeader();
}

// A new list does not reach the header, whose refresh button depends on loading and mutation;
// reloadRows refreshes the row buttons itself.
void WorktreeView::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::worktrees:
            reloadRows();
            reloadContent();
            break;
        case StoreProperty::isLoadingWorktrees:
        case StoreProperty::worktreesError:
            reloadContent();
            reloadHeader();
            reloadEnabling();
            break;
        // These changes leave the rows as they are and can alter only what may be clicked, so no
        // rebuild is needed.
        case StoreProperty::isMutating:
        case StoreProperty::isOpening:
        case StoreProperty::repositoryInfo:
        case StoreProperty::detectedGitRuntimeState:
        case StoreProperty::isTabVisible:
            reloadHeader();
            reloadEnabling();
            break;
        default:
            break;
    }
}

void WorktreeView::reloadHeader() {
    m_refresh->setEnabled(!m_store.isLoadingWorktrees() && !m_store.isMutating());
    m_create->setEnabled(m_store.canManageWorktrees());
}

// Entries win over loading and errors, so a failed refresh keeps the old rows visible. There is no
// page for an empty result: the bare list is shown, and a right click on it still offers creation
// and refresh.
void WorktreeView::reloadContent() {
    const bool empty = m_store.worktrees().empty();
    if (m_store.isLoadingWorktrees() && empty) {
        m_state = State::loading;
    } else if (m_store.worktreesError() && empty) {
        m_state = State::failed;
    } else {
        m_state = State::list;
    }
    m_failed->setDescription(m_store.worktreesError().value_or(QString()));
    m_content->setCurrentIndex(static_cast<int>(m_state));
}

void WorktreeView::reloadRows() {
    // An unchanged list keeps its widgets. With no rows yet the function always goes on, so the
    // first fill is never skipped.
    if (m_store.worktrees() == m_shownWorktrees && !m_rows.empty()) {
        return;
    }
    m_shownWorktrees = m_store.worktrees();
    // Each deleted widget leaves the layout by itself, so the stretch is the only item left before
    // the new rows go in.
    for (WorktreeRow* row : m_rows) {
        delete row;
    }
    m_rows.clear();
    for (const bindings::WorktreeInfo& worktree : m_shownWorktrees) {
        auto* row = new WorktreeRow(worktree, m_list);
        row->installEventFilter(this);
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        // Shown now rather than on the next turn of the event loop, with the list it belongs to.
        row->show();
        m_rows.push_back(row);
        const QByteArray path = pathBytes(worktree.path);
        // Restores the wash after a rebuild by comparing path bytes. With nothing selected the
        // comparison is false for every row.
        row->setSelected(m_selected == path);
        connect(row, &WorktreeRow::clicked, this, [this, path] { select(path); });
        connect(row->openButton(), &QToolButton::clicked, this,
                [this, worktree] { m_store.openWorktree(worktree); });
        // The revealer is read from the view at the click, so one set after the rows were built is
        // used as well.
        connect(row->revealButton(), &QToolButton::clicked, this,
                [this, worktree] { revealWorktree(reveal, worktree); });
        connect(row->removeButton(), &QToolButton::clicked, this,
                [this, worktree] { requestWorktreeRemoval(m_store, worktree); });
    }
    reloadEnabling();
}

// Open follows the row's own data and the mutation state, while removal is left wholly to the
// store's answer for that worktree.
void WorktreeView::reloadEnabling() {
    const bool mutating = m_store.isMutating();
    for (WorktreeRow* row : m_rows) {
        const bindings::WorktreeInfo& worktree = row->worktree();
        row->openButton()->setEnabled(!worktree.isBare && !worktree.isCurrent &&
                                      !worktree.isLossyDisplay && !mutating);
        row->removeButton()->setEnabled(m_store.canRemoveWorktree(worktree));
    }
}

// Asks the store again whenever the page appears, so the buttons do not show answers from before
// it was hidden.
void WorktreeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reloadEnabling();
}

// Every row is set, not only the new one, so the row selected before loses its wash. An empty path
// matches no row and clears them all.
void WorktreeView::select(const std::optional<QByteArray>& path) {
    m_selected = path;
    for (WorktreeRow* row : m_rows) {
        row->setSelected(pathBytes(row->worktree().path) == path);
    }
}

// Looks the path up in the store's current list and not in the rows. If the selected worktree is
// gone, the menu is the short one for no worktree.
std::unique_ptr<QMenu> WorktreeView::menuForSelection() const {
    std::optional<bindings::WorktreeInfo> worktree;
    if (m_selected) {
        for (const bindings::WorktreeInfo& listed : m_store.worktrees()) {
            if (pathBytes(listed.path) == *m_selected) {
                worktree = listed;
                break;
            }
        }
    }
    return worktreeContextMenu(m_store, worktree, reveal);
}

// The header stands for the whole repository, so its menu ignores the selection.
std::unique_ptr<QMenu> WorktreeView::headerMenu() const {
    return worktreeContextMenu(m_store, std::nullopt, reveal);
}

// The event type is tested before the cast, which is valid only for a context menu event.
// Everything else goes to the base class unchanged.
bool WorktreeView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* context = static_cast<QContextMenuEvent*>(event);
        std::unique_ptr<QMenu> menu;
        if (watched == m_header) {
            menu = headerMenu();
        } else {
            // A click on a row selects it first; on the empty list the selection goes.
            if (auto* row = qobject_cast<WorktreeRow*>(watched)) {
                select(pathBytes(row->worktree().path));
            } else if (watched == m_list) {
                select(std::nullopt);
            }
            menu = menuForSelection();
        }
        // exec runs its own event loop until the menu closes, and rows may be replaced meanwhile;
        // the menu works on copies, so it does not need them.
        menu->exec(context->globalPos());
        // Reporting the event as handled stops it from going on to the parent. From a row it would
        // otherwise reach the list, which would clear the selection and open a second menu.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::views
