#include "views/history/commit_message_view.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "text/visible_name.h"

namespace corvane::views {

namespace {

// Up to this many bytes a body is made into text where it is shown: it takes well under a
// millisecond. A longer one is made into its document on another thread.
constexpr std::size_t madeAtOnce = 64 * 1024;

// A line is laid out whole whenever any of it is shown: one of megabytes took minutes. A longer
// line is held in pieces of this many characters, each laid out alone.
constexpr qsizetype longestPiece = 4096;

// A document made on another thread, given to the main thread's loop to delete when no view
// takes it: the view it was made for may be gone by the time it is ready.
struct LaterDeleter {
    void operator()(QTextDocument* document) const { document->deleteLater(); }
};
using MadeDocument = std::unique_ptr<QTextDocument, LaterDeleter>;

struct Made {
    MadeDocument document;
    std::vector<qsizetype> breaks;
};

void shape(QTextDocument& document, const QFont& font) {
    document.setDefaultFont(font);
    // The text starts where the texts above it start.
    document.setDocumentMargin(0);
}

// The text a body shows as: its bytes read as UTF-8, with the characters that would hide or
// disguise text shown visibly, as every message of the views is; a line longer than a piece is
// broken into pieces, and where each break was added is noted (ascending), so that what is
// copied leaves the breaks out.
QString bodyText(const std::string& body, std::vector<qsizetype>& breaks) {
    const QString whole = text::visibleLines(
        QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())).trimmed());
    QString shown;
    shown.reserve(whole.size());
    qsizetype lineStart = 0;
    for (qsizetype index = 0; index < whole.size(); ++index) {
        const QChar unit = whole.at(index);
        if (unit == u'\n') {
            lineStart = index + 1;
        } else if (index - lineStart >= longestPiece && !unit.isLowSurrogate()) {
            breaks.push_back(shown.size());
            shown += u'\n';
            lineStart = index;
        }
        shown += unit;
    }
    return shown;
}

}  // namespace

CommitMessageView::CommitMessageView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    shape(*document(), font());
}

void CommitMessageView::showBody(std::string body) {
    const std::uint64_t generation = ++m_generation;
    if (body.size() <= madeAtOnce) {
        std::vector<qsizetype> breaks;
        setPlainText(bodyText(body, breaks));
        m_breaks = std::move(breaks);
        m_shownGeneration = generation;
        fitHeight();
        return;
    }
    // Until the long text is ready the view shows none, never the last commit's.
    setPlainText(QString());
    m_breaks.clear();
    fitHeight();
    auto* watcher = new QFutureWatcher<Made>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        Made made = watcher->future().takeResult();
        if (generation == m_generation) {
            m_breaks = std::move(made.breaks);
            install(made.document.release(), generation);
        }
    });
    QThread* mainThread = thread();
    watcher->setFuture(
        QtConcurrent::run([body = std::move(body), font = font(), mainThread]() -> Made {
            Made made{MadeDocument(new QTextDocument), {}};
            shape(*made.document, font);
            made.document->setDocumentLayout(new QPlainTextDocumentLayout(made.document.get()));
            made.document->setPlainText(bodyText(body, made.breaks));
            made.document->moveToThread(mainThread);
            return made;
        }));
}

QMimeData* CommitMessageView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    QString text = cursor.selection().toPlainText();
    const qsizetype start = cursor.selectionStart();
    const auto first = std::lower_bound(m_breaks.begin(), m_breaks.end(), start);
    const auto last = std::lower_bound(first, m_breaks.end(), cursor.selectionEnd());
    // From the end, so that each break's place in the text stays where it was counted.
    for (auto at = last; at != first;) {
        --at;
        text.remove(*at - start, 1);
    }
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void CommitMessageView::install(QTextDocument* made, std::uint64_t generation) {
    // The editor deletes the document it made itself as it takes another; those made here are
    // the view's to delete.
    QTextDocument* previous = document();
    const bool madeHere = previous->parent() == this;
    made->setParent(this);
    setDocument(made);
    if (madeHere) {
        delete previous;
    }
    m_shownGeneration = generation;
    fitHeight();
}

void CommitMessageView::setTallest(int height) {
    if (height != m_tallest) {
        m_tallest = height;
        fitHeight();
    }
}

QSize CommitMessageView::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), m_height};
}

QSize CommitMessageView::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), m_height};
}

void CommitMessageView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        fitHeight();
    }
}

// Lays out lines from the top only until they fill the tallest the view may be: the height of
// a short text, or the bound of a long one, whose further lines are laid out only when they
// are scrolled to.
void CommitMessageView::fitHeight() {
    const QMargins margins = contentsMargins();
    const int frame = margins.top() + margins.bottom();
    qreal height = 0;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid() && frame + height <= m_tallest;
         block = block.next()) {
        height += layout->blockBoundingRect(block).height();
    }
    const int wanted = std::min(m_tallest, frame + static_cast<int>(std::ceil(height)));
    if (wanted != m_height) {
        m_height = wanted;
        updateGeometry();
    }
}

}  // namespace corvane::views
