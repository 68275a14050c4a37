#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string_view>

class QLabel;

namespace corvane::client {
class PreviewFileLease;
}

namespace corvane::views {

// The preview of a file that no other kind claims. It never hands the repository's file to the
// desktop: it shows the type's icon, its description and the file's size, read from the name and
// the first bytes already loaded.
class SystemFilePreview final : public QWidget {
    Q_OBJECT

  public:
    SystemFilePreview(std::shared_ptr<client::PreviewFileLease> file, const QString& displayPath,
                      std::string_view header, std::uint64_t size, QWidget* parent = nullptr);

    const std::shared_ptr<client::PreviewFileLease>& file() const { return m_file; }
    QLabel* typeLabel() const { return m_type; }

  private:
    // Kept while shown, so the copy stays for as long as the panel stands for it.
    const std::shared_ptr<client::PreviewFileLease> m_file;
    QLabel* m_type = nullptr;
};

}  // namespace corvane::views
