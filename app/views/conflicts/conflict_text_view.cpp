/*
 * Shows conflict text in a plain-text widget and converts between the file's characters and the
 * form the widget holds. setText() passes its value through shownForm(), and text() brings the
 * document back through fileForm(). Both depend on m_crlf, so the line-end mode has to be set
 * before the text. The user's edits reach onTextChange in file form; changes made by setText() are
 * held back by m_isUpdating.
 */
#include "views/conflicts/conflict_text_view.h"

#include <QFontDatabase>
#include <QTextBlock>

namespace corvane::views {

namespace {

constexpr QChar carriageReturnMark(0x240D);

}  // namespace

ConflictTextView::ConflictTextView(bool isEditable, const QString& accessibilityLabel,
                                   QWidget* parent)
    : QPlainTextEdit(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setAccessibleName(accessibilityLabel);
    setEditable(isEditable);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_isUpdating && onTextChange) {
            onTextChange(text());
        }
    });
}

void ConflictTextView::setEditable(bool editable) {
    setReadOnly(!editable);
    setUndoRedoEnabled(editable);
    // setReadOnly() sets interaction flags of its own, so these come after it; they keep selection
    // by keyboard possible in a read-only pane.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QString ConflictTextView::shownForm(const QString& text, bool crlf) {
    QString shown = text;
    if (crlf) {
        // CRLF pairs go first, so that only lone returns are left to be marked: with crlf set,
        // "a\r\nb\rc" becomes two lines, the second with one mark.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    shown.replace(u'\r', carriageReturnMark);
    return shown;
}

QString ConflictTextView::fileForm(const QString& shown, bool crlf) {
    QString text = shown;
    if (crlf) {
        text.replace(u'\n', QStringLiteral("\r\n"));
    }
    text.replace(carriageReturnMark, u'\r');
    return text;
}

QString ConflictTextView::text() const {
    // The raw text keeps no-break spaces and line separators; only paragraph ends are lines.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return fileForm(raw, m_crlf);
}

void ConflictTextView::setText(const QString& value) {
    if (text() == value) {
        return;
    }
    const QTextCursor previous = textCursor();
    const int start = previous.selectionStart();
    const int end = previous.selectionEnd();
    m_isUpdating = true;
    setPlainText(shownForm(value, m_crlf));
    // characterCount() includes the final paragraph end. With 3 to 8 selected and a new text of 5
    // characters, 8 no longer fits and the caret goes to min(5, 3) = 3.
    const int length = document()->characterCount() - 1;
    QTextCursor cursor(document());
    if (end <= length) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(std::min(length, start));
    }
    setTextCursor(cursor);
    m_isUpdating = false;
}

}  // namespace corvane::views
