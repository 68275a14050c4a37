#include "views/inspection/file_inspection_view.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "text/localized_text.h"
#include "views/inspection/file_inspection_store.h"

namespace corvane::views {

using text::LocalizedText;

FileInspectionView::FileInspectionView(std::shared_ptr<FileInspectionStore> store,
                                       std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 10, 14, 10);
    m_path = new QLabel(m_store->target().displayPath, header);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setAccessibleName(QStringLiteral("fileInspection.path"));
    QFont bold = m_path->font();
    bold.setBold(true);
    m_path->setFont(bold);
    headerLayout->addWidget(m_path, 1);
    m_close = new QPushButton(LocalizedText::forAction(LocalizedText::actionClose()), header);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [close = std::move(close)] { close(); });
    auto* escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, m_close, &QPushButton::click);
    addAction(escape);
    headerLayout->addWidget(m_close);
    layout->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    layout->addStretch(1);
    m_mode = new QLabel(this);
    const auto showMode = [this] {
        m_mode->setText(m_store->mode() == FileInspectionStore::Mode::blame
                            ? LocalizedText::fileInspectionBlame()
                            : LocalizedText::fileInspectionHistory());
    };
    showMode();
    connect(m_store.get(), &FileInspectionStore::changed, this,
            [showMode](FileInspectionStore::Property property) {
                if (property == FileInspectionStore::Property::mode) {
                    showMode();
                }
            });
    m_mode->setTextFormat(Qt::PlainText);
    m_mode->setAlignment(Qt::AlignCenter);
    m_mode->setFont(bold);
    layout->addWidget(m_mode);
    auto* note = new QLabel(LocalizedText::featureNotBuilt(), this);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
    layout->addStretch(1);
}

}  // namespace corvane::views
