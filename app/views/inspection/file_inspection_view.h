#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace corvane::views {

class FileInspectionStore;

// The content of a file inspection window. The history and blame of a path are not part of
// this build yet: the window names what it inspects and says that it is not available.
class FileInspectionView : public QWidget {
    Q_OBJECT

  public:
    FileInspectionView(std::shared_ptr<FileInspectionStore> store, std::function<void()> close,
                       QWidget* parent = nullptr);

    FileInspectionStore& store() const { return *m_store; }
    QLabel* pathLabel() const { return m_path; }
    QLabel* modeLabel() const { return m_mode; }
    QPushButton* closeButton() const { return m_close; }

  private:
    std::shared_ptr<FileInspectionStore> m_store;
    QLabel* m_path;
    QLabel* m_mode;
    QPushButton* m_close;
};

}  // namespace corvane::views
