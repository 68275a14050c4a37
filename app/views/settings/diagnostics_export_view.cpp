/*
 * Lets the user see what a diagnostics report will contain, decide on the sensitive command
 * details, and start or cancel the export. The constructor builds all the boxes up front, and the
 * checkbox merely swaps which of them are visible. Export and cancel go to the store, and a
 * refusal comes back from it through a watched property that shows or hides the red text block.
 */
#include "views/settings/diagnostics_export_view.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "store/repository_store.h"
#include "text/localized_text.h"
#include "views/kit/plain_label.h"
#include "views/kit/store_changes.h"
#include "views/kit/system_colors.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using text::LocalizedText;

// The store is held through a QPointer, which turns null if the store is destroyed first; the
// button handlers test it before use.
DiagnosticsExportView::DiagnosticsExportView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(&store) {
    setObjectName(QStringLiteral("diagnosticsExport"));
    setFixedWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    QLabel* title = plainLabel(LocalizedText::diagnosticsExport(), this);
    title->setFont(textFont(TextStyle::headline));
    layout->addWidget(title);
    // A box of labelled rows, each with its symbol in its colour.
    const auto box = [this, layout](const QString& heading, const QString& symbol,
                                    const QColor& color, const QStringList& items) {
        auto* group = new QGroupBox(heading, this);
        auto* rows = new QVBoxLayout(group);
        rows->setContentsMargins(10, 4, 10, 4);
        rows->setSpacing(8);
        // Drawn once per box and shared by its rows, as they all carry the same symbol in the same
        // colour.
        const QPixmap mark =
            tintedPixmap(platform::symbolIcon(symbol), QSize(14, 14), devicePixelRatioF(), color);
        for (const QString& item : items) {
            auto* row = new QHBoxLayout();
            row->setSpacing(6);
            auto* icon = new QLabel(group);
            icon->setPixmap(mark);
            row->addWidget(icon, 0, Qt::AlignTop);
            row->addWidget(plainLabel(item, group), 1);
            rows->addLayout(row);
        }
        // Each call appends to the sheet's layout, so the order of the calls below is the order on
        // screen.
        layout->addWidget(group);
        return group;
    };
    const QColor primary = palette().color(QPalette::WindowText);
    const QStringList included = {
        LocalizedText::diagnosticsSystemInfo(), LocalizedText::diagnosticsStatusCounts(),
        LocalizedText::diagnosticsCommandMetrics(), LocalizedText::diagnosticsCacheUsage()};
    m_included = box(LocalizedText::diagnosticsIncluded(), QStringLiteral("checkmark.circle"),
                     primary, included);
    // A second box with the four usual rows plus command output, five in all. Preparing both and
    // switching between them avoids rebuilding rows when the checkbox changes.
    m_includedWithDetails =
        box(LocalizedText::diagnosticsIncluded(), QStringLiteral("checkmark.circle"), primary,
            included + QStringList{LocalizedText::diagnosticsCommandOutput()});
    // Matches the checkbox, which starts unticked. toggled fires only on a change, so the starting
    // visibility has to be set by hand here and for the warning.
    m_includedWithDetails->setVisible(false);
    m_excluded =
        box(LocalizedText::diagnosticsExcluded(), QStringLiteral("minus.circle"),
            colorFor(ColorRole::secondary, palette()),
            {LocalizedText::diagnosticsRepositoryPaths(), LocalizedText::diagnosticsRemoteUrls(),
             LocalizedText::diagnosticsCommitMessages(), LocalizedText::diagnosticsDiffContents(),
             LocalizedText::diagnosticsCommandOutput()});
    m_includeSensitive = new QCheckBox(
        LocalizedText::forAction(LocalizedText::diagnosticsIncludeSensitiveCommandDetails()), this);
    layout->addWidget(m_includeSensitive);
    m_warning = plainLabel(LocalizedText::diagnosticsSensitiveContentWarning(), this);
    m_warning->setWordWrap(true);
    // Works on a copy of the label's palette and replaces only the text colour, so the other
    // colours stay as they were. From here on the name hides the widget's palette() method in this
    // constructor.
    QPalette palette = m_warning->palette();
    palette.setColor(QPalette::WindowText, systemOrange());
    m_warning->setPalette(palette);
    m_warning->setVisible(false);
    layout->addWidget(m_warning);
    // With the details the fifth kind of content moves from the excluded to the included box.
    connect(m_includeSensitive, &QCheckBox::toggled, this, [this](bool withDetails) {
        // The four visibilities change together: ticked shows the five-row box and the warning,
        // unticked shows the four-row box and the excluded box. The excluded box goes as a whole,
        // not just its last row.
        m_included->setVisible(!withDetails);
        m_includedWithDetails->setVisible(withDetails);
        m_excluded->setVisible(!withDetails);
        m_warning->setVisible(withDetails);
    });
    // Why the last export did not happen, where the user chooses again.
    m_refusal = new QWidget(this);
    auto* refusal = new QVBoxLayout(m_refusal);
    refusal->setContentsMargins(0, 0, 0, 0);
    refusal->setSpacing(2);
    QLabel* refusalTitle = plainLabel(LocalizedText::diagnosticsExportRefused(), m_refusal);
    QFont bold = refusalTitle->font();
    bold.setBold(true);
    refusalTitle->setFont(bold);
    m_refusalText = plainLabel(QString(), m_refusal);
    // Selectable so that the reason can be copied, for instance into a report or a search.
    m_refusalText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel* label : {refusalTitle, m_refusalText}) {
        setLabelColor(*label, ColorRole::red);
        refusal->addWidget(label);
    }
    layout->addWidget(m_refusal);
    // Brings the refusal block in line with the store: a text fills and shows it, nullopt empties
    // and hides it. The sheet is then resized to fit; its width is fixed at 520, so only the
    // height gives way.
    const auto showRefusal = [this] {
        const std::optional<QString>& text = m_store->diagnosticsExportRefusal();
        m_refusalText->setText(text.value_or(QString()));
        m_refusal->setVisible(text.has_value());
        adjustSize();
    };
    // Covers a refusal that is already in the store when the sheet is built, for which no change
    // would be reported.
    showRefusal();
    reloadOnChanges(store, this, {store::StoreProperty::diagnosticsExportRefusal}, showRefusal);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_export = new QPushButton(LocalizedText::forAction(LocalizedText::diagnosticsExport()), this);
    m_export->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);
    // Clears the refusal before closing, so that an old reason does not greet the user the next
    // time the sheet opens. The sheet does not close itself but asks the store to stop presenting
    // it.
    const auto cancel = [this] {
        if (m_store) {
            m_store->assignDiagnosticsExportRefusal(std::nullopt);
            m_store->assignIsDiagnosticsExportPresented(false);
        }
    };
    // Escape takes the same path as the Cancel button, so the refusal is cleared either way.
    onEscape = cancel;
    connect(m_cancel, &QPushButton::clicked, this, cancel);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_store) {
            // The checkbox is read at the click, so the last choice counts. Nothing here closes
            // the sheet, which leaves room for a refusal to appear in it.
            m_store->exportDiagnostics(m_includeSensitive->isChecked());
        }
    });
}

// Chooses by the checkbox and not by isVisible(), which would be false for both boxes as long as
// the sheet itself is not on screen.
QGroupBox* DiagnosticsExportView::includedBox() const {
    return m_includeSensitive->isChecked() ? m_includedWithDetails : m_included;
}

}  // namespace corvane::views
