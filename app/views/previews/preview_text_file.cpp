/*
 * Reads a file up to a byte limit on a worker, decodes it and splits it into rows, then shows the
 * rows, a progress bar or a placeholder with the reason. Each load takes a new generation, and
 * only the newest read's result reaches show, which stores it and lets refresh choose what is
 * visible. Loading more raises the limit and reads the file again from its start, while the
 * earlier text stays in view.
 */
#include "views/previews/preview_text_file.h"

#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "client/preview_source.h"
#include "previews/preview_text.h"
#include "store/diff_projection.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/previews/preview_placeholder.h"

namespace corvane::views {

using text::LocalizedText;

// What one read gave: the decoded text and whether the file went on, or why there is none.
struct PreviewTextFile::Read {
    // Has no value after a failed open or read, nor when the bytes did not decode; `binary` marks
    // the second case.
    std::optional<QString> text;
    // The text as the code view's rows, made with it on the worker.
    std::shared_ptr<const store::DiffCodeProjection> rows;
    bool truncated = false;
    std::optional<QString> failure;
    bool binary = false;
};

namespace {

PreviewTextFile::Read readText(const QString& path, std::int64_t limit) {
    PreviewTextFile::Read read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.failure =
            QStringLiteral("The preview copy could not be read: %1.").arg(file.errorString());
        return read;
    }
    // One byte past the limit tells whether the file goes on, without asking for its size.
    QByteArray bytes = file.read(limit + 1);
    // An empty file gives no bytes either, so the file's error state has to tell the two apart.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        read.failure =
            QStringLiteral("The preview copy could not be read: %1.").arg(file.errorString());
        return read;
    }
    // With a limit of 2,097,152 up to 2,097,153 bytes are read: a file of exactly the limit is not
    // truncated, and one byte more is. The extra byte is cut off before decoding.
    read.truncated = bytes.size() > limit;
    bytes.truncate(static_cast<qsizetype>(std::min<std::int64_t>(bytes.size(), limit)));
    read.text = previews::decodePreviewText(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        read.truncated);
    read.binary = !read.text;
    if (read.text) {
        read.rows = textPreviewRows(*read.text);
    }
    return read;
}

}  // namespace

// Goes from line feed to line feed, each pass starting after the last one found. "a\r\nb" gives
// row 1 "a" with a carriage return and line feed and row 2 "b" with no ending; "a\n" gives one
// row, as the start has then reached the end of the text.
std::shared_ptr<const store::DiffCodeProjection> textPreviewRows(const QString& text) {
    std::vector<store::SideBySideDiffRow> rows;
    std::uint64_t number = 0;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype feed = text.indexOf(u'\n', start);
        qsizetype end = feed < 0 ? text.size() : feed;
        store::LineEnding ending = store::LineEnding::none;
        if (feed >= 0) {
            // The check on `end > start` keeps the look back inside this line; for an empty first
            // line it would otherwise read index -1.
            ending = end > start && text.at(end - 1) == u'\r'
                         ? store::LineEnding::carriageReturnLineFeed
                         : store::LineEnding::lineFeed;
            if (ending == store::LineEnding::carriageReturnLineFeed) {
                --end;
            }
        }
        store::SideBySideDiffRow row;
        row.newLineNumber = ++number;
        row.newText = text.mid(start, end - start);
        row.newEnding = ending;
        rows.push_back(std::move(row));
        start = feed < 0 ? text.size() : feed + 1;
    }
    return std::make_shared<const store::DiffCodeProjection>(store::sideProjection(rows, false));
}

