#include "views/kit/measured_label.h"

#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>

#include <cmath>

#include <algorithm>

namespace corvane::views {

namespace {

// A layout pass asks for a few widths only; more are the widths of a window being resized.
constexpr std::size_t rememberedWidths = 8;

// Up to this many characters the plain label's hints cost little.
constexpr qsizetype longText = 512;

}  // namespace

MeasuredLabel::MeasuredLabel(QWidget* parent) : QLabel(parent) {}

MeasuredLabel::~MeasuredLabel() = default;

MeasuredLabel::Shape MeasuredLabel::shape() const {
    return {text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap()};
}

void MeasuredLabel::follow() const {
    Shape now = shape();
    if (!(now == m_shape)) {
        m_shape = std::move(now);
        m_heights.clear();
        m_sizeHint.reset();
        m_documentFilled = false;
    }
}

bool MeasuredLabel::isLong() const {
    return wordWrap() && m_shape.text.size() > longText;
}

int MeasuredLabel::extraWidth() const {
    const QMargins contents = contentsMargins();
    return contents.left() + contents.right() + 2 * margin() + std::max(indent(), 0);
}

QSize MeasuredLabel::sizeHint() const {
    follow();
    if (!isLong()) {
        return QLabel::sizeHint();
    }
    if (!m_sizeHint) {
        const int width = 80 * fontMetrics().horizontalAdvance(QLatin1Char('x')) + extraWidth();
        m_sizeHint = QSize(width, heightForWidth(width));
    }
    return *m_sizeHint;
}

QSize MeasuredLabel::minimumSizeHint() const {
    follow();
    if (!isLong()) {
        return QLabel::minimumSizeHint();
    }
    const QMargins contents = contentsMargins();
    return {8 * fontMetrics().horizontalAdvance(QLatin1Char('x')) + extraWidth(),
            fontMetrics().lineSpacing() + contents.top() + contents.bottom() + 2 * margin()};
}

int MeasuredLabel::measuredHeight(int width) const {
    const int textWidth = std::max(width - extraWidth(), 0);
    if (!m_document) {
        m_document = std::make_unique<QTextDocument>();
        m_document->setUndoRedoEnabled(false);
    }
    if (!m_documentFilled) {
        // Set up as the label sets up its own document to draw, but with the width and margin
        // before the text, so that the text is laid out once: a new plain text resets the
        // margin and lays the text out anew.
        m_document->clear();
        m_document->setDefaultFont(m_shape.font);
        QTextOption option = m_document->defaultTextOption();
        option.setAlignment(m_shape.alignment);
        option.setWrapMode(QTextOption::WordWrap);
        m_document->setDefaultTextOption(option);
        QTextFrameFormat frame = m_document->rootFrame()->frameFormat();
        frame.setMargin(0);
        m_document->rootFrame()->setFrameFormat(frame);
        m_document->setTextWidth(textWidth);
        QTextCursor(m_document.get()).insertText(m_shape.text);
        m_documentFilled = true;
    } else {
        m_document->setTextWidth(textWidth);
    }
    const QMargins contents = contentsMargins();
    const int height = static_cast<int>(std::ceil(m_document->size().height())) + 2 * margin() +
                       contents.top() + contents.bottom();
    return std::max(height, minimumHeight());
}

int MeasuredLabel::heightForWidth(int width) const {
    follow();
    const auto found = std::find_if(m_heights.begin(), m_heights.end(),
                                    [width](const auto& entry) { return entry.first == width; });
    if (found != m_heights.end()) {
        return found->second;
    }
    // Its own document measures only a plain text the frame and indent do not widen.
    const bool own =
        isLong() && textFormat() == Qt::PlainText && frameWidth() == 0 && indent() <= 0;
    const int height = own ? measuredHeight(width) : QLabel::heightForWidth(width);
    ++m_measurements;
    if (m_heights.size() == rememberedWidths) {
        m_heights.erase(m_heights.begin());
    }
    m_heights.emplace_back(width, height);
    return height;
}

void MeasuredLabel::changeEvent(QEvent* event) {
    // A style or a font set on an ancestor changes the height without changing what `shape`
    // compares.
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ApplicationFontChange:
        case QEvent::ContentsRectChange:
            m_heights.clear();
            m_sizeHint.reset();
            m_documentFilled = false;
            break;
        default:
            break;
    }
    QLabel::changeEvent(event);
}

}  // namespace corvane::views
