/*
 * Builds a centred column for one file: icon, name, type description and size, plus an open button
 * for kinds that opensWithDefaultApplication accepts. What it shows is settled once, in the
 * constructor, from the arguments. The lease in m_file is not asked for its path until the button
 * is clicked.
 */
#include "views/previews/system_file_preview.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "client/preview_source.h"
#include "platform/icons.h"
#include "previews/default_application.h"
#include "text/byte_count.h"
#include "text/localized_text.h"

namespace corvane::views {

// header is a view that is read only during construction. The click handler uses m_file instead.
SystemFilePreview::SystemFilePreview(std::shared_ptr<client::PreviewFileLease> file,
                                     const QString& displayPath, std::string_view header,
                                     std::uint64_t size, QWidget* parent)
    : QWidget(parent), m_file(std::move(file)) {
    setObjectName(QStringLiteral("filePreview.system"));
    // Without a slash lastIndexOf gives -1, so the start is 0 and the whole path is the name;
    // "docs/a.txt" gives 4, so the name starts at 5.
    const QString name = displayPath.mid(displayPath.lastIndexOf(QLatin1Char('/')) + 1);
    // From the name and the bytes in memory: nothing is read from the copy on the main thread.
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(
        name, QByteArray(header.data(), static_cast<qsizetype>(header.size())));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch();
    auto* icon = new QLabel(this);
    QIcon themed = QIcon::fromTheme(type.iconName());
    // The icon theme may lack the exact type's icon, and then the generic one too, so symbolIcon
    // is the last fallback.
    if (themed.isNull()) {
        themed = QIcon::fromTheme(type.genericIconName());
    }
    if (themed.isNull()) {
        themed = platform::symbolIcon(QStringLiteral("doc"));
    }
    icon->setPixmap(themed.pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    const auto addLine = [&](const QString& text, bool bold) {
        auto* label = new QLabel(text, this);
        // Plain text keeps a file name that looks like HTML from being rendered as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (bold) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        } else {
            label->setForegroundRole(QPalette::PlaceholderText);
        }
        column->addWidget(label);
        return label;
    };
    addLine(name, true);
    m_type = addLine(type.comment(), false);
    addLine(text::byteCountText(size), false);
    // m_open stays null otherwise, so users of openButton must check it.
    if (previews::opensWithDefaultApplication(displayPath, header)) {
        m_open = new QPushButton(text::LocalizedText::filePreviewOpenDefault(), this);
        m_open->setObjectName(QStringLiteral("filePreview.openDefault"));
        connect(m_open, &QPushButton::clicked, this, [this] {
            // The private copy, never the repository's file; it must not become runnable.
            const QString path = m_file->filePath();
            // Sets the whole permission set, without execute bits, before the desktop gets the
            // path.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
        column->addWidget(m_open, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

}  // namespace corvane::views
