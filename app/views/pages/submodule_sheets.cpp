/*
 * Builds two sheets over the repository store: one that adds a submodule, and one that shows a
 * submodule's recorded commits and can remove it. In both, user input goes to a store or model,
 * whose change signal runs a reload that redraws the widgets from current state, so the handlers
 * rarely touch widgets themselves. The details sheet also needs a model that may arrive after the
 * sheet is shown: attach() picks it up, and the first load waits until model and visibility are
 * both there. A running mutation locks both sheets, including their ways of closing.
 */
#include "views/pages/submodule_sheets.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "views/confirmations/deletion_confirmation_view.h"
#include "views/history/history_placeholder.h"
#include "views/kit/divider.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"
#include "views/pages/submodule_details_store.h"

namespace corvane::views {

using bindings::SubmoduleComparisonScope;
using bindings::SubmoduleRemoteStatus;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// Gives the scope a stable, untranslated name for the commit table's source string. A value other
// than headToIndex falls into the second name, so a further scope would need its own branch here,
// or two scopes would share one source.
QString scopeName(SubmoduleComparisonScope scope) {
    return scope == SubmoduleComparisonScope::headToIndex ? QStringLiteral("headToIndex")
                                                          : QStringLiteral("indexToWorktree");
}

// The commit column: as wide as the list's monospaced type needs for an abbreviated id beside
// its symbol and the cell's margins, and never narrower than its usual width.
int commitColumnWidth() {
    // The measured font has to stay in step with what the cells draw: 12 digits, matching the id's
    // cut in commitList. If a digit is 7 pixels wide, 12 * 7 + 40 = 124 and the column stays at
    // 140; at 10 pixels it grows to 160.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    return std::max(140, QFontMetrics(mono).horizontalAdvance(QString(12, u'0')) + 40);
}

// The commits between the two recorded ids; the source tells the table to reload its rows.
NativeList<bindings::SubmoduleCommit> commitList(std::vector<bindings::SubmoduleCommit> commits,
                                                 QString source, const QPalette& palette) {
    NativeList<bindings::SubmoduleCommit> list;
    list.rows = std::move(commits);
    // A row is identified by the full id plus its direction. A commit listed once as added and
    // once as removed therefore gives two identities, "<id>:true" and "<id>:false", and not one
    // duplicate.
    list.id = [](const bindings::SubmoduleCommit& commit) {
        return NativeListIdentity::of(pageText(commit.oid) + (commit.added
                                                                  ? QStringLiteral(":true")
                                                                  : QStringLiteral(":false")));
    };
    NativeListColumn<bindings::SubmoduleCommit> oid{
        QStringLiteral("commit"), {}, commitColumnWidth(), false, {}};
    const QColor green(QStringLiteral("#34c759"));
    const QColor red = colorFor(ColorRole::red, palette);
    oid.text = [green, red](const bindings::SubmoduleCommit& commit) {
        NativeListText text;
        // Cutting with substr from position 0 is valid for an id shorter than 12 characters too;
        // it then comes back whole.
        text.title = pageText(commit.oid.substr(0, 12));
        text.symbol = commit.added ? QStringLiteral("plus.circle") : QStringLiteral("minus.circle");
        text.symbolColor = commit.added ? green : red;
        text.monospaced = true;
        return text;
    };
    NativeListColumn<bindings::SubmoduleCommit> subject{
        QStringLiteral("subject"), {}, 400, true, {}};
    subject.text = [](const bindings::SubmoduleCommit& commit) {
        NativeListText text;
        text.title = pageText(commit.subject);
        return text;
    };
    list.columns = {oid, subject};
    list.source = NativeListIdentity::of(std::move(source));
    list.rowHeight = 30;
    list.accessibilityID = QStringLiteral("submodule.commits");
    return list;
}

}  // namespace

// The add sheet

