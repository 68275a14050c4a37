#pragma once

#include <QPlainTextEdit>

#include <functional>

namespace corvane::views {

// A plain-text view of conflict text, editable or read-only, that never changes the file's
// characters: carriage returns, no-break spaces and line separators come back exactly as they
// were given. In a file with CRLF line ends the returns are implied by the lines; any other
// carriage return is shown as a visible mark.
class ConflictTextView : public QPlainTextEdit {
    Q_OBJECT

  public:
    ConflictTextView(bool isEditable, const QString& accessibilityLabel, QWidget* parent = nullptr);

    // Receives the whole text after each edit by the user.
    std::function<void(const QString&)> onTextChange;

    void setCrlfLineEnds(bool crlf) { m_crlf = crlf; }
    void setEditable(bool editable);
    // Shows `text` unless it is shown already; keeps the caret where the new text allows.
    void setText(const QString& text);
    QString text() const;

    static QString shownForm(const QString& text, bool crlf);
    static QString fileForm(const QString& shown, bool crlf);

  private:
    bool m_crlf = false;
    bool m_isUpdating = false;
};

}  // namespace corvane::views
