/*
 * Carries a fetch, pull, push or fast-forward from the choice of options to its result in one
 * dialog. One of four areas shows at a time: loading, no remotes, the options form, or the run
 * view with summary and progress. The store holds the options: a control assigns its value there,
 * and the store's change signal leads to reload(), which picks the area and fills it again. The
 * constructor has to build all areas before the first reload(), which uses most widgets unchecked.
 * A presenter lays credential questions over the dialog while git runs.
 */
#include "views/sync/sync_operation_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/combo_box.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/system_colors.h"
#include "views/kit/text_styles.h"
#include "views/sync/ask_pass_prompt_view.h"
#include "views/sync/sync_progress_panel.h"

namespace corvane::views {

using bindings::PullStrategy;
using bindings::SyncOperationKind;
using bindings::SyncOperationStatus;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// The form's segments and the summary row both take their text from here, so a strategy reads the
// same before and during the run.
QString strategyTitle(PullStrategy strategy) {
    switch (strategy) {
        case PullStrategy::merge:
            return LocalizedText::syncMerge();
        case PullStrategy::rebase:
            return LocalizedText::syncRebase();
        case PullStrategy::fastForwardOnly:
            return LocalizedText::syncFastForwardOnly();
    }
    return LocalizedText::syncMerge();
}

QString kindSymbol(SyncOperationKind kind) {
    switch (kind) {
        case SyncOperationKind::fetch:
            return QStringLiteral("arrow.down.circle");
        case SyncOperationKind::pull:
            return QStringLiteral("arrow.down.to.line");
        case SyncOperationKind::push:
            return QStringLiteral("arrow.up.to.line");
    }
    return QStringLiteral("arrow.down.circle");
}

// The branch is tested first because a fast-forward request carries a kind as well, which would
// otherwise name the button. Only the request is looked at, so the text stays the same for the
// life of the dialog.
QString actionTitle(const store::SyncDialogRequest& request) {
    if (request.fastForwardBranch) {
        return LocalizedText::fastForwardTitle();
    }
    switch (request.kind) {
        case SyncOperationKind::fetch:
            return LocalizedText::actionFetch();
        case SyncOperationKind::pull:
            return LocalizedText::actionPull();
        case SyncOperationKind::push:
            return LocalizedText::actionPush();
    }
    return LocalizedText::actionFetch();
}

// Plain text keeps markup in a message from being interpreted, which matters for the error line,
// as it shows text that comes from outside the dialog.
QLabel* syncCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption, label->font()));
    return label;
}

QLabel* urlLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(
        textFont(TextStyle::caption, QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    return label;
}

// Missing progress counts as not succeeded, just like a failed status, so in both cases the dialog
// goes on offering the start button.
bool isSucceeded(const std::optional<bindings::SyncProgress>& progress) {
    return progress && progress->status == SyncOperationStatus::succeeded;
}

}  // namespace