SubmoduleAddView::SubmoduleAddView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    // Builds the widgets first, then connects them, and calls reload() last, because reload()
    // touches the form, the error, the progress row and both buttons. What the fields show at the
    // start comes from the store through that call.
    setObjectName(QStringLiteral("submoduleAdd"));
    setFixedWidth(560);
    QVBoxLayout* layout = sheetLayout(this);
    layout->addWidget(sheetTitleLabel(text::withoutEllipsis(LocalizedText::submoduleAdd()), this));
    m_form = new QWidget(this);
    QFormLayout* form = sheetForm(m_form);
    m_url = new QLineEdit(m_form);
    m_url->setObjectName(QStringLiteral("submodule.sourceURL"));
    form->addRow(LocalizedText::cloneRepositoryUrl(), m_url);
    m_path = new QLineEdit(m_form);
    m_path->setObjectName(QStringLiteral("submodule.path"));
    form->addRow(LocalizedText::submoduleRelativePath(), m_path);
    m_branch = new QLineEdit(m_form);
    m_branch->setObjectName(QStringLiteral("submodule.branch"));
    form->addRow(LocalizedText::submoduleOptionalBranch(), m_branch);
    layout->addWidget(m_form);
    layout->addWidget(secondaryCaption(LocalizedText::submoduleAddHint(), this));
    m_error = errorCaption(this);
    layout->addWidget(m_error);
    // A busy bar draws no text of its own in every style: its label stands beside it.
    m_progressRow = new QWidget(this);
    auto* progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressRow);
    // Equal minimum and maximum put a QProgressBar into its busy state, which fits here because no
    // progress count is available to show.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(80);
    progressLayout->addWidget(m_progress);
    progressLayout->addWidget(plainLabel(LocalizedText::submoduleAdd(), m_progressRow), 1);
    layout->addWidget(m_progressRow);

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_confirm = sheetDefaultButton(text::withoutEllipsis(LocalizedText::submoduleAdd()), this);
    m_confirm->setObjectName(QStringLiteral("submodule.confirmAdd"));
    layout->addLayout(sheetButtonRow(m_cancel, m_confirm));

    // Each edit is written straight to the store and the sheet keeps no copy. The store's change
    // then comes back through reload(), which decides again whether the add button may be pressed.
    onFieldEdited(*m_url, this,
                  [this](const QString& text) { m_store.assignSubmoduleSourceURL(text); });
    onFieldEdited(*m_path, this,
                  [this](const QString& text) { m_store.assignSubmoduleDestinationPath(text); });
    onFieldEdited(*m_branch, this,
                  [this](const QString& text) { m_store.assignSubmoduleBranch(text); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The enabled state set by reload() is the one place where the add's conditions are
        // checked, so the handler asks it again instead of repeating them.
        if (m_confirm->isEnabled()) {
            m_store.addSubmodule();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_url;
    // These five properties are exactly what reload() reads. If reload() comes to depend on
    // another one, it has to be listed here too, or the sheet will go on showing its old value.
    reloadOnChanges(m_store, this,
                    {StoreProperty::submoduleSourceURL, StoreProperty::submoduleDestinationPath,
                     StoreProperty::submoduleBranch, StoreProperty::submoduleAddError,
                     StoreProperty::isMutating},
                    [this] { reload(); });
    reload();
}

// Redraws the sheet from the store. While a mutation runs, the form and both buttons are disabled
// and the busy row is shown; when it ends, the same call brings them back and shows an error if
// the store holds one.
void SubmoduleAddView::reload() {
    showFieldText(*m_url, m_store.submoduleSourceURL());
    showFieldText(*m_path, m_store.submoduleDestinationPath());
    showFieldText(*m_branch, m_store.submoduleBranch());
    const bool mutating = m_store.isMutating();
    m_form->setEnabled(!mutating);
    m_error->setText(m_store.submoduleAddError().value_or(QString()));
    m_error->setVisible(m_store.submoduleAddError().has_value());
    m_progressRow->setVisible(mutating);
    m_cancel->setEnabled(!mutating);
    // The path is taken as typed: a name of spaces is a name git may accept or refuse.
    m_confirm->setEnabled(!mutating && !m_store.submoduleSourceURL().trimmed().isEmpty() &&
                          !m_store.submoduleDestinationPath().isEmpty());
}

// Escape comes here as well as the button, and disabling the button does not stop the key, so the
// mutation check is needed here. Closing means clearing the store's flag; the widget does not
// close itself.
void SubmoduleAddView::cancel() {
    if (!m_store.isMutating()) {
        m_store.assignIsSubmoduleAddPresented(false);
    }
}

// The details sheet

QString SubmoduleDetailsView::publicationText(const bindings::SubmoduleDetails& details) {
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a status is added. The unpublished count is read for notAtKnownRemote alone. The
    // return after the switch covers a value outside the enumerators.
    switch (details.remoteStatus) {
        case SubmoduleRemoteStatus::knownAtRemote:
            return LocalizedText::submoduleKnownRemote();
        case SubmoduleRemoteStatus::notAtKnownRemote:
            return LocalizedText::submoduleUnpublished(details.unpublishedCount);
        case SubmoduleRemoteStatus::noRemoteRefs:
            return LocalizedText::submoduleNoRemoteRefs();
        case SubmoduleRemoteStatus::unavailable:
            return LocalizedText::submoduleRemoteUnavailable();
    }
    return {};
}

SubmoduleDetailsView::SubmoduleDetailsView(store::RepositoryStore& store,
                                           store::SubmoduleDetailsRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    // Lays out two nested choices: m_pages swaps the details for the removal confirmation, and
    // m_main inside the details page swaps loading, no details and loaded. The title, scope
    // buttons, error and footer sit outside m_main, so they stay visible while a load runs or
    // after it has failed.
    setObjectName(QStringLiteral("submoduleDetails"));
    setMinimumSize(700, 540);
    resize(840, 660);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    auto* page = new QWidget(m_pages);
    // The details page has to be the first one added: endRemoval() returns to it by index 0.
    m_pages->addWidget(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* heading = new QHBoxLayout;
    auto* title = new MiddleElidedLabel(page);
    title->setFont(textFont(TextStyle::title, title->font()));
    title->setFullText(pageText(m_request.submodule.displayPath));
    m_title = title;
    heading->addWidget(m_title, 1);
    m_refresh = sheetButton(LocalizedText::actionRefresh(), page);
    heading->addWidget(m_refresh);
    layout->addLayout(heading);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    auto* pickerTitle = new QLabel(LocalizedText::submoduleDetails(), page);
    pickerTitle->setTextFormat(Qt::PlainText);
    picker->addWidget(pickerTitle);
    picker->addSpacing(10);
    m_scopes = new QButtonGroup(this);
    const std::pair<SubmoduleComparisonScope, QString> scopes[] = {
        {SubmoduleComparisonScope::headToIndex, LocalizedText::submoduleHeadToIndex()},
        {SubmoduleComparisonScope::indexToWorktree, LocalizedText::submoduleIndexToWorktree()},
    };
    for (const auto& [scope, text] : scopes) {
        QPushButton* segment = segmentButton(text, page);
        // The button's id in the group is the scope's numeric value. The idClicked handler casts
        // it back and scopeButton() looks it up the same way, so the three must keep to one
        // mapping.
        m_scopes->addButton(segment, static_cast<int>(scope));
        picker->addWidget(segment);
    }
    picker->addStretch(1);
    layout->addLayout(picker);
    m_error = errorCaption(page);
    layout->addWidget(m_error);

    m_main = new QStackedWidget(page);
    m_loading = new HistoryPlaceholder(QString(), m_main);
    m_noDetails = new HistoryPlaceholder(
        QStringLiteral("shippingbox"), LocalizedText::submoduleDetails(),
        [this] {
            // The model may not have arrived yet, so the handlers that use it check the pointer
            // first.
            if (m_details) {
                m_details->load(false);
            }
        },
        m_main);
    m_loaded = new QWidget(m_main);
    auto* loaded = new QVBoxLayout(m_loaded);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    // The order of these captions must match the order of the ids array in reload(): row 0 is
    // HEAD, row 1 the index, row 2 the working tree.
    const QString labels[] = {QStringLiteral("HEAD"), LocalizedText::changesStaged(),
                              LocalizedText::fileInspectionWorkingTree()};
    const QFont mono =
        textFont(TextStyle::caption, QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(secondaryCaption(labels[row], m_loaded), row, 0);
        m_ids[row] = plainLabel(QString(), m_loaded);
        m_ids[row]->setFont(mono);
        m_ids[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(m_ids[row], row, 1);
    }
    grid->setColumnStretch(1, 1);
    loaded->addLayout(grid);
    m_publication = captionLabel(QString(), m_loaded);
    loaded->addWidget(m_publication);
    loaded->addWidget(secondaryCaption(LocalizedText::submoduleRemoteEvidence(), m_loaded));
    m_localChanges =
        coloredCaption(LocalizedText::submoduleLocalChanges(), ColorRole::orange, m_loaded);
    loaded->addWidget(m_localChanges);
    m_commitArea = new QStackedWidget(m_loaded);
    m_objectsUnavailable =
        new HistoryPlaceholder(QStringLiteral("shippingbox"),
                               LocalizedText::submoduleObjectsUnavailable(), {}, m_commitArea);
    m_objectsUnavailable->setDescription(LocalizedText::submoduleObjectsHint());
    m_noCommits =
        new HistoryPlaceholder(QStringLiteral("checkmark.circle"),
                               LocalizedText::submoduleNoCommitChanges(), {}, m_commitArea);
    m_commitTable = new QWidget(m_commitArea);
    auto* table = new QVBoxLayout(m_commitTable);
    table->setContentsMargins(0, 0, 0, 0);
    // The table starts with its columns and no rows; reload() hands it a new list once details are
    // loaded.
    m_commits = new NativeListTableView(commitList({}, QString(), palette()), m_commitTable);
    table->addWidget(m_commits, 1);
    m_limitRow = new QWidget(m_commitTable);
    auto* limit = new QHBoxLayout(m_limitRow);
    limit->setContentsMargins(0, 0, 0, 0);
    limit->addWidget(secondaryCaption(LocalizedText::submoduleCommitLimit(), m_limitRow), 1);
    m_loadMore = sheetButton(LocalizedText::historyLoadMore(), m_limitRow);
    limit->addWidget(m_loadMore);
    table->addWidget(m_limitRow);
    for (QWidget* area :
         std::initializer_list<QWidget*>{m_objectsUnavailable, m_noCommits, m_commitTable}) {
        m_commitArea->addWidget(area);
    }
    loaded->addWidget(m_commitArea, 1);
    for (QWidget* area : std::initializer_list<QWidget*>{m_loading, m_noDetails, m_loaded}) {
        m_main->addWidget(area);
    }
    layout->addWidget(m_main, 1);
    layout->addWidget(divider(page));

    auto* footer = new QHBoxLayout;
    m_remove = sheetButton(LocalizedText::submoduleRemove(), page);
    footer->addWidget(m_remove);
    m_blocked = secondaryCaption(LocalizedText::submoduleRemovalBlocked(), page);
    footer->addWidget(m_blocked, 1);
    footer->addStretch(0);
    m_open = sheetButton(LocalizedText::actionOpenRepository(), page);
    footer->addWidget(m_open);
    m_close = sheetButton(LocalizedText::actionClose(), page);
    footer->addWidget(m_close);
    layout->addLayout(footer);

    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_details) {
            m_details->load(false);
        }
    });
    // idClicked is emitted for clicks and not for setChecked(), so reload() can mark the current
    // scope without coming back here. The handler only sets the scope; the load follows from the
    // model's change signal, connected in attach().
    connect(m_scopes, &QButtonGroup::idClicked, this, [this](int scope) {
        if (m_details) {
            m_details->setScope(static_cast<SubmoduleComparisonScope>(scope));
        }
    });
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        if (m_details && m_loadMore->isEnabled()) {
            m_details->load(true);
        }
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { askRemoval(); });
    connect(m_open, &QPushButton::clicked, this,
            [this] { m_store.openSubmodule(m_request.submodule); });
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    onEscape = [this] { close(); };
    initialFocus = m_close;
    // A changed request can mean that the model has now arrived, so it goes to attach(), which
    // ends in a reload itself. Mutations alter only what is enabled or shown, so a reload is
    // enough for them.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::submoduleDetailsRequest:
                attach();
                break;
            case StoreProperty::isMutating:
                reload();
                break;
            default:
                break;
        }
    });
    // A request that already carries its model is attached here. The sheet is not visible yet, so
    // the first load is left to showEvent(); without a model this call still draws the loading
    // state.
    attach();
}

