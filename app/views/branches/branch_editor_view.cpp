/*
 * Builds a sheet for naming a new or existing branch and keeps its widgets in step with the store.
 * The request copied at construction fixes which of the two forms is laid out. Edits are assigned
 * to the store, and a change of one of the store properties it watches runs reload(), which writes
 * the store's values back into the widgets, so the store holds the values that count. Submitting
 * and closing are also requests to the store, and the sheet does not close itself.
 */
#include "views/branches/branch_editor_view.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

// The remote branch wins when a request carries both: remote "origin" with branch "main" gives
// "origin/main", and startPoint is not looked at.
QString BranchEditorView::startPointText(const store::BranchEditorRequest& request) {
    if (request.remoteBranch) {
        return QString::fromStdString(request.remoteBranch->remoteDisplayName) + u'/' +
               QString::fromStdString(request.remoteBranch->displayName);
    }
    if (request.startPoint) {
        return *request.startPoint;
    }
    return LocalizedText::branchHead();
}

BranchEditorView::BranchEditorView(store::RepositoryStore& store,
                                   store::BranchEditorRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("branchEditor"));
    setFixedWidth(440);
    // Exactly one set of optional widgets is built. When renaming, the start point, track and
    // check-out members stay null; when creating, m_currentName does. Code that touches them has
    // to test for null first.
    const bool renaming = m_request.renamedBranch.has_value();
    QVBoxLayout* layout = sheetLayout(this);
    m_title = sheetTitleLabel(
        renaming ? LocalizedText::branchRename() : LocalizedText::branchCreate(), this);
    layout->addWidget(m_title);

    QFormLayout* form = sheetForm();
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("branchEditor.name"));
    form->addRow(LocalizedText::branchName(), m_name);
    if (renaming) {
        m_currentName = plainLabel(
            text::visibleName(QString::fromStdString(m_request.renamedBranch->displayName)), this);
        form->addRow(LocalizedText::branchCurrentName(), m_currentName);
    } else {
        // One line: a long name or a SHA-256 id is shortened in the middle, whole on hover.
        const QString start = text::visibleName(startPointText(m_request));
        m_startPoint = new MiddleElidedLabel(this);
        m_startPoint->setObjectName(QStringLiteral("branchEditor.startPoint"));
        m_startPoint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_startPoint->setFullText(start);
        m_startPoint->setToolTip(plainToolTip(start));
        m_startPoint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(LocalizedText::branchStartPoint(), m_startPoint);
        m_trackRemote =
            new QCheckBox(LocalizedText::forAction(LocalizedText::worktreeTrackRemote()), this);
        form->addRow(m_trackRemote);
        m_trackHint =
            coloredCaption(LocalizedText::worktreeTrackHint(), ColorRole::secondary, this);
        form->addRow(m_trackHint);
        m_checkout = new QCheckBox(
            LocalizedText::forAction(LocalizedText::branchCheckoutAfterCreate()), this);
        form->addRow(m_checkout);
    }
    layout->addLayout(form);

    m_conflict = coloredCaption(QString(), ColorRole::red, this);
    layout->addWidget(m_conflict);

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_cancel->setObjectName(QStringLiteral("branchEditor.cancel"));
    m_confirm = sheetDefaultButton(
        renaming ? LocalizedText::actionRename() : LocalizedText::actionCreate(), this);
    layout->addLayout(sheetButtonRow(m_cancel, m_confirm));

    onFieldEdited(*m_name, this,
                  [this](const QString& text) { m_store.assignBranchNameInput(text); });
    // m_trackRemote is created together with m_checkout and m_trackHint, so this one test covers
    // all three.
    if (m_trackRemote) {
        connect(m_trackRemote, &QCheckBox::toggled, this,
                [this](bool checked) { m_store.assignBranchTrackRemote(checked); });
        connect(m_checkout, &QCheckBox::toggled, this,
                [this](bool checked) { m_store.assignBranchCheckoutAfterCreate(checked); });
    }
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    // The store is asked again at the click, since the button's enabled state only reflects the
    // last reload().
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_store.canSubmitBranchEditor()) {
            m_store.submitBranchEditor();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_name;
    // A store property that reload() comes to depend on belongs in this list too, or the sheet
    // keeps showing an old value until another listed one changes.
    reloadOnChanges(
        m_store, this,
        {StoreProperty::branchNameInput, StoreProperty::branchTrackRemote,
         StoreProperty::branchCheckoutAfterCreate, StoreProperty::localBranches,
         StoreProperty::repositoryInfo, StoreProperty::isMutating, StoreProperty::isOpening},
        [this] { reload(); });
    reload();
}

void BranchEditorView::reload() {
    showFieldText(*m_name, m_store.branchNameInput());
    if (m_trackRemote) {
        const bool shows = m_store.branchEditorNameMatchesRemote();
        m_trackRemote->setVisible(shows);
        m_trackHint->setVisible(shows);
        // setChecked() emits toggled when the value changes, and the handler would assign that
        // value to the store again. The blockers keep a reload one-way, from store to widgets.
        const QSignalBlocker trackBlocker(m_trackRemote);
        m_trackRemote->setChecked(m_store.branchTrackRemote());
        const QSignalBlocker checkoutBlocker(m_checkout);
        m_checkout->setChecked(m_store.branchCheckoutAfterCreate());
    }
    const std::optional<QString> conflict = m_store.branchNameConflictMessage();
    m_conflict->setText(conflict.value_or(QString()));
    // Hidden as well as emptied, so that the layout reserves no room for the caption while there
    // is no conflict.
    m_conflict->setVisible(conflict.has_value());
    m_confirm->setEnabled(m_store.canSubmitBranchEditor());
}

void BranchEditorView::cancel() {
    // The request is withdrawn only while the store still holds this sheet's own. If request 7 has
    // been replaced by request 8, cancelling the sheet of 7 leaves 8 open.
    const std::optional<store::BranchEditorRequest>& shown = m_store.branchEditorRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignBranchEditorRequest(std::nullopt);
    }
}

}  // namespace corvane::views
