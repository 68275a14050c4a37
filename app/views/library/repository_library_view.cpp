/*
 * Shows the stored repository library as a list of rows with a search field, a workspace filter
 * and forms to edit workspaces. reload() builds the menu and rows from the store, while
 * applyFilter() just shows or hides existing rows. Row actions and forms change the store, whose
 * changed signal leads back to reload(), at once when visible or on the next show. Rows and their
 * dividers are found by repository path. The header, the editor and the deletion question take
 * turns in one place, and closeWorkspaceForms() brings the header back.
 */
#include "views/library/repository_library_view.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "platform/icons.h"
#include "store/repository_library.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "text/visible_name.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/plain_label.h"
#include "views/kit/relative_date.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::RepositoryLibrary;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// Dynamic property that ties a widget to its repository; eventFilter() opens the context menu for
// a watched widget that carries it.
const char* const pathProperty = "repositoryLibraryPath";

// A missing path, or one that is not a string, gives an empty string.
QString entryPath(const QJsonObject& entry) {
    return entry.value(QStringLiteral("path")).toString();
}

// The summary's moment as the library stores it: an ISO 8601 text, or seconds since 2001.
std::optional<QDateTime> observedAt(const QJsonObject& summary) {
    const QJsonValue value = summary.value(QStringLiteral("observedAt"));
    if (value.isString()) {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        // Text that does not parse counts as no moment at all, and the status line then leaves the
        // date out.
        return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
    }
    // NaN and infinity are turned away because rounding them to an integer has no defined result.
    // A value of 86400.25 becomes 86400250 ms, which is 2 January 2001, 00:00:00.250 UTC.
    if (value.isDouble() && std::isfinite(value.toDouble())) {
        static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        return reference.addMSecs(static_cast<qint64>(std::llround(value.toDouble() * 1000.0)));
    }
    return std::nullopt;
}

// The part after the last slash: "/srv/work/tools" gives "tools".
QString folderName(const QString& path) {
    return QFileInfo(path).fileName();
}

// A row's texts keep to one line each, so that every row has the same height.
QLabel* styledLabel(const QString& text, TextStyle style, ColorRole color, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(false);
    label->setFont(textFont(style, label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colorFor(color, palette));
    label->setPalette(palette);
    return label;
}

QFrame* libraryDivider(QWidget* parent, int leadingInset = 0) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setContentsMargins(leadingInset, 0, 0, 0);
    QPalette palette = line->palette();
    // A plain horizontal line is drawn in the WindowText colour, so that is the entry to change.
    palette.setColor(QPalette::WindowText, colorFor(ColorRole::separator, palette));
    line->setPalette(palette);
    return line;
}

}  // namespace