PreviewTextFile::PreviewTextFile(std::shared_ptr<client::PreviewFileLease> file, QWidget* parent)
    : QWidget(parent), m_file(std::move(file)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = new QStackedWidget(this);
    m_progress = new QWidget(m_content);
    {
        auto* column = new QVBoxLayout(m_progress);
        auto* bar = new QProgressBar(m_progress);
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        column->addStretch();
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_textView = new DiffCodeView(false, m_content);
    m_textView->setObjectName(QStringLiteral("filePreview.text"));
    m_textView->setWrapsLines(false);
    m_failure =
        new PreviewPlaceholder(QStringLiteral("doc"), LocalizedText::commitTreeFailed(), m_content);
    m_content->addWidget(m_progress);
    m_content->addWidget(m_textView);
    m_content->addWidget(m_failure);
    layout->addWidget(m_content, 1);

    m_truncationBar = new QWidget(this);
    m_truncationBar->setObjectName(QStringLiteral("filePreview.truncated"));
    m_truncationBar->setAutoFillBackground(true);
    m_truncationBar->setBackgroundRole(QPalette::Window);
    {
        auto* row = new QHBoxLayout(m_truncationBar);
        row->setContentsMargins(8, 8, 8, 8);
        auto* note = new QLabel(LocalizedText::commitTreeTruncated(), m_truncationBar);
        note->setTextFormat(Qt::PlainText);
        QFont font = note->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        note->setFont(font);
        row->addWidget(note);
        row->addStretch();
        m_loadMore = new QPushButton(LocalizedText::historyLoadMore(), m_truncationBar);
        m_loadMore->setObjectName(QStringLiteral("filePreview.loadMore"));
        connect(m_loadMore, &QPushButton::clicked, this, &PreviewTextFile::loadMore);
        row->addWidget(m_loadMore);
    }
    layout->addWidget(m_truncationBar);
    // Neither text nor error is set yet, so this picks the progress bar and hides the truncation
    // bar.
    refresh();
    load();
}

void PreviewTextFile::loadMore() {
    if (m_limit >= largestLimit) {
        return;
    }
    // The steps are 2, 4, 8 and then 10 MiB, as 16 is cut to the largest limit. The refresh hides
    // the button as soon as that limit is set, before its read has ended.
    m_limit = std::min(m_limit * 2, largestLimit);
    refresh();
    load();
}

// The new generation makes isSettled false until show runs, and overtakes any read still under
// way. The worker gets its own copy of the limit, since m_limit may change meanwhile.
void PreviewTextFile::load() {
    const std::uint64_t generation = ++m_generation;
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Deleted later because the watcher is still sending the signal handled here.
        watcher->deleteLater();
        // A read overtaken by a larger one is dropped.
        if (generation == m_generation) {
            show(watcher->future().result());
        }
    });
    // The file stays on disk while its read runs, even when this view is gone by then.
    watcher->setFuture(QtConcurrent::run([file = m_file, limit = m_limit] {
        return file ? readText(file->filePath(), limit) : Read{};
    }));
}

void PreviewTextFile::show(const Read& read) {
    if (read.failure) {
        // Text an earlier read gave stays: it still shows the file correctly.
        m_error = *read.failure;
    } else {
        m_truncated = read.truncated;
        // A binary result carries no text, so it also clears what an earlier read gave, and the
        // placeholder takes its place.
        m_text = read.text;
        m_error = read.binary ? std::optional<QString>(LocalizedText::commitTreeBinaryHint())
                              : std::nullopt;
        if (m_text && read.rows) {
            m_textView->setProjection(read.rows, true, true);
        }
    }
    // Only the newest read gets here, so the current generation is its own. Set before the signal,
    // so that listeners find isSettled true.
    m_settledGeneration = m_generation;
    refresh();
    emit settled();
}

void PreviewTextFile::refresh() {
    // Text comes before the error: a larger read that fails must not hide the text already shown.
    if (m_text) {
        m_content->setCurrentWidget(m_textView);
    } else if (m_error) {
        m_failure->setDescription(*m_error);
        m_content->setCurrentWidget(m_failure);
    } else {
        m_content->setCurrentWidget(m_progress);
    }
    // The bar follows the last read that did not fail, the button the limit: a file that goes on
    // past 10 MiB keeps the note but loses the button.
    m_truncationBar->setVisible(m_truncated);
    m_loadMore->setVisible(m_limit < largestLimit);
}

}  // namespace corvane::views
