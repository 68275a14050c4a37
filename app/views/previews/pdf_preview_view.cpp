/*
 * Opens a PDF on a worker, shows it as a column of pages under a zoom toolbar, and keeps the
 * column's zoom, the published scale and the page indicator in step. The constructor starts the
 * read, whose result comes back through a future watcher to showOpened; that either fills the
 * error placeholder or hands the pages to the column. Zooming, viewport resizes and a failed
 * drawing then go through the controller's relayout, which applies the fit scale while fitting,
 * publishes the state and refreshes the indicator. A stored error makes the page count 0, which
 * turns zooming and the toolbar off.
 */
#include "views/previews/pdf_preview_view.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "client/preview_source.h"
#include "client/readers.h"
#include "previews/pdf_document.h"
#include "text/localized_text.h"
#include "views/previews/pdf_page_column.h"
#include "views/previews/preview_placeholder.h"

namespace corvane::views {

using text::LocalizedText;

namespace {

constexpr int pageMargin = PdfPageColumn::pageMargin;

}  // namespace

// Either `failure` is set and the rest is empty, or `document` is set with one size per page, in
// page order.
struct PDFPreviewView::Opened {
    std::shared_ptr<previews::PdfDocument> document;
    std::optional<previews::PdfOpenFailure> failure;
    std::vector<QSizeF> pageSizes;
};

PDFPreviewController::PDFPreviewController(PDFPreviewView& view)
    : PreviewZoomController(&view), m_view(&view) {}

// Divides the viewport's width, less a margin on both sides, by the widest page's width in pixels
// at a zoom of 1. A viewport of 1032 leaves 1000 pixels; a page of 500 points at 1.25 pixels per
// point takes 625, so the fit is 1.6. There is no fit without pages or when the margins use up the
// width.
std::optional<double> PDFPreviewController::fitScale() const {
    if (!m_view || m_view->pageCount() == 0 || m_view->m_widestPage <= 0) {
        return std::nullopt;
    }
    const int visible = m_view->m_view->viewport()->width() - 2 * pageMargin;
    if (visible <= 0) {
        return std::nullopt;
    }
    const double fit = visible / (m_view->m_widestPage * m_view->m_view->pixelsPerPoint());
    return std::isfinite(fit) && fit > 0 ? std::optional<double>(fit) : std::nullopt;
}

// A fit of 0.05 lowers the limit to 0.05, while a fit of 0.5 leaves it at 0.1, so the fit scale is
// never out of range.
double PDFPreviewController::minimumScale() const {
    const std::optional<double> fit = fitScale();
    return fit ? std::min(*fit, 0.1) : 0.1;
}

double PDFPreviewController::maximumScale() const {
    const std::optional<double> fit = fitScale();
    return fit ? std::max(*fit, 8.0) : 8.0;
}

// Callers check m_view first. Differences up to 0.0001 are ignored, so that a relayout which
// changes nothing does not set the column's zoom again.
void PDFPreviewController::setScale(double scale) {
    if (std::abs(m_view->m_view->zoomFactor() - scale) > 0.0001) {
        m_view->m_view->setZoomFactor(scale);
    }
}

void PDFPreviewController::relayout() {
    if (!m_view) {
        return;
    }
    // The fit goes first, as the scale published below is read back from the column.
    if (m_fitting) {
        if (const std::optional<double> fit = fitScale()) {
            setScale(*fit);
        }
    }
    const double scale = m_view->m_view->zoomFactor();
    const bool shown = m_view->pageCount() > 0;
    // The same tolerance as in setScale, which may leave the zoom that far from a limit: with a
    // minimum of 0.1, a scale of 0.10005 still counts as at the minimum.
    publish(scale, shown && minimumScale() + 0.0001 >= scale,
            shown && scale >= maximumScale() - 0.0001);
    m_view->refresh();
}

void PDFPreviewController::zoomBy(double factor) {
    if (!m_view || m_view->pageCount() == 0 || !std::isfinite(factor) || factor <= 0) {
        return;
    }
    // Ends fitting, so that a later resize keeps the chosen scale. The product is held to the
    // limits: 7.0 times 1.25 is 8.75 and becomes 8.0, unless the fit scale is larger than that.
    m_fitting = false;
    setScale(
        std::min(std::max(m_view->m_view->zoomFactor() * factor, minimumScale()), maximumScale()));
    relayout();
}

void PDFPreviewController::fitToWindow() {
    m_fitting = true;
    relayout();
}

void PDFPreviewController::actualSize() {
    if (!m_view || m_view->pageCount() == 0) {
        return;
    }
    m_fitting = false;
    setScale(std::min(std::max(1.0, minimumScale()), maximumScale()));
    relayout();
}

PDFPreviewView::PDFPreviewView(std::shared_ptr<client::PreviewFileLease> file, QWidget* parent)
    : QWidget(parent), m_file(std::move(file)) {
    setObjectName(QStringLiteral("pdfPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_controller = new PDFPreviewController(*this);
    m_pages = new QLabel(this);
    m_pages->setObjectName(QStringLiteral("pdfPreview.pages"));
    m_pages->setAccessibleName(LocalizedText::pdfPreviewPages());
    m_pages->setTextFormat(Qt::PlainText);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() * 0.85);
    m_pages->setFont(digits);
    m_toolbar =
        new PreviewInteractionToolbar(*m_controller, QStringLiteral("pdfPreview"), m_pages, this);
    layout->addWidget(m_toolbar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_area = new QStackedWidget(this);
    layout->addWidget(m_area, 1);
    m_view = new PdfPageColumn(m_area);
    m_view->setObjectName(QStringLiteral("pdfPreview.document"));
    m_view->setToolTip(LocalizedText::pdfPreviewNavigationHint());
    m_view->viewport()->installEventFilter(this);
    m_errorView = new PreviewPlaceholder(QStringLiteral("doc"), QString(), m_area);
    m_progress = new QWidget(m_area);
    {
        auto* column = new QVBoxLayout(m_progress);
        auto* bar = new QProgressBar(m_progress);
        // An empty range makes the bar show activity without a percentage.
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        column->addStretch();
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_area->addWidget(m_progress);
    m_area->addWidget(m_view);
    m_area->addWidget(m_errorView);
    m_area->setCurrentWidget(m_progress);

    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &PDFPreviewView::refresh);
    // A page that the helper cannot draw within its bounds: the document cannot be read.
    connect(m_view, &PdfPageColumn::drawingFailed, this, [this] {
        // Set before the relayout, which then finds a page count of 0 and disables the toolbar
        // although the document is still held.
        m_error = LocalizedText::pdfPreviewLoadFailed();
        m_errorView->title()->setText(*m_error);
        m_area->setCurrentWidget(m_errorView);
        m_controller->relayout();
    });
    // Needs the label and the toolbar made above. No document is held yet, so the indicator reads
    // 0/0.
    m_controller->relayout();

    // Opening reads the document's cross references and every page's size once, which the
    // main thread must not wait for; the document then moves to the main thread with its pages
    // known, so that laying out the column asks for nothing new.
    m_opening = new QFutureWatcher<std::shared_ptr<Opened>>(this);
    // Connected before the future is set, so that a read which ends at once is not missed.
    connect(m_opening, &QFutureWatcherBase::finished, this, [this] {
        const std::shared_ptr<Opened> opened = m_opening->future().result();
        showOpened(*opened);
    });
    // Captures the lease and not the view, so the read can outlast the view.
    m_opening->setFuture(QtConcurrent::run(&client::readerPool(), [file = m_file] {
        auto opened = std::make_shared<Opened>();
        const QString path = file ? file->filePath() : QString();
        // A locked document is not opened: no password is asked for.
        auto document = previews::openPdfDocument(path);
        if (!document) {
            opened->failure = document.error();
            return opened;
        }
        for (int page = 0; page < (*document)->pageCount(); ++page) {
            opened->pageSizes.push_back((*document)->pagePointSize(page));
        }
        // The sizes are read before this, as the move leaves `document` empty.
        opened->document = PdfPageColumn::shareDocument(std::move(*document));
        return opened;
    }));
}

PDFPreviewView::~PDFPreviewView() = default;

void PDFPreviewView::showOpened(Opened& opened) {
    if (opened.failure == previews::PdfOpenFailure::locked) {
        m_error = LocalizedText::pdfPreviewLocked();
    } else if (opened.failure || opened.pageSizes.empty()) {
        m_error = LocalizedText::pdfPreviewLoadFailed();
    }
    if (m_error) {
        m_errorView->title()->setText(*m_error);
        m_area->setCurrentWidget(m_errorView);
    } else {
        // The relayout below needs the document, the heights and the widest page: without them
        // pageCount is 0 and there is no fit.
        m_document = std::move(opened.document);
        for (const QSizeF& size : opened.pageSizes) {
            m_widestPage = std::max(m_widestPage, size.width());
            m_pageHeights.push_back(size.height());
        }
        // Fitted before the pages are set, so that they are laid out and drawn once.
        m_controller->relayout();
        m_view->setDocument(m_document, std::move(opened.pageSizes));
        m_area->setCurrentWidget(m_view);
    }
    m_loaded = true;
    // Runs again because the column has its pages only now, and the indicator can name the page at
    // the top. Listeners to `loaded` then find everything in place.
    m_controller->relayout();
    emit loaded();
}

int PDFPreviewView::pageCount() const {
    // Counted from the sizes read on the worker, once.
    return m_error || m_document == nullptr ? 0 : static_cast<int>(m_pageHeights.size());
}

int PDFPreviewView::pageNumber() const {
    // The column answers -1 without pages, which becomes 0; its page 4 is shown as 5.
    return pageCount() == 0 ? 0 : m_view->pageAtTop() + 1;
}

void PDFPreviewView::goToPage(int pageNumber) {
    if (pageNumber < 1 || pageNumber > pageCount()) {
        return;
    }
    m_view->scrollToPage(pageNumber - 1);
}

void PDFPreviewView::refresh() {
    m_pages->setText(QLocale().toString(pageNumber()) + QLatin1Char('/') +
                     QLocale().toString(pageCount()));
    m_toolbar->setControlsEnabled(pageCount() > 0);
}

// The resize is observed and passed on, so the column still handles it. Even when not fitting, the
// limits depend on the width and have to be published anew.
bool PDFPreviewView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        m_controller->relayout();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::views
