#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string_view>

class QLabel;
class QPushButton;

namespace corvane::client {
class PreviewFileLease;
}

namespace corvane::views {

// The preview of a file that no other kind claims. It never hands the repository's file to the
// desktop by itself: it shows the type's icon, its description and the file's size, read from
// the name and the first bytes already loaded. For inert kinds it offers to open the private copy
// with the desktop's default application, only when the user asks.
class SystemFilePreview final : public QWidget {
    Q_OBJECT

  public:
    SystemFilePreview(std::shared_ptr<client::PreviewFileLease> file, const QString& displayPath,
                      std::string_view header, std::uint64_t size, QWidget* parent = nullptr);

    const std::shared_ptr<client::PreviewFileLease>& file() const { return m_file; }
    QLabel* typeLabel() const { return m_type; }
    // Absent for kinds that are not handed to other programs.
    QPushButton* openButton() const { return m_open; }

  private:
    // Kept while shown, so the copy stays for as long as the panel stands for it.
    const std::shared_ptr<client::PreviewFileLease> m_file;
    QLabel* m_type = nullptr;
    QPushButton* m_open = nullptr;
};

}  // namespace corvane::views
