#include "views/settings/diagnostics_export_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/repository_store.h"
#include "text/localized_text.h"
#include "views/kit/plain_label.h"
#include "views/kit/system_colors.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using text::LocalizedText;

DiagnosticsExportView::DiagnosticsExportView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(&store) {
    setObjectName(QStringLiteral("diagnosticsExport"));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    QLabel* title = plainLabel(LocalizedText::diagnosticsExport(), this);
    title->setFont(textFont(TextStyle::headline));
    layout->addWidget(title);
    const auto list = [this, layout](const QString& heading, const QStringList& items) {
        QLabel* label = plainLabel(heading, this);
        QFont font = textFont(TextStyle::small);
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        layout->addWidget(label);
        for (const QString& item : items) {
            layout->addWidget(plainLabel(QStringLiteral("• ") + item, this));
        }
    };
    list(LocalizedText::diagnosticsIncluded(),
         {LocalizedText::diagnosticsSystemInfo(), LocalizedText::diagnosticsStatusCounts(),
          LocalizedText::diagnosticsCommandMetrics(), LocalizedText::diagnosticsCacheUsage()});
    list(LocalizedText::diagnosticsExcluded(),
         {LocalizedText::diagnosticsRepositoryPaths(), LocalizedText::diagnosticsRemoteUrls(),
          LocalizedText::diagnosticsCommitMessages(), LocalizedText::diagnosticsDiffContents(),
          LocalizedText::diagnosticsCommandOutput()});
    m_includeSensitive = new QCheckBox(
        LocalizedText::forAction(LocalizedText::diagnosticsIncludeSensitiveCommandDetails()), this);
    layout->addWidget(m_includeSensitive);
    QLabel* warning = plainLabel(LocalizedText::diagnosticsSensitiveContentWarning(), this);
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, systemOrange());
    warning->setPalette(palette);
    warning->setVisible(false);
    layout->addWidget(warning);
    connect(m_includeSensitive, &QCheckBox::toggled, warning, &QWidget::setVisible);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), this);
    m_export = new QPushButton(LocalizedText::forAction(LocalizedText::diagnosticsExport()), this);
    m_export->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);
    const auto cancel = [this] {
        if (m_store) {
            m_store->assignIsDiagnosticsExportPresented(false);
        }
    };
    onEscape = cancel;
    connect(m_cancel, &QPushButton::clicked, this, cancel);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->exportDiagnostics(m_includeSensitive->isChecked());
        }
    });
}

}  // namespace corvane::views
