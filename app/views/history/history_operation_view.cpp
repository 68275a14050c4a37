/*
 * Builds a confirmation sheet once, from the request copied into m_request, and from then on keeps
 * its widgets in step with the store. A click on a reset mode or a mainline parent writes the
 * choice to the store and changes no label itself; the store's change notices run reload(), which
 * copies the state back into the widgets. Confirming and cancelling also go through the store: the
 * first starts the work there, the second withdraws the request.
 */
#include "views/history/history_operation_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "text/catalog_keys.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "views/kit/combo_box.h"
#include "views/kit/page_controls.h"
#include "views/kit/plain_label.h"
#include "views/kit/sheet_form.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::HistoryOperationRequest;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// Sets two roles because labels draw their text with WindowText and push buttons with ButtonText,
// so one function serves both. It starts from the widget's own palette to keep the other roles as
// they are.
void paintOperationText(QWidget& widget, ColorRole role) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colorFor(role, widget.palette()));
    palette.setColor(QPalette::ButtonText, colorFor(role, widget.palette()));
    widget.setPalette(palette);
}

QString operationTitle(HistoryOperationRequest::Kind kind) {
    switch (kind) {
        case HistoryOperationRequest::Kind::cherryPick:
            return LocalizedText::historyCherryPick();
        case HistoryOperationRequest::Kind::revert:
            return LocalizedText::historyRevert();
        case HistoryOperationRequest::Kind::reset:
            return LocalizedText::historyReset();
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks enum switches can point out a kind added later.
    return {};
}

QString resetModeDescription(bindings::ResetMode mode) {
    switch (mode) {
        case bindings::ResetMode::soft:
            return LocalizedText::historyResetSoftDescription();
        case bindings::ResetMode::mixed:
            return LocalizedText::historyResetMixedDescription();
        case bindings::ResetMode::hard:
            return LocalizedText::historyResetHardDescription();
    }
    return {};
}

// The position in this array is also the button id in the sheet's group, so the order must match
// the titles listed in the constructor. Id 2, for example, is the third title and maps to hard.
constexpr bindings::ResetMode resetModes[] = {bindings::ResetMode::soft, bindings::ResetMode::mixed,
                                              bindings::ResetMode::hard};

}  // namespace

QString HistoryOperationView::overwriteText(std::int64_t count) {
    // Exactly 1 takes the singular text; 0 and 5 alike take the plural.
    const text::TextId id = count == 1 ? text::TextId::historyResetHardOverwritesOne
                                       : text::TextId::historyResetHardOverwrites;
    return text::formatText(LocalizedText::lookup(id), {count});
}

// Every kind but untracked counts: two changed tracked files beside three untracked ones give 2.
std::int64_t HistoryOperationView::overwrittenTrackedFiles(
    const bindings::StatusSnapshot& snapshot) {
    return std::count_if(snapshot.files.begin(), snapshot.files.end(),
                         [](const bindings::FileChange& file) {
                             return file.kind != bindings::FileChangeKind::untracked;
                         });
}

