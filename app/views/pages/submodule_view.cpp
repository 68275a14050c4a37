/*
 * Draws a repository's submodules as a page of rows and turns clicks on them into store calls.
 * Store changes arrive through storeChanged, which picks the reload functions that depend on the
 * changed property. reloadRows builds the rows and wires their buttons and menus, while
 * reloadEnabling goes over the existing rows, so a running mutation greys buttons without a
 * rebuild. The update to the remote branch first asks a question, and its target waits in
 * m_remoteUpdateTarget until it is answered.
 */
#include "views/pages/submodule_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "platform/icons.h"
#include "store/remote_url_mask.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "text/visible_name.h"
#include "views/history/history_placeholder.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/divider.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/page_controls.h"
#include "views/kit/page_header.h"
#include "views/kit/plain_label.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::SubmoduleState;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// How one state is drawn. The row uses the same colour role for the tinted symbol and for the
// state label, so the two match.
struct StateLook {
    QString symbol;
    ColorRole color;
    QString text;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new state without a look.
StateLook lookOf(SubmoduleState state) {
    switch (state) {
        case SubmoduleState::current:
            return {QStringLiteral("checkmark.circle"), ColorRole::secondary,
                    LocalizedText::submoduleStateCurrent()};
        case SubmoduleState::uninitialized:
            return {QStringLiteral("circle.dashed"), ColorRole::orange,
                    LocalizedText::submoduleStateUninitialized()};
        case SubmoduleState::modified:
            return {QStringLiteral("exclamationmark.circle"), ColorRole::orange,
                    LocalizedText::submoduleStateModified()};
        case SubmoduleState::conflicted:
            return {QStringLiteral("exclamationmark.triangle.fill"), ColorRole::red,
                    LocalizedText::submoduleStateConflicted()};
        case SubmoduleState::unavailable:
            return {QStringLiteral("exclamationmark.triangle"), ColorRole::red,
                    LocalizedText::submoduleStateUnavailable()};
    }
    // Reached only for a value outside the enumerators; the row then gets an empty symbol name and
    // an empty state text.
    return {};
}

}  // namespace