// The model is shared and can outlive the sheet, so letting go of the pointer would not by itself
// stop the load.
SubmoduleDetailsView::~SubmoduleDetailsView() {
    // Going away ends the sheet's load; a result still on its way changes nothing.
    if (m_details) {
        m_details->cancel();
    }
}

// Finds the model once and keeps it: after m_details is set, later calls only redraw. Until then
// each change of the request tries again, first with the request given at construction, then with
// the store's current one if it has the same id, so a model made for another request is not taken.
void SubmoduleDetailsView::attach() {
    if (!m_details) {
        // The tab's workspace answers the request with its model, possibly after the sheet
        // showed.
        const std::optional<store::SubmoduleDetailsRequest>& current =
            m_store.submoduleDetailsRequest();
        std::shared_ptr<store::TabSubModel> model = m_request.details;
        if (!model && current && current->id == m_request.id) {
            model = current->details;
        }
        // The cast gives null both for a missing model and for one of another type; the sheet then
        // stays in its loading state.
        m_details = std::dynamic_pointer_cast<SubmoduleDetailsStore>(model);
        if (m_details) {
            SubmoduleDetailsStore* details = m_details.get();
            connect(details, &SubmoduleDetailsStore::changed, this, [this] { reload(); });
            // The lambda below keeps its own copy of the last scope it saw, starting from the
            // model's present one, so that changes which leave the scope alone start no load.
            bindings::SubmoduleComparisonScope shownScope = details->scope();
            connect(details, &SubmoduleDetailsStore::changed, this, [this, shownScope]() mutable {
                // A new scope loads at once.
                if (m_details->scope() != shownScope) {
                    // The new scope is remembered before load() is called. If the load signals a
                    // change while it is starting, the scopes already match and no second load
                    // begins.
                    shownScope = m_details->scope();
                    m_details->load(false);
                }
            });
            // The model and the first showing can come in either order, and whichever is second
            // starts the load. The flag is shared with showEvent(), so the first load starts once
            // and showing the sheet again does not repeat it.
            if (isVisible() && !m_loadedOnce) {
                m_loadedOnce = true;
                m_details->load(false);
            }
        }
    }
    reload();
}

