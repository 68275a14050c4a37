/*
 * Shows one side's object of a compared file under a heading, either as text or as a centred note.
 * showObject picks the page from the git mode and the bytes, and utf8Text decides whether ordinary
 * content counts as text. The truncation notice below is independent of the page.
 */
#include "views/comparison/revision_object_pane.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>

#include "text/localized_text.h"

namespace corvane::views {

using text::LocalizedText;

namespace {

// Text that reads back exactly as UTF-8, without NUL bytes; anything else is not shown as text.
// Bytes cut at the size limit may end inside a character, which is no reason to call them binary.
std::optional<QString> utf8Text(const std::vector<std::uint8_t>& bytes, bool truncated) {
    // NUL is valid UTF-8, so the decoder would accept it; it needs its own check.
    if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end()) {
        return std::nullopt;
    }
    const qsizetype size = static_cast<qsizetype>(bytes.size());
    // A UTF-8 character has at most 4 bytes, so a cut leaves at most 3 bytes of an unfinished one.
    // If "é" (C3 A9) is cut after C3, the first pass fails and the second, with one byte dropped,
    // succeeds. Complete data gets a single pass.
    for (qsizetype dropped = 0; dropped <= (truncated ? std::min<qsizetype>(3, size) : 0);
         ++dropped) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode returns a lazy result; converting it to QString does the work, so hasError means
        // something only afterwards. Stateless mode reports an unfinished character at the end as
        // an error instead of waiting for more input.
        QString text = decoder.decode(QByteArrayView(bytes.data(), size - dropped));
        if (!decoder.hasError()) {
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace

RevisionObjectPane::RevisionObjectPane(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QLabel(title, this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(8, 8, 8, 8);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAutoFillBackground(true);
    heading->setBackgroundRole(QPalette::Button);
    layout->addWidget(heading);
    m_body = new QStackedWidget(this);
    m_note = new QLabel(m_body);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text = new QPlainTextEdit(m_body);
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_body->addWidget(m_note);
    m_body->addWidget(m_text);
    layout->addWidget(m_body, 1);
    m_truncated = new QLabel(LocalizedText::commitTreeTruncated(), this);
    m_truncated->setContentsMargins(8, 8, 8, 8);
    m_truncated->setWordWrap(true);
    m_truncated->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_truncated);
    m_truncated->hide();
}

void RevisionObjectPane::showObject(const std::string& mode, const std::string& oid,
                                    const std::optional<std::vector<std::uint8_t>>& bytes,
                                    bool truncated) {
    m_truncated->setVisible(truncated);
    // Mode 160000 is a submodule entry: its id names a commit of another repository, so the id is
    // shown and bytes are ignored.
    if (mode == "160000") {
        m_note->setText(LocalizedText::commitTreeSubmodule() + u"\n\n"_qs +
                        QString::fromStdString(oid));
        m_body->setCurrentWidget(m_note);
        return;
    }
    // A side without data shows an empty text page, and clearing removes the previous object's
    // text.
    if (!bytes) {
        m_text->clear();
        m_body->setCurrentWidget(m_text);
        return;
    }
    // A link's target is shown as text whatever bytes it holds.
    std::optional<QString> text =
        mode == "120000"
            ? std::optional(QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<qsizetype>(bytes->size())))
            : utf8Text(*bytes, truncated);
    if (text) {
        m_text->setPlainText(*text);
        m_body->setCurrentWidget(m_text);
    } else {
        m_note->setText(LocalizedText::commitTreeBinaryHint());
        m_body->setCurrentWidget(m_note);
    }
}

// Reads from the page in front, since the other one may still hold text of an earlier object.
QString RevisionObjectPane::shownText() const {
    return m_body->currentWidget() == m_text ? m_text->toPlainText() : m_note->text();
}

bool RevisionObjectPane::showsTruncationNotice() const {
    // isHidden reflects the label's own setting, whereas isVisible would also be false while a
    // parent is not shown.
    return !m_truncated->isHidden();
}

}  // namespace corvane::views
