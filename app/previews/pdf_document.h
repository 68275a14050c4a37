#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::previews {

// An opened PDF document, read and drawn by the helper program `corvane-pdf-probe` in a process
// of its own: Qt Pdf never finishes on some documents, at their opening or at a page, and the
// helper is bounded (see its source) and can be stopped, where a thread of this process that
// never comes back would hold every later preview and the program's end. The helper also keeps
// Qt Pdf and the network libraries beneath it out of this process.
// One thread at a time may draw; any thread may stop the drawing or end the document.
class PdfDocument {
  public:
    PdfDocument(pid_t helper, int requests, int replies, std::vector<QSizeF> pageSizes);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const { return static_cast<int>(m_pageSizes.size()); }
    QSizeF pagePointSize(int page) const { return m_pageSizes.at(static_cast<std::size_t>(page)); }
    // The part `clip` of the page drawn `scaledSize` pixels large; its paper is transparent.
    // Nothing when the helper did not draw it within its bounds or was stopped: it draws no
    // other page then. Blocks; runs on a worker.
    std::optional<QImage> render(int page, QSize scaledSize, QRect clip);
    // Ends the helper: a drawing in progress ends at once, without a page.
    void stop();

  private:
    const pid_t m_helper;
    const int m_requests;
    const int m_replies;
    const std::vector<QSizeF> m_pageSizes;
    std::mutex m_drawing;
    std::mutex m_stopping;
    bool m_stopped = false;
};

enum class PdfOpenFailure { locked, unreadable };

// The document at `path`. One that asks for a password is locked; one that the helper cannot
// read within its bound is unreadable, as every document is without the helper. Blocks; runs
// on a worker.
std::expected<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdfDocument(const QString& path);

// The helper: beside the application unless chosen here (tests run elsewhere).
void setPdfProbeProgram(std::optional<QString> program);

}  // namespace corvane::previews