void SubmoduleDetailsView::showEvent(QShowEvent* event) {
    SheetPanel::showEvent(event);
    if (m_details && !m_loadedOnce) {
        m_loadedOnce = true;
        m_details->load(false);
    }
}

// Gives null for a scope without a button. reload() uses the result unchecked, so the constructor
// has to add a button for each scope the model can hold.
QPushButton* SubmoduleDetailsView::scopeButton(SubmoduleComparisonScope scope) const {
    return qobject_cast<QPushButton*>(m_scopes->button(static_cast<int>(scope)));
}

// A dismissed confirmation lives on until its deferred deletion, so the pointer alone does not
// tell whether it is being asked; it must also be the page on show.
DeletionConfirmationView* SubmoduleDetailsView::removal() const {
    return m_removalView && m_pages->currentWidget() == m_removalView ? m_removalView.data()
                                                                      : nullptr;
}

// Defined here and not in the header because the header only forward-declares HistoryPlaceholder,
// and turning it into a QWidget pointer needs the full type.
QWidget* SubmoduleDetailsView::objectsUnavailable() const {
    return m_objectsUnavailable;
}

QWidget* SubmoduleDetailsView::noCommitChanges() const {
    return m_noCommits;
}

// Derives the whole sheet from the store's mutation state and the model, which may still be null.
// It keeps nothing between calls, so it can run after a change of either, in whatever order they
// come.
void SubmoduleDetailsView::reload() {
    const bool mutating = m_store.isMutating();
    SubmoduleDetailsStore* store = m_details.get();
    const bool loading = store && store->isLoading();
    // A named empty optional lets the reference below bind to an existing object in both cases, so
    // the details, with their commit list, are not copied on each reload.
    const std::optional<bindings::SubmoduleDetails> none;
    const std::optional<bindings::SubmoduleDetails>& details = store ? store->details() : none;
    m_refresh->setEnabled(store && !mutating && !loading);
    const SubmoduleComparisonScope scope =
        store ? store->scope() : SubmoduleComparisonScope::indexToWorktree;
    scopeButton(scope)->setChecked(true);
    for (QAbstractButton* button : m_scopes->buttons()) {
        button->setEnabled(store && !mutating);
    }
    const std::optional<QString> error = store ? store->error() : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    // Without a model the sheet counts as loading, since the model may still come. A running load
    // hides details from an earlier one; no details after a load leads to the placeholder that
    // offers another try.
    if (!store || loading) {
        m_main->setCurrentWidget(m_loading);
    } else if (!details) {
        m_main->setCurrentWidget(m_noDetails);
    } else {
        m_main->setCurrentWidget(m_loaded);
        const std::optional<std::string>* ids[] = {&details->headGitlinkOid, &details->indexOid,
                                                   &details->worktreeOid};
        for (int row = 0; row < 3; ++row) {
            m_ids[row]->setText(*ids[row] ? pageText(**ids[row]) : QStringLiteral("—"));
        }
        m_publication->setText(publicationText(*details));
        if (details->remoteStatus == SubmoduleRemoteStatus::knownAtRemote) {
            // The label is reused between reloads, so this branch has to undo the orange of the
            // other one: the default palette gives up colours set on the label itself.
            m_publication->setForegroundRole(QPalette::PlaceholderText);
            m_publication->setPalette(QPalette());
        } else {
            setLabelColor(*m_publication, ColorRole::orange);
        }
        m_localChanges->setVisible(details->hasLocalChanges);
        // Missing objects are checked before the empty list. In the other order, a submodule whose
        // commits cannot be read could be reported as having no commit changes.
        if (!details->objectsAvailable) {
            m_commitArea->setCurrentWidget(m_objectsUnavailable);
        } else if (details->commits.empty()) {
            m_commitArea->setCurrentWidget(m_noCommits);
        } else {
            m_commitArea->setCurrentWidget(m_commitTable);
        }
        // The source joins the request's id and the scope, such as "<id>:indexToWorktree". Loading
        // more commits keeps it the same, while switching the scope changes it and so marks the
        // rows as another list.
        m_commits->update(
            commitList(details->commits, m_request.id + u':' + scopeName(scope), palette()));
        m_limitRow->setVisible(details->commitsTruncated);
    }
    // Details exist only with a model, so store is not null once the && gets to it. The limit test
    // stops at the model's maximum of 1000: with 800 commits asked for, 800 <= 999 allows another
    // load; at 1000 the button is disabled, though its row stays while the list is truncated.
    m_loadMore->setEnabled(details && details->commitsTruncated && store->limit() <= 999 &&
                           !mutating);
    const bool removable = details && m_store.canRemoveSubmodule(*details);
    m_remove->setEnabled(removable);
    // The explanation is held back during a mutation, when the button may be disabled just for
    // that time.
    m_blocked->setVisible(details && !removable && !mutating);
    m_open->setEnabled(details && details->repositoryPath && !mutating);
    m_close->setEnabled(!mutating);
    // An open confirmation is judged by the copy it was asked about, not by newer details. Both
    // checks are needed: endRemoval() empties the copy at once, while the button goes when its
    // view is deleted.
    if (m_confirmRemove && m_removal) {
        m_confirmRemove->setEnabled(m_store.canRemoveSubmodule(*m_removal));
    }
}

