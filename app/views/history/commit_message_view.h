#pragma once

#include <QPlainTextEdit>

#include <cstdint>
#include <string>
#include <vector>

class QTextDocument;

namespace corvane::views {

// A commit message's body, whole, read-only and selectable. A plain-text document lays out only
// the lines that are on screen, so a message of megabytes costs no more to show than the part of
// it in view; the document of a long body is made off the main thread. A line of more than a few
// thousand characters is shown in pieces, each laid out alone, and copied whole.
//
// The view is as tall as its text, up to the height it is allowed; past that it scrolls.
class CommitMessageView : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CommitMessageView(QWidget* parent = nullptr);

    // Shows the body, given as its bytes. A long one appears once its document is made: until
    // then the view shows nothing.
    void showBody(std::string body);
    // Whether the body asked for last is the one shown.
    bool isShowingBody() const { return m_shownGeneration == m_generation; }

    // How tall the view is at most: past it, the view scrolls.
    void setTallest(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // What is copied: the selected text as the message has it.
    QMimeData* createMimeDataFromSelection() const override;

  private:
    void install(QTextDocument* document, std::uint64_t generation);
    void fitHeight();

    std::uint64_t m_generation = 0;
    std::uint64_t m_shownGeneration = 0;
    int m_tallest = 170;
    int m_height = 0;
    // Where the shown text breaks a line that the message has whole, ascending.
    std::vector<qsizetype> m_breaks;
};

}  // namespace corvane::views