RepositoryLibraryView::RepositoryLibraryView(store::RepositoryStore& store,
                                             ShownInWindowCheck isShownInWindow, QWidget* parent)
    : QWidget(parent), m_store(store), m_isShownInWindow(std::move(isShownInWindow)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(14, 14, 14, 14);
    m_search = new QLineEdit(m_header);
    m_search->setObjectName(QStringLiteral("repositoryLibrary.search"));
    m_search->setPlaceholderText(LocalizedText::librarySearch());
    m_search->setClearButtonEnabled(true);
    header->addWidget(m_search, 1);
    m_workspaceButton = new QToolButton(m_header);
    m_workspaceButton->setIcon(platform::symbolIcon(QStringLiteral("square.grid.2x2")));
    m_workspaceButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the menu directly, since the button has no action of its own.
    m_workspaceButton->setPopupMode(QToolButton::InstantPopup);
    // One menu lives as long as the button; reloadWorkspaceMenu() empties and refills it.
    m_workspaceMenu = new QMenu(m_workspaceButton);
    m_workspaceButton->setMenu(m_workspaceMenu);
    header->addWidget(m_workspaceButton);
    layout->addWidget(m_header);

    // The workspace editor and the deletion question take the header's row while they are open,
    // so they stay inside this tab and never block another.
    m_editor = new QWidget(this);
    auto* editor = new QHBoxLayout(m_editor);
    editor->setContentsMargins(14, 14, 14, 14);
    m_editorTitle = plainLabel({}, m_editor);
    m_editorTitle->setFont(textFont(TextStyle::headline, m_editorTitle->font()));
    editor->addWidget(m_editorTitle);
    m_workspaceName = new QLineEdit(m_editor);
    m_workspaceName->setPlaceholderText(LocalizedText::libraryWorkspaceName());
    editor->addWidget(m_workspaceName, 1);
    auto* editorCancel = new QPushButton(LocalizedText::actionCancel(), m_editor);
    auto* editorOK = new QPushButton(LocalizedText::actionOk(), m_editor);
    editor->addWidget(editorCancel);
    editor->addWidget(editorOK);
    connect(editorCancel, &QPushButton::clicked, this, &RepositoryLibraryView::closeWorkspaceForms);
    connect(editorOK, &QPushButton::clicked, this, &RepositoryLibraryView::commitWorkspaceEditor);
    connect(m_workspaceName, &QLineEdit::returnPressed, this,
            &RepositoryLibraryView::commitWorkspaceEditor);
    // The field receives key presses while it has the focus, so Escape is caught there by
    // eventFilter() to cancel the form.
    m_workspaceName->installEventFilter(this);
    m_editor->hide();
    layout->addWidget(m_editor);

    m_deletion = new QWidget(this);
    auto* deletion = new QHBoxLayout(m_deletion);
    deletion->setContentsMargins(14, 14, 14, 14);
    m_deletionMessage = plainLabel({}, m_deletion);
    m_deletionMessage->setWordWrap(true);
    deletion->addWidget(m_deletionMessage, 1);
    auto* deletionCancel = new QPushButton(LocalizedText::actionCancel(), m_deletion);
    auto* deletionConfirm = new QPushButton(LocalizedText::libraryDeleteWorkspace(), m_deletion);
    deletion->addWidget(deletionCancel);
    deletion->addWidget(deletionConfirm);
    connect(deletionCancel, &QPushButton::clicked, this,
            &RepositoryLibraryView::closeWorkspaceForms);
    connect(deletionConfirm, &QPushButton::clicked, this,
            &RepositoryLibraryView::confirmWorkspaceDeletion);
    m_deletion->hide();
    layout->addWidget(m_deletion);

    layout->addWidget(libraryDivider(this));

    // The order of the pages matters: the placeholder is index 0 and the list index 1, and
    // applyFilter() switches by these numbers.
    m_content = new QStackedWidget(this);
    m_placeholder = new QWidget(m_content);
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->addStretch(1);
    auto* icon = new QLabel(m_placeholder);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(platform::symbolIcon(QStringLiteral("folder")).pixmap(40, 40));
    placeholder->addWidget(icon);
    QLabel* title = plainLabel(LocalizedText::libraryNoMatches(), m_placeholder);
    title->setFont(textFont(TextStyle::title, title->font()));
    title->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(title);
    QLabel* hint = styledLabel(LocalizedText::libraryEmptyHint(), TextStyle::body,
                               ColorRole::secondary, m_placeholder);
    hint->setAlignment(Qt::AlignCenter);
    // styledLabel() turns wrapping off, so it is turned on again for this longer text.
    hint->setWordWrap(true);
    placeholder->addWidget(hint);
    placeholder->addStretch(1);
    m_content->addWidget(m_placeholder);

    auto* scroll = new QScrollArea(m_content);
    // Lets the rows take the width of the viewport instead of keeping a size of their own.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // This stretch stays the last item for good. It keeps a short list at the top, and reload()
    // relies on it when it clears and inserts rows.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    m_content->addWidget(scroll);
    layout->addWidget(m_content, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        applyFilter();
    });
    connect(m_search, &QLineEdit::returnPressed, this, &RepositoryLibraryView::openFirstMatch);
    // Two properties matter here: the library supplies the rows, and the git state decides through
    // canOpen() whether their buttons are enabled, which is fixed when a row is built.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property != StoreProperty::repositoryLibrary &&
            property != StoreProperty::detectedGitRuntimeState) {
            return;
        }
        // Every row is a few widgets: the welcome page's library, hidden while a repository is
        // open, would build the whole list again for each change of the library, and leave the
        // old rows' deletions and layout requests queued for the tab's next events.
        if (isVisible()) {
            reload();
        } else {
            m_reloadPending = true;
        }
    });
    // Comes last because reload() uses the menu, the rows' layout and the stack created above.
    reload();
}

void RepositoryLibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asked before the pending check: if a change signal during this call already rebuilds the
    // list, reload() clears the flag and the list is not built twice.
    m_store.reloadRepositoryLibrary();
    if (m_reloadPending) {
        reload();
    }
    m_search->setFocus(Qt::OtherFocusReason);
}