SyncOperationView::SyncOperationView(store::RepositoryStore& store,
                                     store::SyncDialogRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setMinimumSize(560, 430);
    resize(620, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    m_symbol = new QLabel(this);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textFont(TextStyle::title, m_title->font()));
    titleRow->addWidget(m_symbol);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);

    m_loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch(1);
    auto* spinner = new QProgressBar(m_loading);
    // A range of 0 to 0 turns the progress bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(LocalizedText::syncLoadingConfiguration(), m_loading);
    loadingText->setTextFormat(Qt::PlainText);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    // Each of the four areas is added with stretch 1. Hidden widgets take no room in a layout, so
    // the one that reload() shows fills the space between the title and the buttons.
    layout->addWidget(m_loading, 1);

    m_noRemotes = new QWidget(this);
    auto* noRemotesLayout = new QVBoxLayout(m_noRemotes);
    noRemotesLayout->addStretch(1);
    auto* noRemotesSymbol = new QLabel(m_noRemotes);
    noRemotesSymbol->setPixmap(
        platform::symbolIcon(QStringLiteral("network.slash")).pixmap(32, 32));
    noRemotesLayout->addWidget(noRemotesSymbol, 0, Qt::AlignHCenter);
    auto* noRemotesTitle = new QLabel(LocalizedText::syncNoRemotes(), m_noRemotes);
    noRemotesTitle->setTextFormat(Qt::PlainText);
    QFont bold = noRemotesTitle->font();
    bold.setBold(true);
    noRemotesTitle->setFont(bold);
    noRemotesLayout->addWidget(noRemotesTitle, 0, Qt::AlignHCenter);
    auto* noRemotesText = new QLabel(LocalizedText::syncNoRemotesDescription(), m_noRemotes);
    noRemotesText->setTextFormat(Qt::PlainText);
    noRemotesText->setForegroundRole(QPalette::PlaceholderText);
    noRemotesLayout->addWidget(noRemotesText, 0, Qt::AlignHCenter);
    noRemotesLayout->addStretch(1);
    layout->addWidget(m_noRemotes, 1);

    // Creates m_form, so it has to run before the form is added to the layout.
    buildForm();
    layout->addWidget(m_form, 1);

    m_runView = new QWidget(this);
    auto* runLayout = new QVBoxLayout(m_runView);
    runLayout->setContentsMargins(0, 0, 0, 0);
    runLayout->setSpacing(14);
    m_summary = new QFrame(m_runView);
    // A child widget does not paint its background role unless it fills its own background.
    m_summary->setAutoFillBackground(true);
    m_summary->setBackgroundRole(QPalette::AlternateBase);
    m_summaryGrid = new QGridLayout(m_summary);
    m_summaryGrid->setContentsMargins(12, 12, 12, 12);
    m_summaryGrid->setHorizontalSpacing(18);
    m_summaryGrid->setVerticalSpacing(8);
    // The value column takes the spare width and the labels keep their natural one.
    m_summaryGrid->setColumnStretch(1, 1);
    runLayout->addWidget(m_summary);
    // Explains a fast-forward of a branch in the run view. The form has a note of its own with the
    // same text, tied to the pull strategy.
    m_fastForwardNote = syncCaption(LocalizedText::fastForwardDescription(), m_runView);
    m_fastForwardNote->setForegroundRole(QPalette::PlaceholderText);
    runLayout->addWidget(m_fastForwardNote);
    m_resultMessage = new QLabel(m_runView);
    m_resultMessage->setTextFormat(Qt::PlainText);
    m_resultMessage->setWordWrap(true);
    m_resultMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    runLayout->addWidget(m_resultMessage);
    m_progress = new SyncProgressPanel(m_store, m_runView);
    runLayout->addWidget(m_progress, 1);
    layout->addWidget(m_runView, 1);

    // The error line and the authorize button below it stand outside the four areas, so they can
    // show together with the form as well as with the run view.
    m_error = syncCaption({}, this);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, systemRed());
    m_error->setPalette(errorPalette);
    layout->addWidget(m_error);
    m_authorize =
        new QPushButton(LocalizedText::forAction(LocalizedText::sshAuthorizeDirectory()), this);
    m_authorize->setAutoDefault(false);
    // The run starts in the same click, but only if authorizeSSHDirectory() returns true.
    connect(m_authorize, &QPushButton::clicked, this, [this] {
        if (m_store.authorizeSSHDirectory()) {
            m_store.startSync();
        }
    });
    layout->addWidget(m_authorize, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelOperation =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionCancelOperation()), this);
    m_cancelOperation->setAutoDefault(false);
    connect(m_cancelOperation, &QPushButton::clicked, this, [this] { m_store.cancelSync(); });
    buttons->addWidget(m_cancelOperation);
    m_close = new QPushButton(LocalizedText::forAction(LocalizedText::actionClose()), this);
    m_close->setObjectName(QStringLiteral("sync.close"));
    m_close->setAutoDefault(false);
    // The view does not close itself; it tells the store, which owns the decision that the dialog
    // is over.
    connect(m_close, &QPushButton::clicked, this, [this] { m_store.dismissSyncDialog(); });
    buttons->addWidget(m_close);
    m_start = new QPushButton(this);
    // The other buttons have autoDefault switched off so that they do not take the default role
    // from this one when they get the focus.
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, [this] { m_store.startSync(); });
    buttons->addWidget(m_start);
    layout->addLayout(buttons);

    // Escape closes the finished dialog or cancels the run; it never leaves git running.
    onEscape = [this] {
        if (m_store.isSyncInProgress()) {
            m_store.cancelSync();
        } else {
            m_store.dismissSyncDialog();
        }
    };
    // Shows a question that is already pending at once, and is owned by this dialog, so it ends
    // with it.
    m_prompts = new AskPassPromptPresenter(m_store, *this);
    // The listed properties lead to a full reload; others only refresh the start button. When
    // reload() or its helpers begin to read another store property, it has to join the list, or
    // the dialog keeps showing the old value.
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::isTabVisible:
            case StoreProperty::isLoadingSyncConfiguration:
            case StoreProperty::syncConfiguration:
            case StoreProperty::syncProgress:
            case StoreProperty::syncOperationError:
            case StoreProperty::syncOperationResultMessage:
            case StoreProperty::syncFastForwardContext:
            case StoreProperty::isMutating:
            case StoreProperty::presentedError:
            case StoreProperty::syncSelectedRemote:
            case StoreProperty::syncBranch:
            case StoreProperty::syncPullStrategy:
            case StoreProperty::syncFetchAllRemotes:
            case StoreProperty::syncPrune:
            case StoreProperty::syncTags:
            case StoreProperty::syncSetUpstream:
            case StoreProperty::syncForceWithLease:
                reload();
                break;
            default:
                // Whether the run may start also hangs on the branches, the worktrees and the
                // tab's state.
                m_start->setEnabled(m_store.canStartSync());
                break;
        }
    });
    reload();
}