// A row is a snapshot: everything is drawn once from m_submodule, and there is no method to
// refresh it. When the list changes, SubmoduleView deletes the row and builds another. The
// parameter has been moved from, so the body must read m_submodule and not submodule.
SubmoduleRow::SubmoduleRow(bindings::SubmoduleInfo submodule, QWidget* parent)
    : QWidget(parent), m_submodule(std::move(submodule)) {
    setObjectName(QStringLiteral("submodule.row"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(10);
    const StateLook look = lookOf(m_submodule.state);
    const QColor color = colorFor(look.color, palette());
    auto* icon = new QLabel(this);
    icon->setFixedWidth(18);
    icon->setPixmap(
        tintedPixmap(platform::symbolIcon(look.symbol), QSize(16, 16), devicePixelRatioF(), color));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(store::visibleTextOf(m_submodule.displayName), this);
    // QLabel guesses the format by default, so a name that contains markup would be rendered as
    // rich text instead of shown as written.
    m_name->setTextFormat(Qt::PlainText);
    QFont nameFont = textFont(TextStyle::body, m_name->font());
    nameFont.setWeight(QFont::Medium);
    m_name->setFont(nameFont);
    texts->addWidget(m_name);
    m_path = captionLabel(pageText(m_submodule.displayPath), this);
    m_path->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_path);
    // A URL may carry a password; the list shows it as the remotes do, masked.
    auto* url = new MiddleElidedLabel(this);
    url->setFont(textFont(TextStyle::caption, url->font()));
    // The password is masked in the URL as listed, and only the masked result is made into a
    // visible name, so the label never receives the full URL.
    url->setFullText(text::visibleName(store::maskedRemoteUrl(pageText(m_submodule.url))));
    url->setForegroundRole(QPalette::PlaceholderText);
    m_url = url;
    texts->addWidget(m_url);
    // The stretch gives spare width to the texts, which pushes the state and the buttons to the
    // right edge.
    layout->addLayout(texts, 1);
    m_state = captionLabel(look.text, this);
    m_state->setWordWrap(false);
    setLabelColor(*m_state, look.color);
    // The explanation is only a tooltip on the state label, and it exists only for a submodule
    // that reports a problem.
    if (m_submodule.problem) {
        m_state->setToolTip(text::visibleLines(pageText(*m_submodule.problem)));
    }
    layout->addWidget(m_state);
    m_details = new QPushButton(LocalizedText::forAction(LocalizedText::submoduleDetails()), this);
    layout->addWidget(m_details);
    m_actions =
        pageIconButton(QStringLiteral("ellipsis.circle"), LocalizedText::submoduleActions(), this);
    // A plain click opens the menu at once; the button has no action of its own.
    m_actions->setPopupMode(QToolButton::InstantPopup);
    // The menu stays empty here. SubmoduleView fills it in reloadRows, which it can do as a
    // friend, because the actions need the store.
    m_menu = new QMenu(m_actions);
    m_actions->setMenu(m_menu);
    layout->addWidget(m_actions);
}

// The store is kept by reference and captured in the handlers through this, so it must outlive the
// view. The widgets are all created before the reload calls at the end, which write into them.
SubmoduleView::SubmoduleView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("submoduleView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PageHeader(QStringLiteral("shippingbox"), LocalizedText::submoduleTitle(), this);
    m_header->titleLabel()->setAccessibleName(QStringLiteral("workspace.submodules.title"));
    m_add = pageIconButton(QStringLiteral("plus"), LocalizedText::submoduleAdd(), this);
    m_add->setObjectName(QStringLiteral("submodule.add"));
    m_refresh =
        pageIconButton(QStringLiteral("arrow.clockwise"), LocalizedText::actionRefresh(), this);
    m_header->addTrailingWidget(m_add);
    m_header->addTrailingWidget(m_refresh);
    layout->addWidget(m_header);
    layout->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    // Shared by the refresh button and the failure page, so retrying after an error is the same
    // load as a refresh.
    const auto reload = [this] { m_store.loadSubmodules(); };
    m_loading = new HistoryPlaceholder(QString(), m_content);
    m_failed = new HistoryPlaceholder(QStringLiteral("exclamationmark.triangle"),
                                      LocalizedText::submoduleTitle(), reload, m_content);
    m_empty = new HistoryPlaceholder(QStringLiteral("shippingbox"), LocalizedText::submoduleEmpty(),
                                     {}, m_content);
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(10, 8, 10, 8);
    m_listLayout->setSpacing(0);
    // This stretch must stay the last item of the layout: it takes the free height and keeps the
    // rows at the top.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    // The order must match the State enumerators, because reloadContent uses the state as the page
    // index. State::empty, for example, is 2 and selects m_empty, the third page added.
    for (QWidget* page : std::initializer_list<QWidget*>{m_loading, m_failed, m_empty, scroll}) {
        m_content->addWidget(page);
    }
    layout->addWidget(m_content, 1);

    connect(m_add, &QToolButton::clicked, this, [this] { m_store.presentSubmoduleAdd(); });
    connect(m_refresh, &QToolButton::clicked, this, reload);
    connect(&m_store, &store::RepositoryStore::changed, this,
            [this](StoreProperty property) { storeChanged(property); });
    // The changed signal only tells of later changes, so what the store already holds is drawn
    // here.
    reloadRows();
    reloadContent();
    reloadHeader();
}

// Properties not listed leave the page alone. The submodules case needs no reloadEnabling of its
// own, since reloadRows ends with it.
void SubmoduleView::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::submodules:
            reloadRows();
            reloadContent();
            break;
        case StoreProperty::isLoadingSubmodules:
        case StoreProperty::submodulesError:
            reloadContent();
            reloadHeader();
            break;
        case StoreProperty::isMutating:
        case StoreProperty::repositoryInfo:
            reloadHeader();
            reloadEnabling();
            break;
        default:
            break;
    }
}

void SubmoduleView::reloadHeader() {
    const bool mutating = m_store.isMutating();
    const auto& info = m_store.repositoryInfo();
    // Adding needs repository information that is present and says the repository is not bare;
    // while it is absent the button stays off.
    m_add->setEnabled(!mutating && info && !info->isBare);
    m_refresh->setEnabled(!mutating && !m_store.isLoadingSubmodules());
}

// A list with entries wins over loading and over an error, so a refresh or a failed refresh keeps
// the known rows on screen. With no entries, loading is tested before the error, so a retry shows
// the loading page even while the last error is still set.
void SubmoduleView::reloadContent() {
    const bool empty = m_store.submodules().empty();
    if (m_store.isLoadingSubmodules() && empty) {
        m_state = State::loading;
    } else if (m_store.submodulesError() && empty) {
        m_state = State::failed;
    } else if (empty) {
        m_state = State::empty;
    } else {
        m_state = State::list;
    }
    m_failed->setDescription(m_store.submodulesError().value_or(QString()));
    m_content->setCurrentIndex(static_cast<int>(m_state));
}

