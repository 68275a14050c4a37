#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QStackedWidget>
#include <QWidget>

#include <memory>

#include "previews/file_preview_store.h"
#include "store/store_types.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane::views {

// A decoded picture drawn as large as fits, its proportions kept.
class PreviewImageCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewImageCanvas(QWidget* parent = nullptr);
    void setImage(QImage image);
    const QImage& image() const { return m_image; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_image;
};

// One side of a before and after preview: the store's progress, a file waiting to be loaded on
// request, a failure to retry, a side without the file, or the loaded file as its provider shows
// it (a picture for images, the text for text, its name and size for other kinds).
class PreviewSidePane : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewSidePane(QWidget* parent = nullptr);

    void setStore(std::shared_ptr<previews::FilePreviewStore> store);
    const std::shared_ptr<previews::FilePreviewStore>& store() const { return m_store; }
    // The page shown, for tests.
    QWidget* shownPage() const;
    QWidget* readyPage() const { return m_ready; }
    QWidget* loadingPage() const { return m_loading; }
    QWidget* missingPage() const { return m_missing; }
    QWidget* failedPage() const { return m_failed; }
    QWidget* deferredPage() const { return m_deferred; }
    PreviewImageCanvas* imageCanvas() const { return m_image; }
    QPushButton* loadButton() const { return m_load; }
    // Whether the loaded file is shown: for a picture, once it is decoded.
    bool isShowingFile() const;

  private:
    void reload();
    void showFile();

    std::shared_ptr<previews::FilePreviewStore> m_store;
    QMetaObject::Connection m_connection;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_deferred = nullptr;
    QLabel* m_deferredText = nullptr;
    QPushButton* m_load = nullptr;
    QWidget* m_missing = nullptr;
    QWidget* m_failed = nullptr;
    QLabel* m_failedText = nullptr;
    QStackedWidget* m_ready = nullptr;
    PreviewImageCanvas* m_image = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_other = nullptr;
    // The file whose view is shown, so that a redraw does not read it again.
    std::shared_ptr<previews::PreviewFileLease> m_shownFile;
    bool m_fileShown = false;
    QFutureWatcher<QImage>* m_decoding = nullptr;
    std::shared_ptr<previews::PreviewFileLease> m_decodingFile;
};

// The before and after previews of one file, side by side, each under its title.
class PreviewPairView : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewPairView(QWidget* parent = nullptr);
    void setPair(const std::optional<store::FilePreviewPair>& pair);
    PreviewSidePane* side(bool before) const { return before ? m_before : m_after; }

  private:
    PreviewSidePane* m_before = nullptr;
    PreviewSidePane* m_after = nullptr;
};

}  // namespace corvane::views
