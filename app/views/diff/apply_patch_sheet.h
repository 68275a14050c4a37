#pragma once

#include "store/repository_store.h"
#include "views/kit/sheet_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace corvane::views {

// The patch to apply, from a file or the clipboard: where it goes, reversed or three-way, what
// git's check says of it with those options, and Apply once the check allows it.
class ApplyPatchSheet : public SheetPanel {
    Q_OBJECT

  public:
    explicit ApplyPatchSheet(store::RepositoryStore& store, QWidget* parent = nullptr);

    QPushButton* applyButton() const { return m_apply; }
    QLabel* checkStatus() const { return m_status; }
    QLabel* fileList() const { return m_files; }

  private:
    void reload();

    store::RepositoryStore& m_store;
    QLabel* m_source = nullptr;
    QComboBox* m_target = nullptr;
    QCheckBox* m_reverse = nullptr;
    QCheckBox* m_threeWay = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_files = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

}  // namespace corvane::views
