#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

#include "store/store_types.h"
#include "views/kit/sheet_panel.h"

class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// The ranked commands of the palette, one row each; the highlighted row is the store's
// selection, never the view's own.
class CommandPaletteModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { idRole = Qt::UserRole, secondLineRole, categoryRole, enabledRole, selectedRole };

    explicit CommandPaletteModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Shows the commands of a list the caller keeps (the store's results): twenty thousand of
    // them are not copied for every keystroke.
    void setCommands(const std::vector<store::RepositoryCommand>& commands);
    void setSelectedID(const std::optional<QString>& id);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::optional<int> rowOf(const QString& id) const;

  private:
    const std::vector<store::RepositoryCommand>* m_commands = &m_none;
    std::vector<store::RepositoryCommand> m_none;
    std::optional<QString> m_selectedID;
};

// Paints a command: its symbol, its title over its second line (the reason when disabled), and
// its category at the trailing edge; the selected row on the accent colour.
class CommandPaletteDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The sheet in which the user searches the tab's commands and runs one: a search field over the
// ranked results. Everything it shows is the store's published palette state; keys and clicks
// become calls on the store.
class CommandPaletteView : public SheetPanel {
    Q_OBJECT

  public:
    explicit CommandPaletteView(store::RepositoryStore& store, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QListView* resultsList() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }
    QToolButton* closeButton() const { return m_close; }
    const CommandPaletteModel& model() const { return *m_model; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reloadResults();
    void reloadSelection();
    void scrollToSelection(bool centred);

    store::RepositoryStore& m_store;
    QLineEdit* m_search;
    QToolButton* m_close;
    QStackedWidget* m_content;
    QWidget* m_empty;
    QListView* m_list;
    CommandPaletteModel* m_model;
};

}  // namespace corvane::views