// The kind decides which controls exist. A reset gets the mode buttons, another kind gets the
// parent picker when the commit has two or more parents, and otherwise neither is made. The
// pointers of controls not made stay null, which reload() and resetModeButton() test for.
HistoryOperationView::HistoryOperationView(store::RepositoryStore& store,
                                           HistoryOperationRequest request, QWidget* parent)
    : SheetPanel(parent), m_store(store), m_request(std::move(request)) {
    setObjectName(QStringLiteral("historyOperation"));
    setFixedWidth(520);
    QVBoxLayout* layout = sheetLayout(this);
    m_title = plainLabel(operationTitle(m_request.kind), this);
    m_title->setFont(textFont(TextStyle::title));
    layout->addWidget(m_title);

    auto* commit = new QVBoxLayout;
    commit->setSpacing(6);
    QLabel* subject = plainLabel(QString::fromStdString(m_request.commit.subject), this);
    subject->setFont(textFont(TextStyle::headline));
    // Caps the subject at two lines: a line spacing of 20 gives 42 pixels. The font must be set
    // before this, since the metrics follow it.
    subject->setMaximumHeight(subject->fontMetrics().lineSpacing() * 2 + 2);
    commit->addWidget(subject);
    QLabel* oid = plainLabel(QString::fromStdString(m_request.commit.oid), this);
    const QFont mono =
        textFont(TextStyle::caption, QFontDatabase::systemFont(QFontDatabase::FixedFont));
    oid->setFont(mono);
    oid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paintOperationText(*oid, ColorRole::secondary);
    commit->addWidget(oid);
    layout->addLayout(commit);

    auto* form = new QFormLayout;
    const std::size_t parents = m_request.commit.parents.size();
    if (m_request.kind == HistoryOperationRequest::Kind::reset) {
        auto* modes = new QHBoxLayout;
        m_resetModes = new QButtonGroup(this);
        const QString titles[] = {LocalizedText::historyResetSoft(),
                                  LocalizedText::historyResetMixed(),
                                  LocalizedText::historyResetHard()};
        for (int index = 0; index < 3; ++index) {
            auto* button = new QRadioButton(LocalizedText::forAction(titles[index]), this);
            // The id given here is what the click handler and resetModeButton() use as an index
            // into resetModes.
            m_resetModes->addButton(button, index);
            modes->addWidget(button);
        }
        modes->addStretch();
        form->addRow(LocalizedText::historyResetMode(), modes);
        m_resetDescription = plainLabel(QString(), this);
        m_resetDescription->setFont(textFont(TextStyle::caption));
        form->addRow(m_resetDescription);
        m_overwrite = plainLabel(QString(), this);
        m_overwrite->setObjectName(QStringLiteral("historyOperation.overwrite"));
        m_overwrite->setFont(textFont(TextStyle::caption));
        paintOperationText(*m_overwrite, ColorRole::red);
        form->addRow(m_overwrite);
        // idClicked comes from clicks and not from setChecked(), so reload() can check a button
        // without writing the mode back to the store.
        connect(m_resetModes, &QButtonGroup::idClicked, this,
                [this](int index) { m_store.assignHistoryResetMode(resetModes[index]); });
    } else if (parents >= 2) {
        m_mainline = new ComboBox(this);
        // Parents are numbered from 1, as git's mainline option counts them, while the vector
        // starts at 0. The first entry reads "1: " and the first 12 characters of parents[0], and
        // carries the number 1 as its data.
        for (std::size_t number = 1; number <= parents; ++number) {
            m_mainline->addItem(
                QString::number(number) + QStringLiteral(": ") +
                    QString::fromStdString(m_request.commit.parents[number - 1]).left(12),
                static_cast<uint>(number));
        }
        form->addRow(LocalizedText::historyMainlineParent(), m_mainline);
        // activated is sent for a choice by the user, not for setCurrentIndex(), so the update in
        // reload() does not come back here as a new choice.
        connect(m_mainline, &QComboBox::activated, this, [this](int index) {
            m_store.assignHistoryMainlineParent(m_mainline->itemData(index).value<uint>());
        });
    }
    layout->addLayout(form);
    if (m_request.isAskedAgain) {
        QLabel* changed = plainLabel(LocalizedText::confirmationRepositoryChanged(), this);
        changed->setObjectName(QStringLiteral("historyOperation.askedAgain"));
        changed->setWordWrap(true);
        layout->addWidget(changed);
    }

    m_cancel = sheetButton(LocalizedText::actionCancel(), this);
    m_confirm = sheetDefaultButton(operationTitle(m_request.kind), this);
    m_confirm->setObjectName(QStringLiteral("historyOperation.confirm"));
    layout->addLayout(sheetButtonRow(m_cancel, m_confirm));

    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Asks the store again at the click, because the button's enabled state dates from the
        // last reload() and the store may have moved on since.
        if (m_store.canConfirmHistoryOperation()) {
            m_store.confirmHistoryOperation();
        }
    });
    onEscape = [this] { cancel(); };
    // The mode, the parent and the snapshot are read directly by reload(). A further property it
    // comes to depend on has to be listed here too, or the sheet would go on showing the old
    // value.
    reloadOnChanges(m_store, this,
                    {StoreProperty::historyResetMode, StoreProperty::historyMainlineParent,
                     StoreProperty::historyOperationRequest, StoreProperty::isMutating,
                     StoreProperty::snapshot},
                    [this] { reload(); });
    // Gives the empty description and overwrite labels their first state and checks the current
    // mode. It comes last because reload() uses m_confirm without a null test.
    reload();
}

QRadioButton* HistoryOperationView::resetModeButton(bindings::ResetMode mode) const {
    if (!m_resetModes) {
        return nullptr;
    }
    // A mode not in the array yields index 3, for which the group has no button, so the result is
    // null, as it is for a sheet without modes.
    const auto found = std::find(std::begin(resetModes), std::end(resetModes), mode);
    return qobject_cast<QRadioButton*>(
        m_resetModes->button(static_cast<int>(found - std::begin(resetModes))));
}

void HistoryOperationView::reload() {
    // The kind is tested as well as the mode, because the store's reset mode may be hard while
    // this sheet asks about a revert or a cherry-pick, which must not turn red.
    const bool hard = m_request.kind == HistoryOperationRequest::Kind::reset &&
                      m_store.historyResetMode() == bindings::ResetMode::hard;
    if (m_resetModes) {
        const bindings::ResetMode mode = m_store.historyResetMode();
        if (QRadioButton* button = resetModeButton(mode); button && !button->isChecked()) {
            button->setChecked(true);
        }
        m_resetDescription->setText(resetModeDescription(mode));
        paintOperationText(*m_resetDescription, hard ? ColorRole::red : ColorRole::secondary);
        // What a hard reset throws away is shown before it is confirmed, counted from the status
        // the tab shows now.
        const std::int64_t overwritten =
            m_store.snapshot() ? overwrittenTrackedFiles(*m_store.snapshot()) : 0;
        // Text and visibility share one condition, so a count of 0 leaves no empty line in the
        // form.
        m_overwrite->setText(hard && overwritten > 0 ? overwriteText(overwritten) : QString());
        m_overwrite->setVisible(hard && overwritten > 0);
    }
    if (m_mainline) {
        // The cast gives the value the same type as the stored item data. A parent that is not in
        // the list yields -1, and the picker then keeps its entry.
        const int index = m_mainline->findData(static_cast<uint>(m_store.historyMainlineParent()));
        if (index >= 0 && m_mainline->currentIndex() != index) {
            m_mainline->setCurrentIndex(index);
        }
    }
    // Set on each reload, so that going from hard back to another mode also takes the red away.
    paintOperationText(*m_confirm, hard ? ColorRole::red : ColorRole::primary);
    m_confirm->setEnabled(m_store.canConfirmHistoryOperation());
}

void HistoryOperationView::cancel() {
    const std::optional<HistoryOperationRequest>& shown = m_store.historyOperationRequest();
    // The store may already hold a newer request. Comparing ids keeps a cancel from this sheet
    // from withdrawing that one.
    if (shown && shown->id == m_request.id) {
        m_store.assignHistoryOperationRequest(std::nullopt);
    }
}

}  // namespace corvane::views
