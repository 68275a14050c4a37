#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace corvane::views {

// One side of a revision comparison's objects: a submodule's commit, a link's target, the text
// of a file, or a note that the object holds no text; and a notice when it was cut short.
class RevisionObjectPane : public QWidget {
    Q_OBJECT

  public:
    RevisionObjectPane(const QString& title, QWidget* parent = nullptr);

    void showObject(const std::string& mode, const std::string& oid,
                    const std::optional<std::vector<std::uint8_t>>& bytes, bool truncated);
    // What the body shows, for tests: the text, or the note.
    QString shownText() const;
    bool showsTruncationNotice() const;

  private:
    QStackedWidget* m_body;
    QLabel* m_note;
    QPlainTextEdit* m_text;
    QLabel* m_truncated;
};

}  // namespace corvane::views