// Puts a confirmation page over the details. From here the flow ends in endRemoval(), either by
// cancelling or by confirming, and only the second goes on to the store.
void SubmoduleDetailsView::askRemoval() {
    if (!m_details || !m_details->details()) {
        return;
    }
    // What is removed is what the user saw when asking.
    m_removal = *m_details->details();
    QLabel* content = secondaryCaption(publicationText(*m_removal), nullptr);
    m_cancelRemove = sheetButton(LocalizedText::actionCancel());
    m_confirmRemove = sheetButton(text::withoutEllipsis(LocalizedText::submoduleRemove()));
    m_confirmRemove->setObjectName(QStringLiteral("submodule.confirmRemove"));
    m_removalView = new DeletionConfirmationView(
        text::withoutEllipsis(LocalizedText::submoduleRemove()),
        pageText(m_request.submodule.displayPath), LocalizedText::submoduleRemoveWarning(), content,
        {m_cancelRemove, m_confirmRemove});
    m_removalView->setKeyButtons(m_confirmRemove, m_cancelRemove);
    connect(m_cancelRemove, &QPushButton::clicked, this, [this] { endRemoval(); });
    connect(m_confirmRemove, &QPushButton::clicked, this, [this] {
        // The confirmation closes first; the store runs with the copy it was asked about.
        const std::optional<bindings::SubmoduleDetails> details =
            std::exchange(m_removal, std::nullopt);
        // endRemoval() empties m_removal, which is why the copy was taken out before this call.
        endRemoval();
        // The button can outlive the first click until the deferred deletion runs; a second click
        // finds no copy and removes nothing.
        if (!details) {
            return;
        }
        // The failure message can come after the sheet has gone. The callback therefore holds
        // neither the sheet nor a share in the model, and drops the message if the model no longer
        // exists.
        const std::weak_ptr<SubmoduleDetailsStore> shown = m_details;
        m_store.removeSubmodule(*details, [shown](const QString& message) {
            if (const auto store = shown.lock()) {
                store->showError(message);
            }
        });
    });
    // Adding the view to the stack makes the stack its parent, so a confirmation still open when
    // the sheet is destroyed goes with it.
    m_pages->addWidget(m_removalView);
    m_pages->setCurrentWidget(m_removalView);
    // Focus starts on the cancelling button, so pressing Space right after asking backs out
    // instead of removing.
    m_cancelRemove->setFocus();
    // This sets whether the new confirm button is enabled, which depends on the store's verdict on
    // the copy.
    reload();
}

void SubmoduleDetailsView::endRemoval() {
    m_removal.reset();
    m_pages->setCurrentIndex(0);
    if (m_removalView) {
        // This runs inside a click handler of one of the confirmation's own buttons. Deleting the
        // view directly could destroy the button while it is still emitting, so deletion waits for
        // the event loop.
        m_removalView->deleteLater();
    }
    m_close->setFocus();
}

// Serves both Escape and the close button, and steps back one level at a time: nothing during a
// mutation, from the confirmation to the details, and from the details to closing the sheet.
void SubmoduleDetailsView::close() {
    if (m_store.isMutating()) {
        return;
    }
    if (m_removalView && m_pages->currentWidget() == m_removalView) {
        endRemoval();
        return;
    }
    const std::optional<store::SubmoduleDetailsRequest>& shown = m_store.submoduleDetailsRequest();
    // The request is cleared only if it is still this sheet's own; a newer request for another
    // sheet keeps its place in the store.
    if (shown && shown->id == m_request.id) {
        m_store.assignSubmoduleDetailsRequest(std::nullopt);
    }
}

}  // namespace corvane::views
