#pragma once

#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace corvane::views {

class WorkspaceInputShield;

// Shows a sheet over one tab's content: the sheet centred near the top, and behind it an input
// shield over the whole tab, so the tab's own pages cannot be used while it is open. The host is
// a child of the tab's content, so a sheet never covers or blocks another tab of the window.
//
// A shown sheet owns the keyboard: it takes the focus (a field the sheet chose, its first text
// field, its default button, or its first control), Tab and Shift+Tab cycle inside it, no key
// typed in it reaches the page beneath or the window's shortcuts for typing and the selection,
// Return presses its default button, and the focus goes back where it was when it closes.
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
    // A sheet is shown by this host now.
    bool showsSheet() const { return m_sheet && isVisible(); }
    WorkspaceInputShield* shield() const { return m_shield; }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void place();
    bool holdsFocus(const QWidget* widget) const;
    void takeFocus();

    WorkspaceInputShield* m_shield;
    QPointer<QWidget> m_sheet;
    // Where the focus was before the first sheet took it.
    QPointer<QWidget> m_returnFocus;
    int m_sheetTop = 40;
};

// Keys that a shown sheet keeps from the window's shortcuts: everything typed without Ctrl, Alt
// or Meta, and the selection commands' own chords.
bool isSheetKey(const QKeyEvent& event);

}  // namespace corvane::views
