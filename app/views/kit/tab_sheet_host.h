#pragma once

#include <QPointer>
#include <QWidget>

namespace corvane::views {

class WorkspaceInputShield;

// Shows a sheet over one tab's content: the sheet centred near the top, and behind it an input
// shield over the whole tab, so the tab's own pages cannot be used while it is open. The host is
// a child of the tab's content, so a sheet never covers or blocks another tab of the window.
class TabSheetHost : public QWidget {
    Q_OBJECT

  public:
    explicit TabSheetHost(QWidget* content);

    // Takes the sheet, replacing the one shown; a confirmation dialog is removed when it ends.
    void present(QWidget* sheet);
    void dismiss();
    // Where a sheet's top edge sits: under the bar of the tab rather than over its buttons.
    void setSheetTop(int top);
    QWidget* sheet() const { return m_sheet; }
    WorkspaceInputShield* shield() const { return m_shield; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();

    WorkspaceInputShield* m_shield;
    QPointer<QWidget> m_sheet;
    int m_sheetTop = 40;
};

}  // namespace corvane::views