// Serves the workspace name field, the rows and their open buttons. Returning true ends the event
// here; everything else goes on to the widget it was meant for.
bool RepositoryLibraryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_workspaceName && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeWorkspaceForms();
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        const QVariant path = watched->property(pathProperty);
        if (path.isValid()) {
            // The view is the parent, not the row, so a reload that drops the row leaves an open
            // menu alone. popup() returns at once, so the menu has to delete itself on closing.
            QMenu* menu = repositoryActions(path.toString(), this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The one rule for opening: makeRow() enables the buttons by it and openFirstMatch() checks it for
// Return.
bool RepositoryLibraryView::canOpen() const {
    return m_store.detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready;
}

// Rebuilds everything from the store: first the filter is checked, then the menu, then the rows,
// and finally the visibility. It also settles any reload left pending while the view was hidden.
void RepositoryLibraryView::reload() {
    m_reloadPending = false;
    const RepositoryLibrary& library = m_store.repositoryLibrary();
    // A filter whose workspace is gone (deleted in another window) would hide every entry with
    // nothing saying why: it falls back to all repositories.
    if (m_selectedWorkspaceID && !library.workspaceName(QJsonObject{
                                     {QStringLiteral("workspaceID"), *m_selectedWorkspaceID}})) {
        m_selectedWorkspaceID.reset();
    }
    // Follows the check above, so that the button's text and the rename and delete actions match
    // the filter that is left.
    reloadWorkspaceMenu();

    // The map holds bare pointers to the rows and dividers, so it is emptied before they are given
    // up.
    m_rowByPath.clear();
    // Takes rows and dividers alike from the front until the closing stretch alone remains.
    while (m_rowsLayout->count() > 1) {
        // A row may be the sender of the click that changed the library: it goes later.
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        QWidget* row = item->widget();
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
        // takeAt() hands over the layout item. It is separate from the widget, so it can be
        // deleted at once.
        delete item;
    }
    // Every entry gets its row, in library order; the search and the filter only hide rows, so
    // typing never builds any.
    for (const QJsonObject& entry : library.orderedEntries()) {
        QWidget* row = makeRow(entry);
        QWidget* line = libraryDivider(m_rows, 48);
        // The index count - 1 is the place just before the stretch. With the stretch alone, the
        // first row goes to 0 and its divider to 1.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, line);
        // The path is the key, so each entry needs its own: a repeated path would replace the
        // earlier pair in the map.
        m_rowByPath.insert(entryPath(entry), {row, line});
    }
    // New rows get the current search and workspace filter straight away.
    applyFilter();
}

// The store decides what matches; this turns its answer into visible and hidden rows. With three
// entries and one match, m_shownPaths holds one path, two rows disappear with their dividers, and
// the list page stays in front.
void RepositoryLibraryView::applyFilter() {
    const std::vector<QJsonObject> entries =
        m_store.repositoryLibrary().filteredEntries(m_query, m_selectedWorkspaceID);
    // Keeps the order of the filtered entries, which openFirstMatch() depends on; the set below is
    // for quick lookup.
    m_shownPaths.clear();
    for (const QJsonObject& entry : entries) {
        m_shownPaths.append(entryPath(entry));
    }
    const QSet<QString> shown(m_shownPaths.begin(), m_shownPaths.end());
    for (auto row = m_rowByPath.cbegin(); row != m_rowByPath.cend(); ++row) {
        const bool visible = shown.contains(row.key());
        row.value().first->setVisible(visible);
        row.value().second->setVisible(visible);
    }
    // An empty result brings up the placeholder, whether the library is empty or nothing matches.
    m_content->setCurrentIndex(entries.empty() ? 0 : 1);
}

void RepositoryLibraryView::reloadWorkspaceMenu() {
    const RepositoryLibrary& library = m_store.repositoryLibrary();
    // Used when no workspace is selected; the loop replaces it with the selected one's name.
    QString label = LocalizedText::libraryAll();
    m_workspaceMenu->clear();
    m_workspaceMenu->addAction(LocalizedText::forAction(LocalizedText::libraryAll()), this,
                               [this] { selectWorkspace(std::nullopt); });
    for (const QJsonValue& value : library.workspaces) {
        const QJsonObject workspace = value.toObject();
        const QString id = workspace.value(QStringLiteral("id")).toString();
        const QString name = workspace.value(QStringLiteral("name")).toString();
        // An empty optional equals no string, so without a selection nothing matches, not even an
        // empty ID.
        if (m_selectedWorkspaceID == id) {
            label = name;
        }
        m_workspaceMenu->addAction(LocalizedText::forAction(name), this,
                                   [this, id] { selectWorkspace(id); });
    }
    m_workspaceMenu->addSeparator();
    m_workspaceMenu->addAction(LocalizedText::forAction(LocalizedText::libraryNewWorkspace()), this,
                               [this] { beginWorkspaceEditing(std::nullopt); });
    // Renaming and deleting apply to the selected workspace, so they are absent while all
    // repositories are shown. The ID is captured by value and stays fixed for this filling of the
    // menu.
    if (m_selectedWorkspaceID) {
        const QString id = *m_selectedWorkspaceID;
        m_workspaceMenu->addAction(
            LocalizedText::forAction(LocalizedText::libraryRenameWorkspace()), this,
            [this, id] { beginWorkspaceEditing(id); });
        m_workspaceMenu->addAction(
            LocalizedText::forAction(LocalizedText::libraryDeleteWorkspace()), this,
            [this, id] { requestWorkspaceDeletion(id); });
    }
    m_workspaceButton->setText(label);
}

// Builds one row: a wide button with icon, names, path and status, and a small button with the
// actions menu. What it shows is fixed at this moment; a later change appears when reload() builds
// a new row.
QWidget* RepositoryLibraryView::makeRow(const QJsonObject& entry) {
    const QString path = entryPath(entry);
    const bool pinned = entry.value(QStringLiteral("isPinned")).toBool();
    auto* row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("repositoryLibrary.") + path);
    row->setProperty(pathProperty, path);
    row->installEventFilter(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);

    // The whole label is the button: its labels let clicks through to it.
    auto* open = new QPushButton(row);
    open->setObjectName(QStringLiteral("repositoryLibrary.open.") + path);
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setEnabled(canOpen());
    // The button covers most of the row and gets the context menu event first, so it carries the
    // path and the filter just as the row does.
    open->setProperty(pathProperty, path);
    open->installEventFilter(this);
    auto* label = new QHBoxLayout(open);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(12);
    auto* icon = new QLabel(open);
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(tintedPixmap(
        platform::symbolIcon(pinned ? QStringLiteral("pin.fill") : QStringLiteral("folder.fill")),
        QSize(16, 16), devicePixelRatioF(), colorFor(ColorRole::accent, palette())));
    label->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    QLabel* name = plainLabel(text::visibleName(folderName(path)), open);
    name->setWordWrap(false);
    QFont nameFont = textFont(TextStyle::body, name->font());
    // The body style leaves the weight to the base font, so the medium weight is set on its
    // result.
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    firstLine->addWidget(name);
    // An entry without a known workspace simply gets no label here.
    if (const std::optional<QString> workspace = m_store.repositoryLibrary().workspaceName(entry)) {
        firstLine->addWidget(
            styledLabel(*workspace, TextStyle::caption, ColorRole::secondary, open));
    }
    // The check is optional: without one, no row is marked as open in a window.
    if (m_isShownInWindow && m_isShownInWindow(path)) {
        firstLine->addWidget(styledLabel(LocalizedText::libraryOpenWindow(), TextStyle::caption,
                                         ColorRole::secondary, open));
    }
    firstLine->addStretch(1);
    texts->addLayout(firstLine);
    auto* pathLine = new MiddleElidedLabel(open);
    pathLine->setFont(textFont(TextStyle::caption, pathLine->font()));
    QPalette secondary = pathLine->palette();
    secondary.setColor(QPalette::WindowText, colorFor(ColorRole::secondary, secondary));
    pathLine->setPalette(secondary);
    // In screenshot mode "/srv/work/tools" is displayed as "~/Demo/tools". Just the text changes:
    // opening and the menu actions still use the real path.
    pathLine->setFullText(text::visibleName(store::isScreenshotMode(m_store.preferencesDefaults())
                                                ? QStringLiteral("~/Demo/") + folderName(path)
                                                : path));
    texts->addWidget(pathLine);
    texts->addWidget(makeStatusLine(entry, open));
    label->addLayout(texts, 1);
    // The path is captured by value, because the entry is a reference that need not outlive this
    // call.
    connect(open, &QPushButton::clicked, this, [this, path] { openEntry(path); });
    // A push button's own size hint comes from its text and icon and ignores a layout placed
    // inside it. The height is therefore taken from the layout, after all labels are in.
    open->setMinimumHeight(open->layout()->sizeHint().height());
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(open, 1);

    auto* actions = new QToolButton(row);
    actions->setObjectName(QStringLiteral("repositoryLibrary.actions.") + path);
    actions->setIcon(platform::symbolIcon(QStringLiteral("ellipsis")));
    actions->setAutoRaise(true);
    actions->setFixedSize(28, 28);
    actions->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow that a button with a menu would draw beside the symbol.
    actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    actions->setToolTip(LocalizedText::libraryActions());
    actions->setAccessibleName(LocalizedText::libraryActions());
    // The button owns this menu, so both go away with the row.
    actions->setMenu(repositoryActions(path, actions));
    layout->addWidget(actions);
    return row;
}

// Builds the line from the summary saved in the entry; git is not asked here. An entry without a
// summary gets a single disabled label instead.
QWidget* RepositoryLibraryView::makeStatusLine(const QJsonObject& entry, QWidget* parent) const {
    const QJsonValue summaryValue = entry.value(QStringLiteral("summary"));
    if (!summaryValue.isObject()) {
        QLabel* unknown = styledLabel(LocalizedText::libraryUnknown(), TextStyle::caption,
                                      ColorRole::secondary, parent);
        unknown->setEnabled(false);
        return unknown;
    }
    const QJsonObject summary = summaryValue.toObject();
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QJsonValue branch = summary.value(QStringLiteral("branch"));
    // JSON numbers are read as doubles and cut to whole numbers, and a missing key counts as 0. A
    // summary with "ahead" 2 and no "behind" shows "↑2 ↓0".
    const auto count = [&summary](const char* key) {
        return static_cast<std::int64_t>(summary.value(QLatin1String(key)).toDouble());
    };
    QStringList parts{
        branch.isString() ? text::visibleName(branch.toString()) : LocalizedText::libraryDetached(),
        QStringLiteral("↑%1 ↓%2").arg(count("ahead")).arg(count("behind")),
        LocalizedText::historyChangedFiles(count("changedFiles"))};
    // The age is added when observedAt() finds a usable moment; otherwise the line ends with the
    // changed files.
    if (const std::optional<QDateTime> observed = observedAt(summary)) {
        parts.append(relativeDateText(*observed));
    }
    for (const QString& part : parts) {
        layout->addWidget(styledLabel(part, TextStyle::caption, ColorRole::secondary, line));
    }
    layout->addStretch(1);
    line->setToolTip(LocalizedText::libraryCachedStatus());
    return line;
}

// Creates a new menu on each call, owned by the given parent. It serves both the row's actions
// button, which keeps it, and the context menu, which is deleted after use.
QMenu* RepositoryLibraryView::repositoryActions(const QString& path, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const RepositoryLibrary& library = m_store.repositoryLibrary();
    // A path that is not in the library has no index and is treated as not pinned.
    const std::optional<qsizetype> index = library.entryIndex(path);
    const bool pinned =
        index && library.entries.at(*index).toObject().value(QStringLiteral("isPinned")).toBool();
    // The action sends the opposite of the state read above: a pinned entry offers to unpin and
    // passes false.
    menu->addAction(LocalizedText::forAction(pinned ? LocalizedText::libraryUnpin()
                                                    : LocalizedText::libraryPin()),
                    this, [this, path, pinned] { m_store.setRepositoryPinned(path, !pinned); });
    QMenu* move = menu->addMenu(LocalizedText::forAction(LocalizedText::libraryMove()));
    // No workspace ID takes the repository out of its group.
    move->addAction(LocalizedText::forAction(LocalizedText::libraryUngrouped()), this,
                    [this, path] { m_store.setRepositoryWorkspace(path, std::nullopt); });
    for (const QJsonValue& value : library.workspaces) {
        const QJsonObject workspace = value.toObject();
        const QString id = workspace.value(QStringLiteral("id")).toString();
        move->addAction(
            LocalizedText::forAction(workspace.value(QStringLiteral("name")).toString()), this,
            [this, path, id] { m_store.setRepositoryWorkspace(path, id); });
    }
    // Asking for access again is offered just inside a sandbox.
    if (store::isSandboxed()) {
        menu->addAction(LocalizedText::forAction(LocalizedText::libraryReauthorize()), this,
                        [this, path] { m_store.reauthorizeRepository(path); });
    }
    menu->addSeparator();
    QAction* remove =
        menu->addAction(LocalizedText::forAction(LocalizedText::libraryRemove()), this,
                        [this, path] { m_store.removeRepositoryFromLibrary(path); });
    remove->setObjectName(QStringLiteral("repositoryLibrary.remove.") + path);
    return menu;
}

void RepositoryLibraryView::openEntry(const QString& path) {
    // Ends the quick switch before the opening starts.
    m_store.assignIsRepositoryQuickSwitchPresented(false);
    m_store.openRepositoryAtPath(path, true);
}

void RepositoryLibraryView::openFirstMatch() {
    // Return follows the rows' own rule: while git is not ready nothing opens.
    if (m_shownPaths.isEmpty() || !canOpen()) {
        return;
    }
    // The front path is the topmost visible row, as m_shownPaths keeps the order of the filtered
    // entries.
    openEntry(m_shownPaths.front());
}

// Rows are the same for every workspace, so a new filter needs a new menu and new visibility but
// no rebuilding. No ID means all repositories.
void RepositoryLibraryView::selectWorkspace(const std::optional<QString>& workspaceID) {
    m_selectedWorkspaceID = workspaceID;
    reloadWorkspaceMenu();
    applyFilter();
}

// Opens the editor for a new workspace when no ID is given, and otherwise for renaming that one.
// commitWorkspaceEditor() later tells the two apart by m_editingWorkspaceID.
void RepositoryLibraryView::beginWorkspaceEditing(const std::optional<QString>& workspaceID) {
    // Puts away a deletion question that may be open. It also shows the header and focuses the
    // search field, so hiding the one and moving the focus must follow.
    closeWorkspaceForms();
    m_editingWorkspaceID = workspaceID;
    std::optional<QString> name;
    if (workspaceID) {
        name = m_store.repositoryLibrary().workspaceName(
            QJsonObject{{QStringLiteral("workspaceID"), *workspaceID}});
    }
    m_editorTitle->setText(text::withoutEllipsis(workspaceID
                                                     ? LocalizedText::libraryRenameWorkspace()
                                                     : LocalizedText::libraryNewWorkspace()));
    // A new workspace, or one whose name is not found, starts with an empty field.
    m_workspaceName->setText(name.value_or(QString()));
    m_header->hide();
    m_editor->show();
    m_workspaceName->setFocus(Qt::OtherFocusReason);
}

void RepositoryLibraryView::commitWorkspaceEditor() {
    // The draft and its target are copied first, so the store calls below do not depend on the
    // form any more. The text is passed on as typed, even when empty.
    const QString draft = m_workspaceName->text();
    const std::optional<QString> editing = m_editingWorkspaceID;
    closeWorkspaceForms();
    if (editing) {
        m_store.renameLibraryWorkspace(*editing, draft);
    } else {
        // The result of the creation becomes the filter, so the list moves to the new workspace at
        // once.
        selectWorkspace(m_store.createLibraryWorkspace(draft));
    }
}

void RepositoryLibraryView::requestWorkspaceDeletion(const QString& workspaceID) {
    const std::optional<QString> name = m_store.repositoryLibrary().workspaceName(
        QJsonObject{{QStringLiteral("workspaceID"), workspaceID}});
    // Checked before anything is closed: for a workspace that no longer exists, the forms stay as
    // they are.
    if (!name) {
        return;
    }
    closeWorkspaceForms();
    // Must follow closeWorkspaceForms(), which resets this ID; set earlier, it would be lost and
    // confirming would do nothing.
    m_pendingDeletionID = workspaceID;
    m_deletionMessage->setText(LocalizedText::libraryDeleteWorkspaceWarning(*name));
    m_header->hide();
    m_deletion->show();
}

void RepositoryLibraryView::confirmWorkspaceDeletion() {
    // Copied before the forms close, since closing clears the pending ID.
    const std::optional<QString> id = m_pendingDeletionID;
    closeWorkspaceForms();
    if (!id) {
        return;
    }
    // The filter is released before the deletion, so a reload set off by the store's signal
    // already shows all repositories.
    if (m_selectedWorkspaceID == id) {
        m_selectedWorkspaceID.reset();
    }
    m_store.deleteLibraryWorkspace(*id);
    // Rows show workspace names and list them in their move menus, so they are built again rather
    // than just filtered.
    reload();
}

// The common way out of both forms, for cancelling and committing alike. It does not matter which
// form is open, or whether one is.
void RepositoryLibraryView::closeWorkspaceForms() {
    // Drops the question's target, so that confirmWorkspaceDeletion() cannot act on an earlier
    // one.
    m_pendingDeletionID.reset();
    m_editor->hide();
    m_deletion->hide();
    m_header->show();
    m_search->setFocus(Qt::OtherFocusReason);
}

}  // namespace corvane::views
