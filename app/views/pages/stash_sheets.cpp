/*
 * Two sheets that edit values held by the store. An edit goes straight to the store, and reload
 * writes the store's values back into the widgets, so the store decides what is shown and whether
 * confirming is allowed. Each sheet keeps a copy of the request it was opened for and uses its id
 * when cancelling, which clears the request in the store. Confirming calls the store and leaves
 * the rest to it.
 */
#include "views/pages/stash_sheets.h"

#include <QButtonGroup>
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
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"

namespace corvane::views {

using bindings::StashCreateMode;
using store::StoreProperty;
using text::LocalizedText;

// The request is taken by value and moved into the sheet, so its id stays available for cancel
// after the store's own request has changed.
StashCreateView::StashCreateView(store::RepositoryStore& store, store::StashCreateRequest request,
                                 QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("stashCreate"));
    setFixedWidth(520);
    QVBoxLayout* layout = sheetLayout(this);
    layout->addWidget(sheetTitleLabel(LocalizedText::stashCreate(), this));

    QFormLayout* form = sheetForm();
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_modes = new QButtonGroup(this);
    const std::pair<StashCreateMode, QString> modes[] = {
        {StashCreateMode::all, LocalizedText::stashAllChanges()},
        {StashCreateMode::staged, LocalizedText::stashStagedChanges()},
        {StashCreateMode::unstaged, LocalizedText::stashUnstagedChanges()},
    };
    for (const auto& [mode, title] : modes) {
        QPushButton* segment = segmentButton(title, this);
        // The mode's number serves as the button id. That lets the click handler turn an id back
        // into a mode and lets modeButton find the segment of a mode.
        m_modes->addButton(segment, static_cast<int>(mode));
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    form->addRow(LocalizedText::stashChanges(), segments);
    m_untracked = new QCheckBox(LocalizedText::stashIncludeUntracked(), this);
    form->addRow(m_untracked);
    m_message = new QLineEdit(this);
    m_message->setObjectName(QStringLiteral("stash.message"));
    form->addRow(LocalizedText::stashMessageOptional(), m_message);
    layout->addLayout(form);

    m_stagedNote = secondaryCaption(LocalizedText::stashStagedUntrackedNote(), this);
    layout->addWidget(m_stagedNote);
    m_keepStagedNote = secondaryCaption(LocalizedText::stashKeepStagedNote(), this);
    m_keepStagedNote->setAccessibleName(QStringLiteral("stash.create.keepStagedNote"));
    layout->addWidget(m_keepStagedNote);

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_confirm = sheetDefaultButton(LocalizedText::stashCreate(), this);
    layout->addLayout(sheetButtonRow(m_cancel, m_confirm));

    // idClicked is emitted for clicks but not for setChecked, so reload can check a segment
    // without writing the mode back to the store.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int mode) {
        m_store.assignStashCreateMode(static_cast<StashCreateMode>(mode));
    });
    // Unlike idClicked, toggled also fires when code changes the box, which is why reload blocks
    // its signals.
    connect(m_untracked, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.assignStashIncludeUntracked(checked); });
    onFieldEdited(*m_message, this,
                  [this](const QString& text) { m_store.assignStashMessage(text); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button's enabled state dates from the last reload.
        if (m_store.canCreateStash()) {
            m_store.createStash();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_message;
    // The snapshot and the mutating flag are not read by reload itself; they are watched so that
    // canCreateStash is asked again when either changes.
    reloadOnChanges(
        m_store, this,
        {StoreProperty::stashCreateMode, StoreProperty::stashIncludeUntracked,
         StoreProperty::stashMessage, StoreProperty::snapshot, StoreProperty::isMutating},
        [this] { reload(); });
    reload();
}

// Gives null for a mode without a segment. Since reload uses the result unchecked, every mode the
// store can hold needs an entry in the constructor's list.
QPushButton* StashCreateView::modeButton(StashCreateMode mode) const {
    return qobject_cast<QPushButton*>(m_modes->button(static_cast<int>(mode)));
}

void StashCreateView::reload() {
    const StashCreateMode mode = m_store.stashCreateMode();
    // A button group is exclusive by default, so checking this segment unchecks the one before it.
    modeButton(mode)->setChecked(true);
    {
        // Without the blocker, setChecked would emit toggled and assign the value to the store
        // again in the middle of a reload.
        const QSignalBlocker blocker(m_untracked);
        m_untracked->setChecked(m_store.stashIncludeUntracked());
    }
    // git keeps untracked files out of a staged-only stash; the choice stays as it was.
    m_untracked->setEnabled(mode != StashCreateMode::staged);
    showFieldText(*m_message, m_store.stashMessage());
    // At most one note is visible: staged shows the first and disables the untracked box, unstaged
    // shows the second, and all shows neither.
    m_stagedNote->setVisible(mode == StashCreateMode::staged);
    m_keepStagedNote->setVisible(mode == StashCreateMode::unstaged);
    m_confirm->setEnabled(m_store.canCreateStash());
}

// Clears the request only if it is still the one this sheet was opened for. If the store has moved
// on from request A to request B, cancelling A's sheet leaves B in place. The cancel button and
// the escape handler both come here.
void StashCreateView::cancel() {
    const std::optional<store::StashCreateRequest>& shown = m_store.stashCreateRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignStashCreateRequest(std::nullopt);
    }
}

StashBranchView::StashBranchView(store::RepositoryStore& store, store::StashBranchRequest request,
                                 QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("stashBranch"));
    setFixedWidth(460);
    QVBoxLayout* layout = sheetLayout(this);
    layout->addWidget(sheetTitleLabel(LocalizedText::stashBranch(), this));

    QFormLayout* form = sheetForm();
    // Set once from the sheet's own copy of the request, so the reference shown does not change
    // while the sheet is open.
    m_stash = plainLabel(QString::fromStdString(m_request.entry.reference), this);
    m_stash->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    form->addRow(LocalizedText::stashItem(), m_stash);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("stash.branchName"));
    form->addRow(LocalizedText::branchName(), m_name);
    layout->addLayout(form);
    layout->addWidget(secondaryCaption(LocalizedText::stashBranchDescription(), this));

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_confirm = sheetDefaultButton(LocalizedText::branchCreate(), this);
    layout->addLayout(sheetButtonRow(m_cancel, m_confirm));

    onFieldEdited(*m_name, this,
                  [this](const QString& text) { m_store.assignStashBranchName(text); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // A name of spaces alone counts as empty. Trimming is only for this test; the store keeps
        // the name as it was typed. The same test sets the button's state in reload.
        if (!m_store.stashBranchName().trimmed().isEmpty()) {
            m_store.confirmStashBranchCreation();
        }
    });
    onEscape = [this] { cancel(); };
    initialFocus = m_name;
    // The name is the only store value reload reads, so it is the only one watched.
    reloadOnChanges(m_store, this, {StoreProperty::stashBranchName}, [this] { reload(); });
    reload();
}

void StashBranchView::reload() {
    showFieldText(*m_name, m_store.stashBranchName());
    m_confirm->setEnabled(!m_store.stashBranchName().trimmed().isEmpty());
}

// Follows the same rule as the other sheet: a newer branch request with a different id is left
// alone.
void StashBranchView::cancel() {
    const std::optional<store::StashBranchRequest>& shown = m_store.stashBranchRequest();
    if (shown && shown->id == m_request.id) {
        m_store.assignStashBranchRequest(std::nullopt);
    }
}

}  // namespace corvane::views
