#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane::client {
class PreviewFileLease;
}

namespace corvane::store {
class DiffCodeProjection;
}

class QPushButton;
class QStackedWidget;

namespace corvane::views {

class DiffCodeView;
class PreviewPlaceholder;

// A text as the code view's rows: one per line, numbered from 1, each with its own ending; a
// last line without one is a row too, and an empty text has none. A long text takes a while:
// make them on a worker.
std::shared_ptr<const store::DiffCodeProjection> textPreviewRows(const QString& text);

// A loaded file shown as text: at most `limit` bytes of it, read and decoded on a worker. The
// limit starts at 2 MiB and Load More doubles it up to 10 MiB; a larger read replaces the text
// only once it is done, and a character cut at the limit is dropped. The text is shown by the
// program's code view, which lays out only what is on screen: a file of one 10 MiB line must
// not hold up the window the way a text edit's layout of the whole line would.
class PreviewTextFile final : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::int64_t firstLimit = 2'097'152;
    static constexpr std::int64_t largestLimit = 10'485'760;

    explicit PreviewTextFile(std::shared_ptr<client::PreviewFileLease> file,
                             QWidget* parent = nullptr);

    std::int64_t limit() const { return m_limit; }
    bool isTruncated() const { return m_truncated; }
    const std::optional<QString>& text() const { return m_text; }
    const std::optional<QString>& error() const { return m_error; }
    // The read for the current limit has ended (with text or a failure).
    bool isSettled() const { return m_settledGeneration == m_generation; }
    void loadMore();

    // The text, one row per line with its line number; each row keeps its line's ending.
    DiffCodeView* textView() const { return m_textView; }
    QWidget* truncationBar() const { return m_truncationBar; }
    QPushButton* loadMoreButton() const { return m_loadMore; }

  signals:
    void settled();

  public:
    // What one read of the file gave.
    struct Read;

  private:
    void load();
    void show(const Read& read);
    void refresh();

    const std::shared_ptr<client::PreviewFileLease> m_file;
    std::int64_t m_limit = firstLimit;
    bool m_truncated = false;
    std::optional<QString> m_text;
    std::optional<QString> m_error;
    std::uint64_t m_generation = 0;
    std::uint64_t m_settledGeneration = 0;
    QStackedWidget* m_content = nullptr;
    QWidget* m_progress = nullptr;
    DiffCodeView* m_textView = nullptr;
    PreviewPlaceholder* m_failure = nullptr;
    QWidget* m_truncationBar = nullptr;
    QPushButton* m_loadMore = nullptr;
};

}  // namespace corvane::views
