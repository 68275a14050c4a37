#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "views/previews/pdf_page_column.h"
#include "views/previews/preview_zoom.h"

class QLabel;
template <typename T>
class QFutureWatcher;
class QStackedWidget;

namespace corvane::client {
class PreviewFileLease;
}

namespace corvane::views {

class PDFPreviewView;
class PreviewInteractionToolbar;
class PreviewPlaceholder;

// The zoom and page model of a PDF preview: fit to the width until the user zooms, limits that
// widen to include the fit scale (at most 0.1 below, at least 8.0 above), the page shown.
class PDFPreviewController final : public PreviewZoomController {
    Q_OBJECT

  public:
    explicit PDFPreviewController(PDFPreviewView& view);
    void zoomBy(double factor) override;
    void fitToWindow() override;
    void actualSize() override;
    bool isFitting() const { return m_fitting; }
    double minimumScale() const;
    double maximumScale() const;
    // The scale at which the widest page fills the visible width.
    std::optional<double> fitScale() const;
    // Applies the fit scale while fitting and publishes the state.
    void relayout();

  private:
    void setScale(double scale);
    QPointer<PDFPreviewView> m_view;
    bool m_fitting = true;
};

// A PDF read from a preview copy, as one continuous column of pages under the zoom toolbar with
// a page indicator. The document is opened and its page sizes read by its helper, waited for on
// a worker (a long document takes a while for both), and its pages are drawn by the helper over
// a white page, a bounded number of them kept. A document that cannot be read, has no pages, is
// locked by a password or has a page the helper cannot draw within its bounds shows why, with
// the toolbar disabled; no password is asked for.
class PDFPreviewView final : public QWidget {
    Q_OBJECT

  public:
    explicit PDFPreviewView(std::shared_ptr<client::PreviewFileLease> file,
                            QWidget* parent = nullptr);
    ~PDFPreviewView() override;

    PdfPageColumn* documentView() const { return m_view; }
    // The document has been read: shown, or refused with `error`.
    bool isLoaded() const { return m_loaded; }
    previews::PdfDocument* document() const { return m_document.get(); }
    PDFPreviewController* controller() const { return m_controller; }
    PreviewInteractionToolbar* toolbar() const { return m_toolbar; }
    QLabel* pageLabel() const { return m_pages; }
    PreviewPlaceholder* errorPlaceholder() const { return m_errorView; }
    // The pages of the document shown: 0 without one.
    int pageCount() const;
    // 1-based; 0 without a document.
    int pageNumber() const;
    const std::optional<QString>& error() const { return m_error; }
    void goToPage(int pageNumber);

    // What the worker read.
    struct Opened;

  signals:
    void loaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class PDFPreviewController;
    void refresh();
    void showOpened(Opened& opened);

    std::shared_ptr<client::PreviewFileLease> m_file;
    QFutureWatcher<std::shared_ptr<Opened>>* m_opening = nullptr;
    bool m_loaded = false;
    // Shared with the drawing of its pages, which the view's end does not wait for.
    std::shared_ptr<previews::PdfDocument> m_document;
    PdfPageColumn* m_view = nullptr;
    PDFPreviewController* m_controller = nullptr;
    PreviewInteractionToolbar* m_toolbar = nullptr;
    QLabel* m_pages = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_progress = nullptr;
    PreviewPlaceholder* m_errorView = nullptr;
    std::optional<QString> m_error;
    double m_widestPage = 0;
    // Of every page, in points, read once.
    std::vector<double> m_pageHeights;
};

}  // namespace corvane::views