// The kind is fixed for the life of the dialog, so only the controls that fit it are made, and
// reloadForm() tests the others for null. A fast-forward request builds the form too, although
// reload() never shows it for such a request.
void SyncOperationView::buildForm() {
    m_form = new QWidget(this);
    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const SyncOperationKind kind = m_request.kind;
    if (kind == SyncOperationKind::fetch) {
        m_allRemotes = new QCheckBox(LocalizedText::syncAllRemotes(), m_form);
        // toggled also fires when code changes the box, which is why reloadForm() blocks the
        // signals of the checkboxes while it sets them.
        connect(m_allRemotes, &QCheckBox::toggled, this,
                [this](bool on) { m_store.assignSyncFetchAllRemotes(on); });
        form->addRow(m_allRemotes);
    }
    m_remote = new ComboBox(m_form);
    m_remote->setObjectName(QStringLiteral("sync.remote"));
    m_remote->setAccessibleName(LocalizedText::syncRemote());
    // activated fires for the user's choice only. The name comes from the item's data, because the
    // text on screen is the visible form and may differ from the name the store knows.
    connect(m_remote, &QComboBox::activated, this, [this](int index) {
        m_store.assignSyncSelectedRemote(m_remote->itemData(index).toString());
    });
    form->addRow(LocalizedText::syncRemote(), m_remote);
    // The label is made by hand and kept, so that reloadForm() can hide it together with the URL;
    // a row label given as a string would stay behind.
    m_formUrlLabel = new QLabel(kind == SyncOperationKind::push ? LocalizedText::syncPushUrl()
                                                                : LocalizedText::syncFetchUrl(),
                                m_form);
    m_formUrl = urlLabel(m_form);
    form->addRow(m_formUrlLabel, m_formUrl);

    switch (kind) {
        case SyncOperationKind::fetch:
            m_prune = new QCheckBox(LocalizedText::syncPrune(), m_form);
            connect(m_prune, &QCheckBox::toggled, this,
                    [this](bool on) { m_store.assignSyncPrune(on); });
            form->addRow(m_prune);
            m_tags = new QCheckBox(LocalizedText::syncFetchTags(), m_form);
            connect(m_tags, &QCheckBox::toggled, this,
                    [this](bool on) { m_store.assignSyncTags(on); });
            form->addRow(m_tags);
            break;
        case SyncOperationKind::pull: {
            m_branch = new QLineEdit(m_form);
            m_branch->setObjectName(QStringLiteral("sync.branch"));
            m_branch->setAccessibleName(LocalizedText::syncRemoteBranch());
            onFieldEdited(*m_branch, this,
                          [this](const QString& text) { m_store.assignSyncBranch(text); });
            form->addRow(LocalizedText::syncRemoteBranch(), m_branch);
            auto* segments = new QWidget(m_form);
            segments->setObjectName(QStringLiteral("sync.pullStrategy"));
            segments->setAccessibleName(LocalizedText::syncPullStrategy());
            auto* segmentsLayout = new QHBoxLayout(segments);
            segmentsLayout->setContentsMargins(0, 0, 0, 0);
            segmentsLayout->setSpacing(0);
            // A button group is exclusive by default, so checking one segment releases the one
            // before.
            auto* group = new QButtonGroup(segments);
            // strategyButton() and reloadForm() take a button's place to be the enum value minus
            // one. The order here has to follow the enumerators, counted from 1, or the wrong
            // segment lights up.
            for (const PullStrategy strategy :
                 {PullStrategy::merge, PullStrategy::rebase, PullStrategy::fastForwardOnly}) {
                auto* button = new QPushButton(strategyTitle(strategy), segments);
                button->setCheckable(true);
                button->setAutoDefault(false);
                group->addButton(button);
                // clicked is not sent by setChecked(), so reloadForm() can set the segments
                // without blocking signals.
                connect(button, &QPushButton::clicked, this,
                        [this, strategy] { m_store.assignSyncPullStrategy(strategy); });
                segmentsLayout->addWidget(button);
                m_strategies.push_back(button);
            }
            segmentsLayout->addStretch(1);
            form->addRow(LocalizedText::syncPullStrategy(), segments);
            m_fastForwardFormNote = syncCaption(LocalizedText::fastForwardDescription(), m_form);
            m_fastForwardFormNote->setForegroundRole(QPalette::PlaceholderText);
            form->addRow(m_fastForwardFormNote);
            break;
        }
        case SyncOperationKind::push: {
            // The source is a label and not a field: it shows the current branch from the
            // configuration and cannot be chosen here.
            m_sourceBranch = new QLabel(m_form);
            m_sourceBranch->setTextFormat(Qt::PlainText);
            m_sourceBranch->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(LocalizedText::syncSourceBranch(), m_sourceBranch);
            m_branch = new QLineEdit(m_form);
            m_branch->setAccessibleName(LocalizedText::syncDestinationBranch());
            onFieldEdited(*m_branch, this,
                          [this](const QString& text) { m_store.assignSyncBranch(text); });
            form->addRow(LocalizedText::syncDestinationBranch(), m_branch);
            m_setUpstream = new QCheckBox(LocalizedText::syncSetUpstream(), m_form);
            connect(m_setUpstream, &QCheckBox::toggled, this,
                    [this](bool on) { m_store.assignSyncSetUpstream(on); });
            form->addRow(m_setUpstream);
            m_tags = new QCheckBox(LocalizedText::syncPushTags(), m_form);
            connect(m_tags, &QCheckBox::toggled, this,
                    [this](bool on) { m_store.assignSyncTags(on); });
            form->addRow(m_tags);
            m_submoduleNote = syncCaption(LocalizedText::submodulePushCheck(), m_form);
            m_submoduleNote->setForegroundRole(QPalette::PlaceholderText);
            // Stays hidden until reload() finds a configuration that reports submodules.
            m_submoduleNote->hide();
            form->addRow(m_submoduleNote);
            m_forceWithLease = new QCheckBox(LocalizedText::syncForceWithLease(), m_form);
            connect(m_forceWithLease, &QCheckBox::toggled, this,
                    [this](bool on) { m_store.assignSyncForceWithLease(on); });
            form->addRow(m_forceWithLease);
            m_forceWarning = syncCaption(LocalizedText::syncForceWithLeaseWarning(), m_form);
            QPalette orange = m_forceWarning->palette();
            orange.setColor(QPalette::WindowText, systemOrange());
            m_forceWarning->setPalette(orange);
            // Symbol and warning share one row widget, so both appear and vanish together.
            auto* warningRow = new QWidget(m_form);
            auto* warningLayout = new QHBoxLayout(warningRow);
            warningLayout->setContentsMargins(0, 0, 0, 0);
            auto* warningSymbol = new QLabel(warningRow);
            warningSymbol->setPixmap(
                platform::symbolIcon(QStringLiteral("exclamationmark.triangle.fill"))
                    .pixmap(12, 12));
            warningLayout->addWidget(warningSymbol, 0, Qt::AlignTop);
            // reloadForm() shows and hides the label's parent. That has to be this row; with
            // m_form still the parent, switching the option off would hide the whole form.
            m_forceWarning->setParent(warningRow);
            warningLayout->addWidget(m_forceWarning, 1);
            form->addRow(warningRow);
            break;
        }
    }
}

