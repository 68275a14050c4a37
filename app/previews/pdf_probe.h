#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace corvane::previews {

enum class PdfProbeOutcome { readable, locked, unreadable };

// Opens the PDF in the helper program `corvane-pdf-probe` first, in a process of its own that
// may spend at most a second of processor time and one more for every 16 MiB of the file: Qt
// Pdf never finishes on some documents (a page tree that lists itself), and a worker that never
// comes back would hold every later preview and the program's end. A document the helper read
// in time is read by Qt Pdf here the same way and as quickly. Blocks; runs on a worker. Without
// the helper nothing is readable.
PdfProbeOutcome probePdf(const QString& file, std::uint64_t size);

// The helper the probe runs: beside the application unless chosen here (tests run elsewhere).
void setPdfProbeProgram(std::optional<QString> program);

}  // namespace corvane::previews
