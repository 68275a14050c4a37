#pragma once

#include <QFont>
#include <QTableView>
#include <QWidget>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "views/kit/native_list.h"

class QMenu;

namespace corvane::views {

class NativeListModel;

// The font of a row's title, for callers that fit a column to the texts it shows.
QFont nativeListTitleFont(bool monospaced);

// The table inside a native list: Return and keypad Enter activate the selected row when the
// list has an activation; Space ticks or clears the focused row's box in a list of check boxes;
// Home and End go to the first and last row; the actions column opens its menu on a click.
class NativeListTable : public QTableView {
    Q_OBJECT

  public:
    using QTableView::QTableView;

    std::function<void()> activate;
    std::function<void(int row)> toggleCheck;
    std::function<void(int row, QRect cell)> openActions;
    int actionsColumnIndex = -1;

    // Lays the rows out at once, so that scroll positions set right after a reload hold.
    void layoutNow();

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// A flat list of records in rows and columns, described by the caller as plain values
// (NativeList) and brought up to date with the least reloading that keeps the scroll position
// and the selection. Every callback gets a row the table shows, never one it has not loaded, and
// none runs while an update is being applied.
class NativeListTableView : public QWidget {
    Q_OBJECT

  public:
    enum class ReloadKind { none, append, inPlace, full };
    // The accessibility identifier of a row, for every cell of that row.
    static constexpr int rowAccessibilityRole = Qt::UserRole + 1;
    static constexpr int checkColumnWidth = 30;

    template <class Row>
    explicit NativeListTableView(const NativeList<Row>& value, QWidget* parent = nullptr)
        : NativeListTableView(value.erased(), parent) {}
    NativeListTableView(NativeListErasedValue value, QWidget* parent = nullptr);
    ~NativeListTableView() override;

    template <class Row>
    void update(const NativeList<Row>& value) {
        apply(value.erased());
    }
    void apply(NativeListErasedValue value);

    NativeListTable* table() const { return m_table; }
    // The context menu of a row: none below the last row or without row actions.
    std::unique_ptr<QMenu> menuForRow(int row);
    // The menu of a row's actions button: the row's actions (the button shows the title).
    std::unique_ptr<QMenu> actionsMenuForRow(int row);
    bool actionsButtonEnabled(int row);
    bool tooltipsEnabled() const { return m_tooltipsEnabled; }
    int columnMinimumWidth(int column) const { return m_minimumWidths.at(column); }
    ReloadKind lastReload() const { return m_lastReload; }
    // The rows reloaded in place by the last update.
    const std::vector<int>& lastReloadedRows() const { return m_lastReloadedRows; }
    std::size_t loadedRowCount() const { return m_loadedRows.size(); }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    friend class NativeListModel;
    friend class NativeListTextDelegate;

    struct OccurrenceID {
        NativeListIdentity raw;
        int occurrence = 0;
        bool operator==(const OccurrenceID&) const = default;
    };
    struct OccurrenceHasher {
        std::size_t operator()(const OccurrenceID& id) const {
            return id.raw.hash() * 31 + std::hash<int>{}(id.occurrence);
        }
    };

    void build();
    void rebuildMaps();
    void updateTooltipSwitch();
    void reportSelection();
    void activateSelected();
    int selectedRow() const;
    void selectRow(int row);
    void runAction(const OccurrenceID& occurrence, const std::optional<NativeListIdentity>& source,
                   const std::any& row, const QString& title);
    bool stillShows(const OccurrenceID& occurrence, const std::optional<NativeListIdentity>& source,
                    const std::any& row) const;
    void check(int row, bool checked);
    std::optional<NativeListText> cellText(int row, int column) const;
    void installActivation();
    // Widens the actions column where its button would not show the whole title.
    void fitActionsColumn();

    NativeListErasedValue m_parent;
    std::vector<std::any> m_loadedRows;
    std::optional<NativeListIdentity> m_loadedSource;
    std::unordered_map<NativeListIdentity, int, NativeListIdentity::Hasher> m_indexByID;
    std::vector<OccurrenceID> m_rowIDs;
    std::unordered_map<OccurrenceID, int, OccurrenceHasher> m_indexByOccurrence;
    bool m_applying = false;
    bool m_tooltipsEnabled = true;
    // The identifiers of the table's columns, fixed when the table is built.
    std::vector<QString> m_columnIDs;
    std::vector<int> m_minimumWidths;
    int m_actionsColumnMaximum = 0;
    ReloadKind m_lastReload = ReloadKind::none;
    std::vector<int> m_lastReloadedRows;

    NativeListTable* m_table;
    NativeListModel* m_model;
};

}  // namespace corvane::views