// Finds a segment by its strategy: value 1 gives index 0 and value 3 gives index 2. A value of 0
// wraps around to the largest index and fails the range test. The result is null for fetch and
// push as well, since their forms add no segments.
QPushButton* SyncOperationView::strategyButton(PullStrategy strategy) const {
    const auto index = static_cast<std::size_t>(strategy) - 1;
    return index < m_strategies.size() ? m_strategies[index] : nullptr;
}

// Tells whether the dialog is about a fast-forward, and of what. The store's context comes first;
// until there is one, a context is put together from the request, with an empty upstream if the
// branch has none. No value means an ordinary fetch, pull or push.
std::optional<store::FastForwardSyncContext> SyncOperationView::fastForwardContext() const {
    if (const std::optional<store::FastForwardSyncContext>& context =
            m_store.syncFastForwardContext()) {
        return context;
    }
    if (m_request.fastForwardBranch) {
        return store::FastForwardSyncContext{
            *m_request.fastForwardBranch,
            store::textOf(
                m_request.fastForwardBranch->upstreamDisplayName.value_or(std::string()))};
    }
    return std::nullopt;
}

// Brings the whole dialog in line with the store and may be called at any time after construction.
// It settles the area first, fills only the area that shows, then sets the error line and the
// buttons. The focus comes last because it depends on what is visible and enabled by then.
void SyncOperationView::reload() {
    const std::optional<store::FastForwardSyncContext> context = fastForwardContext();
    m_title->setText(context ? LocalizedText::fastForwardTitle()
                             : LocalizedText::syncOperationTitle(m_request.kind));
    m_symbol->setPixmap(
        platform::symbolIcon(context ? QStringLiteral("forward.end") : kindSymbol(m_request.kind))
            .pixmap(20, 20));

    const bool running = m_store.isSyncInProgress();
    const std::optional<bindings::SyncProgress>& progress = m_store.syncProgress();
    const std::optional<bindings::SyncConfiguration>& configuration = m_store.syncConfiguration();
    // The order of the tests decides. An ordinary push with remotes starts on the form, since it
    // is neither running nor has progress. It moves to the run view when the run begins, and stays
    // there afterwards for as long as the store keeps the progress. A fast-forward has no options
    // to choose, so it goes from loading straight to the run view.
    Area area = Area::run;
    if (m_store.isLoadingSyncConfiguration()) {
        area = Area::loading;
    } else if (!m_request.fastForwardBranch && configuration && configuration->remotes.empty()) {
        area = Area::noRemotes;
    } else if (!m_request.fastForwardBranch && !running && !progress) {
        area = Area::form;
    }
    // Only a push has this note. A configuration that is not there yet counts as having no
    // submodules.
    if (m_submoduleNote != nullptr) {
        // The paragraph is about a repository with submodules; elsewhere it only misleads.
        m_submoduleNote->setVisible(configuration && configuration->hasSubmodules);
    }
    m_loading->setVisible(area == Area::loading);
    m_noRemotes->setVisible(area == Area::noRemotes);
    m_form->setVisible(area == Area::form);
    m_runView->setVisible(area == Area::run);
    // A hidden form is left as it was. It is brought up to date in the same pass that shows it
    // again, so old values do not come into view.
    if (area == Area::form) {
        reloadForm();
    }
    // The dialog opens on its loading state, where only Close can take the keyboard; once the
    // options show, it goes to them, unless the user has put it elsewhere in the meantime.
    const bool formAppeared = area == Area::form && m_shownArea != Area::form;
    // Has to follow the comparison above: stored earlier, the area would equal itself and the form
    // would never count as newly shown.
    m_shownArea = area;
    if (area == Area::run) {
        reloadSummary();
        m_fastForwardNote->setVisible(context.has_value());
        const std::optional<QString>& result = m_store.syncOperationResultMessage();
        // The result text belongs to a fast-forward; for the other operations the label stays
        // hidden even when the store has a message.
        m_resultMessage->setVisible(context.has_value() && result.has_value());
        m_resultMessage->setText(text::visibleName(result.value_or(QString())));
    }

    const std::optional<QString>& error = m_store.syncOperationError();
    m_error->setVisible(error.has_value());
    // Without an error the text is emptied too, so the hidden label does not hold on to an old
    // message.
    m_error->setText(text::visibleGitText(error.value_or(QString())));
    m_authorize->setVisible(m_store.syncNeedsSSHDirectoryAccess());

    m_cancelOperation->setVisible(running);
    m_close->setVisible(!running);
    // Start shows before the first run, hides during it and comes back after a failed one, where
    // it serves as a retry. After success it stays away and Close is what remains.
    const bool offersStart = !running && !isSucceeded(progress);
    m_start->setVisible(offersStart);
    m_start->setText(LocalizedText::forAction(actionTitle(m_request)));
    m_start->setEnabled(m_store.canStartSync());
    // Gives up the default role together with the visibility, so that Enter is not tied to a
    // hidden button.
    m_start->setDefault(offersStart);
    // The dialog of a hidden tab takes no input until the tab shows again.
    setEnabled(m_store.isTabVisible());
    // Read only now, because hiding or disabling the widget that has the focus moves the focus
    // elsewhere.
    QWidget* focus = QApplication::focusWidget();
    if (formAppeared && isVisible() && (focus == nullptr || focus == m_close)) {
        // Pull and push go to the branch field. A fetch has none, so the focus goes to Start,
        // provided it can be pressed; otherwise it stays where it is.
        if (m_branch != nullptr) {
            m_branch->setFocus(Qt::OtherFocusReason);
        } else if (m_start->isEnabled()) {
            m_start->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Writes the store's options into the controls. It runs after every relevant change, including
// those the user has just made here, so it must not send values back to the store or disturb a
// control that is already right.
void SyncOperationView::reloadForm() {
    const std::optional<bindings::SyncConfiguration>& configuration = m_store.syncConfiguration();
    m_form->setEnabled(!m_store.isSyncInProgress() && !isSucceeded(m_store.syncProgress()));
    {
        // Silences the combo box while it is refilled and its selection moved; the enclosing
        // braces end the silence before the rest of the form is set.
        const QSignalBlocker blocker(m_remote);
        QStringList names;
        if (configuration) {
            for (const bindings::RemoteInfo& remote : configuration->remotes) {
                names << store::textOf(remote.displayName);
            }
        }
        QStringList shown;
        for (int index = 0; index < m_remote->count(); ++index) {
            shown << m_remote->itemData(index).toString();
        }
        // The list is rebuilt only when names or their order changed, so frequent reloads leave it
        // alone. Compared are the names in the item data and not the texts on screen, which could
        // differ from the names and force a rebuild each time.
        if (shown != names) {
            m_remote->clear();
            // The store finds the remote again by its shown name; the item shows that in its
            // visible form.
            for (const QString& name : names) {
                m_remote->addItem(text::visibleName(name), name);
            }
        }
        // A remote that is not in the list gives index -1, which leaves the combo box without a
        // selection.
        m_remote->setCurrentIndex(m_remote->findData(m_store.syncSelectedRemote()));
    }
    // The choice of one remote means nothing while all remotes are fetched.
    m_remote->setEnabled(!m_store.syncFetchAllRemotes() && !m_store.isSyncInProgress());
    const std::optional<bindings::RemoteInfo> remote = m_store.syncSelectedRemoteInfo();
    // If the store finds no remote for the selection, the label and the URL both disappear, so no
    // earlier URL is left standing.
    m_formUrlLabel->setVisible(remote.has_value());
    m_formUrl->setVisible(remote.has_value());
    if (remote) {
        m_formUrl->setText(store::visibleTextOf(
            m_request.kind == SyncOperationKind::push ? remote->pushUrl : remote->fetchUrl));
    }
    // Skips boxes that this kind of operation does not have. The blocker keeps toggled from
    // assigning the value to the store again while it is being shown.
    const auto check = [](QCheckBox* box, bool on) {
        if (box != nullptr) {
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    };
    check(m_allRemotes, m_store.syncFetchAllRemotes());
    check(m_prune, m_store.syncPrune());
    check(m_tags, m_store.syncTags());
    check(m_setUpstream, m_store.syncSetUpstream());
    check(m_forceWithLease, m_store.syncForceWithLease());
    if (m_forceWarning != nullptr) {
        m_forceWarning->parentWidget()->setVisible(m_store.syncForceWithLease());
    }
    if (m_branch != nullptr) {
        showFieldText(*m_branch, m_store.syncBranch());
    }
    // With a stored strategy of value 2, the button at index 1 is checked. An exclusive group
    // ignores setChecked(false) on its checked button, so the old segment is released when the
    // loop checks the new one.
    for (std::size_t index = 0; index < m_strategies.size(); ++index) {
        m_strategies[index]->setChecked(static_cast<std::size_t>(m_store.syncPullStrategy()) ==
                                        index + 1);
    }
    if (m_fastForwardFormNote != nullptr) {
        m_fastForwardFormNote->setVisible(m_store.syncPullStrategy() ==
                                          PullStrategy::fastForwardOnly);
    }
    if (m_sourceBranch != nullptr) {
        m_sourceBranch->setText(configuration
                                    ? store::visibleTextOf(configuration->currentBranchDisplayName)
                                    : QString());
    }
}

// Describes the run as plain rows first and touches widgets only if those rows differ from the
// last ones. A fast-forward gives two rows, branch and upstream. A push whose remote is known
// gives four: remote, push URL, source branch and destination branch.
void SyncOperationView::reloadSummary() {
    std::vector<SummaryRow> rows;
    if (const std::optional<store::FastForwardSyncContext> context = fastForwardContext()) {
        rows.push_back(
            {LocalizedText::branchName(), store::textOf(context->branch.displayName), false});
        rows.push_back({LocalizedText::fastForwardUpstream(), context->upstream, false});
    } else {
        const SyncOperationKind kind = m_request.kind;
        // A fetch of all remotes names them as a whole in place of the selected one.
        rows.push_back({LocalizedText::syncRemote(),
                        kind == SyncOperationKind::fetch && m_store.syncFetchAllRemotes()
                            ? LocalizedText::syncAllRemotes()
                            : m_store.syncSelectedRemote(),
                        false});
        // The store masks the password of a URL's user information.
        if (const std::optional<bindings::RemoteInfo> remote = m_store.syncSelectedRemoteInfo()) {
            const bool push = kind == SyncOperationKind::push;
            // The last member marks the value as a URL, which gets a wrapping label in a
            // fixed-width font instead of one shortened in the middle.
            rows.push_back({push ? LocalizedText::syncPushUrl() : LocalizedText::syncFetchUrl(),
                            store::textOf(push ? remote->pushUrl : remote->fetchUrl), true});
        }
        if (kind == SyncOperationKind::pull) {
            rows.push_back({LocalizedText::syncRemoteBranch(), m_store.syncBranch(), false});
            rows.push_back({LocalizedText::syncPullStrategy(),
                            strategyTitle(m_store.syncPullStrategy()), false});
        } else if (kind == SyncOperationKind::push) {
            const std::optional<bindings::SyncConfiguration>& configuration =
                m_store.syncConfiguration();
            // Without a configuration the row stays, with an empty value, so the rows below it
            // keep their places.
            rows.push_back(
                {LocalizedText::syncSourceBranch(),
                 configuration ? store::textOf(configuration->currentBranchDisplayName) : QString(),
                 false});
            rows.push_back({LocalizedText::syncDestinationBranch(), m_store.syncBranch(), false});
        }
    }
    // Progress arrives many times a second: the rows are rebuilt only when they change, so a
    // selection in them holds.
    if (rows == m_summaryRows) {
        return;
    }
    // Kept for the next comparison and for summaryTexts().
    m_summaryRows = rows;
    // takeAt() hands over the layout item but does not delete its widget, so both have to be
    // deleted, the widget first because it is reached through the item. The loop ends when the
    // grid is empty and takeAt() returns null.
    while (QLayoutItem* item = m_summaryGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const SummaryRow& row = rows[index];
        // Every value names something of the repository (a remote, a URL, a branch).
        const QString value = text::visibleName(row.value);
        auto* name = new QLabel(row.label, m_summary);
        name->setTextFormat(Qt::PlainText);
        name->setForegroundRole(QPalette::PlaceholderText);
        m_summaryGrid->addWidget(name, int(index), 0, Qt::AlignLeft | Qt::AlignTop);
        if (row.isUrl) {
            QLabel* url = urlLabel(m_summary);
            url->setText(value);
            m_summaryGrid->addWidget(url, int(index), 1);
        } else {
            auto* shown = new MiddleElidedLabel(m_summary);
            shown->setFullText(value);
            // The label may cut a long name in the middle; the tool tip gives it in full.
            shown->setToolTip(plainToolTip(value));
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_summaryGrid->addWidget(shown, int(index), 1);
        }
    }
}

// Returns labels and values in turn, so two rows give four strings. The values are those of the
// rows, before visibleName() shapes them for display. The list is empty until the run view has
// shown once, and keeps the last rows while another area shows.
QStringList SyncOperationView::summaryTexts() const {
    QStringList texts;
    for (const SummaryRow& row : m_summaryRows) {
        texts << row.label << row.value;
    }
    return texts;
}

}  // namespace corvane::views
