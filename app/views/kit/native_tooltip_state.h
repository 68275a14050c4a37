#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace corvane::views {

// The tooltip texts of one table's views and one switch that shows or hides all of them, so
// that a disabled table loses its tooltips and gets the same texts back when enabled again,
// without its cells being rebuilt. A view leaves the registry when it is destroyed; the registry
// never keeps one alive.
class NativeTooltipState {
  public:
    // Keeps the text for the view (replacing an earlier one) and shows it while the switch is on.
    void registerTooltip(const QString& text, QWidget* view);

    bool isEnabled() const { return m_isEnabled; }
    // Only a change walks the registry: owners set the switch at every update of their view.
    void setEnabled(bool enabled);

    // The text kept for a view; empty when it has none.
    QString registeredText(const QWidget* view) const;

  private:
    struct Entry {
        QPointer<QWidget> view;
        QString text;
    };

    void applyEnabled(bool oldValue);
    void dropFreedViews();

    QHash<const QWidget*, Entry> m_values;
    bool m_isEnabled = true;
};

}  // namespace corvane::views
