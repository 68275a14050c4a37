/*
 * Lets the user choose how a patch is applied, shows whether it would apply, and starts it. The
 * choices live in the store: a changed option is assigned there and the patch is checked again,
 * and the store's changed signal leads to reload(), which writes the store's values back into the
 * widgets. Signals are blocked during that write-back, so that it does not count as a new choice.
 */
#include "views/diff/apply_patch_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/localized_text.h"
#include "views/kit/combo_box.h"

namespace corvane::views {

using bindings::PatchApplyTarget;
using store::StoreProperty;
using text::LocalizedText;

ApplyPatchSheet::ApplyPatchSheet(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(LocalizedText::patchApply(), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    m_source = new QLabel(this);
    m_source->setTextFormat(Qt::PlainText);
    layout->addWidget(m_source);
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(LocalizedText::patchTarget(), this));
    m_target = new ComboBox(this);
    m_target->addItem(LocalizedText::fileInspectionWorkingTree());
    m_target->addItem(LocalizedText::patchIndex());
    options->addWidget(m_target);
    m_reverse = new QCheckBox(LocalizedText::forAction(LocalizedText::patchReverse()), this);
    m_threeWay = new QCheckBox(LocalizedText::forAction(LocalizedText::patchThreeWay()), this);
    m_threeWay->setToolTip(LocalizedText::patchThreeWayIndex());
    options->addWidget(m_reverse);
    options->addWidget(m_threeWay);
    options->addStretch();
    layout->addLayout(options);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_files = new QLabel(this);
    m_files->setTextFormat(Qt::PlainText);
    m_files->setWordWrap(true);
    layout->addWidget(m_files);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_apply = new QPushButton(LocalizedText::forAction(LocalizedText::patchApply()), this);
    m_apply->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);

    // Row 0 is the working tree and row 1 the index, in the order the items were added above;
    // reload() uses the same numbers. The choice is assigned before the recheck, which takes no
    // arguments and so has to find it in the store.
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        m_store.assignPatchApplyTarget(index == 1 ? PatchApplyTarget::index
                                                  : PatchApplyTarget::worktree);
        m_store.recheckPatchApplication();
    });
    connect(m_reverse, &QCheckBox::toggled, this, [this](bool checked) {
        m_store.assignPatchApplyReverse(checked);
        m_store.recheckPatchApplication();
    });
    connect(m_threeWay, &QCheckBox::toggled, this, [this](bool checked) {
        m_store.assignPatchApplyThreeWay(checked);
        m_store.recheckPatchApplication();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store.dismissPatchApply(); });
    // An apply that runs cannot be taken back half-way: the sheet stays until it ends.
    onEscape = [this] {
        if (!m_store.isApplyingPatch()) {
            m_store.dismissPatchApply();
        }
    };
    // The widget named for the first focus is Cancel, although Apply is the default button.
    initialFocus = m_cancel;
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Asked again at the click, as the button's enabled state dates from the last reload().
        if (m_store.canApplyPatch()) {
            m_store.applyPatchRequest();
        }
    });
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        // The cases have to cover the store properties that reload() reads; with one left out, the
        // sheet would show its old value until another of them changes.
        switch (property) {
            case StoreProperty::patchApplyRequest:
            case StoreProperty::patchCheckReport:
            case StoreProperty::patchCheckError:
            case StoreProperty::isPatchAlreadyApplied:
            case StoreProperty::isCheckingPatch:
            case StoreProperty::isApplyingPatch:
            case StoreProperty::isMutating:
            case StoreProperty::patchApplyTarget:
            case StoreProperty::patchApplyReverse:
            case StoreProperty::patchApplyThreeWay:
                reload();
                break;
            default:
                break;
        }
    });
    reload();
}

void ApplyPatchSheet::reload() {
    const auto& request = m_store.patchApplyRequest();
    // Once the request is gone there is nothing to describe, and the sheet keeps its last
    // contents.
    if (!request) {
        return;
    }
    m_source->setText(request->source.value_or(LocalizedText::patchClipboard()));
    const QSignalBlocker targetBlocker(m_target);
    m_target->setCurrentIndex(m_store.patchApplyTarget() == PatchApplyTarget::index ? 1 : 0);
    // toggled is emitted for setChecked() too, not just for clicks, so without the blockers this
    // write-back would assign the value and start another check. They last until the method
    // returns.
    const QSignalBlocker reverseBlocker(m_reverse);
    m_reverse->setChecked(m_store.patchApplyReverse());
    const QSignalBlocker threeWayBlocker(m_threeWay);
    m_threeWay->setChecked(m_store.patchApplyThreeWay());
    QString status;
    QString files;
    // The order decides what is shown: a running check hides an earlier error or report, and an
    // error hides a report. With none of the three, the patch counts as not checked.
    if (m_store.isCheckingPatch()) {
        status = LocalizedText::patchChecking();
    } else if (m_store.patchCheckError()) {
        status = LocalizedText::patchCheckFailed() + u'\n' + *m_store.patchCheckError();
    } else if (const auto& report = m_store.patchCheckReport()) {
        if (report->canApply) {
            status = LocalizedText::patchCanApply();
        } else if (m_store.isPatchAlreadyApplied()) {
            status = LocalizedText::patchAlreadyApplied();
        } else {
            // Git's complaints speak of its own workings ("patch failed: main.txt:8"): the sheet
            // says in a sentence which file does not match.
            QStringList reasons;
            for (const auto& diagnostic : report->diagnostics) {
                const QString reason = diagnostic.path
                                           ? LocalizedText::patchFileDoesNotApply(
                                                 QString::fromStdString(*diagnostic.path))
                                           : LocalizedText::patchDoesNotApply();
                // Several diagnostics can lead to the same sentence. Three for main.txt and one
                // without a path give two lines: one for main.txt and the general one.
                if (!reasons.contains(reason)) {
                    reasons << reason;
                }
            }
            // A refusal without diagnostics still gets a reason, so the heading does not stand
            // alone.
            if (reasons.isEmpty()) {
                reasons << LocalizedText::patchDoesNotApply();
            }
            status = LocalizedText::patchCannotApply() + u'\n' + reasons.join(u'\n');
        }
        QStringList lines;
        // The affected files are listed whether or not the patch applies. Two files give three
        // lines: the count and the two paths.
        lines << LocalizedText::patchAffectedFiles(static_cast<std::int64_t>(report->files.size()));
        for (const auto& file : report->files) {
            lines << QString::fromStdString(file.displayPath);
        }
        files = lines.join(u'\n');
    } else {
        status = LocalizedText::patchNotChecked();
    }
    m_status->setText(status);
    m_files->setText(files);
    m_files->setVisible(!files.isEmpty());
    // While the patch is being applied the options are locked, so they keep showing what was asked
    // for, and Cancel is locked just as Escape is ignored. Apply follows canApplyPatch() alone.
    const bool applying = m_store.isApplyingPatch();
    m_target->setEnabled(!applying);
    m_reverse->setEnabled(!applying);
    m_threeWay->setEnabled(!applying);
    m_cancel->setEnabled(!applying);
    m_apply->setEnabled(m_store.canApplyPatch());
}

}  // namespace corvane::views