void SubmoduleView::reloadRows() {
    // An equal list keeps its row widgets, and with them an open menu. An empty m_rows always goes
    // on, which costs little when the list is empty too.
    if (m_store.submodules() == m_shownSubmodules && !m_rows.empty()) {
        return;
    }
    m_shownSubmodules = m_store.submodules();
    // Deleting a widget also takes it out of its layout and ends its connections, so only the
    // stretch is left afterwards.
    for (SubmoduleRow* row : m_rows) {
        delete row;
    }
    m_rows.clear();
    for (const bindings::SubmoduleInfo& submodule : m_shownSubmodules) {
        auto* row = new SubmoduleRow(submodule, m_list);
        // Inserts just before the stretch. With the stretch alone the count is 1 and the row goes
        // to 0; the next row sees a count of 2 and goes to 1, below the first.
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        // Shown now rather than on the next turn of the event loop, with the list it belongs to.
        row->show();
        m_rows.push_back(row);
        // Each action takes the row's submodule as it was listed.
        connect(row->m_details, &QPushButton::clicked, this,
                [this, submodule] { m_store.presentSubmoduleDetails(submodule); });
        QMenu& menu = *row->m_menu;
        QAction* open =
            menu.addAction(LocalizedText::forAction(LocalizedText::actionOpenRepository()));
        // An uninitialized submodule has no checkout to open yet. The mutation state is not tested
        // here, because reloadEnabling disables the button that leads to the whole menu.
        open->setEnabled(submodule.state != SubmoduleState::uninitialized &&
                         !submodule.isLossyDisplay);
        connect(open, &QAction::triggered, this,
                [this, submodule] { m_store.openSubmodule(submodule); });
        // The item is left out, not greyed, for the other states; the menu is not changed again
        // during the row's life.
        if (submodule.state == SubmoduleState::uninitialized) {
            connect(menu.addAction(LocalizedText::forAction(LocalizedText::submoduleInitialize())),
                    &QAction::triggered, this,
                    [this, submodule] { m_store.initializeSubmodule(submodule); });
        }
        connect(menu.addAction(LocalizedText::forAction(LocalizedText::submoduleUpdate())),
                &QAction::triggered, this,
                [this, submodule] { m_store.updateSubmodule(submodule); });
        // Unlike the plain update and the sync, this one reaches the store only through a
        // confirmation.
        connect(menu.addAction(LocalizedText::forAction(LocalizedText::submoduleUpdateRemote())),
                &QAction::triggered, this, [this, submodule] { askRemoteUpdate(submodule); });
        connect(menu.addAction(LocalizedText::forAction(LocalizedText::submoduleSync())),
                &QAction::triggered, this, [this, submodule] { m_store.syncSubmodule(submodule); });
        menu.addSeparator();
        QAction* remove =
            menu.addAction(LocalizedText::forAction(LocalizedText::submoduleRemove()));
        remove->setObjectName(QStringLiteral("submodule.remove"));
        // Removal is confirmed and started from the details sheet, which shows what would go.
        connect(remove, &QAction::triggered, this,
                [this, submodule] { m_store.presentSubmoduleDetails(submodule); });
    }
    // New buttons start enabled, so a rebuild during a mutation would leave them clickable without
    // this call.
    reloadEnabling();
}

void SubmoduleView::reloadEnabling() {
    const bool mutating = m_store.isMutating();
    for (SubmoduleRow* row : m_rows) {
        // Git cannot act on an entry whose state it cannot tell.
        const bool usable = row->submodule().state != SubmoduleState::unavailable;
        row->m_details->setEnabled(!mutating && usable);
        row->m_actions->setEnabled(!mutating && usable);
    }
}

// The target is stored before the dialog exists and is cleared on each way out: by the confirm
// button, by dismissal, or at the end here when no dialog can be shown.
void SubmoduleView::askRemoteUpdate(const bindings::SubmoduleInfo& submodule) {
    m_remoteUpdateTarget = submodule;
    ConfirmationContent content;
    content.title = text::withoutEllipsis(LocalizedText::submoduleUpdateRemote());
    content.message = LocalizedText::submoduleUpdateRemoteWarning();
    // The target is taken and cleared before the store runs with it, so the question cannot
    // come back while the update runs.
    content.buttons.push_back({text::withoutEllipsis(LocalizedText::submoduleUpdateRemote()),
                               ConfirmationButtonRole::none,
                               [this] {
                                   // If dismissal has already cleared the target, the exchange
                                   // yields nothing and no update starts. In the other order, the
                                   // later reset finds it empty and does no harm.
                                   const std::optional<bindings::SubmoduleInfo> target =
                                       std::exchange(m_remoteUpdateTarget, std::nullopt);
                                   if (target) {
                                       m_store.updateSubmoduleRemote(*target);
                                   }
                               },
                               true});
    content.buttons.push_back({LocalizedText::forAction(LocalizedText::actionCancel()),
                               ConfirmationButtonRole::cancel,
                               {},
                               false});
    content.onDismiss = [this] { m_remoteUpdateTarget.reset(); };
    // The generation is passed as a function, so the dialog can read the store's current value at
    // a later time and not just the one at creation.
    auto* dialog = new ConfirmationDialog(std::move(content),
                                          [this] { return m_store.repositoryGeneration(); });
    dialog->setObjectName(QStringLiteral("submodule.updateRemoteConfirmation"));
    dialog->setMutationRunning(m_store.isMutating());
    if (presentSheet && m_store.isTabVisible()) {
        presentSheet(dialog);
    } else {
        // The dialog has no parent, so without a sheet host, or with the tab hidden, nobody else
        // would delete it. Clearing the target keeps remoteUpdateTarget from reporting a question
        // that was never shown.
        delete dialog;
        m_remoteUpdateTarget.reset();
    }
}

}  // namespace corvane::views
