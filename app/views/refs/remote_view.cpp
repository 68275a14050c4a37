/*
 * Shows the selected remote's name and URLs, or a placeholder when there is no remote to show, and
 * turns button clicks into calls on the store. The constructor builds and connects the widgets
 * once; from then on a click calls the store, a change to one of the watched store properties runs
 * reload(), and reload() works out the page's state afresh and turns the stack to the matching
 * page. The click handlers change no widget themselves. The URL labels have a path of their own: a
 * new URL or a new width makes them measure the text again and cut it to fit.
 */
#include "views/refs/remote_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

#include "platform/icons.h"
#include "store/remote_url_mask.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/history/history_placeholder.h"
#include "views/kit/divider.h"
#include "views/kit/page_controls.h"
#include "views/kit/page_header.h"
#include "views/kit/plain_label.h"
#include "views/kit/store_changes.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::SyncOperationKind;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// A remote's URL on at most three lines, shortened in the middle when it needs more, so that its
// start and its end stay readable; hovering shows the whole of it.
class RemoteUrlLabel final : public QLabel {
  public:
    explicit RemoteUrlLabel(QWidget* parent) : QLabel(parent) {
        // A URL is data, so it is shown literally; with automatic format detection, text that
        // looks like markup could be rendered as rich text.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Keeps the whole URL in m_url because text() may hold a shortened form. When the label grows
    // again, shorten() starts from m_url and can bring back what was cut.
    void setUrl(const QString& url) {
        m_url = url;
        setToolTip(plainToolTip(url));
        shorten();
    }

  protected:
    // The widget already has its new size when this event arrives, so contentsRect() in shorten()
    // gives the current width.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        shorten();
    }

  private:
    static constexpr int maximumLines = 3;

    // Measures the text as the label would wrap it. The width is tested as well as the height
    // because a long run without a break point stays on one line: it passes the height test yet
    // sticks out at the side.
    bool fits(const QString& text, int width) const {
        const QFontMetrics metrics = fontMetrics();
        // The rectangle has no practical limit in height, so the measured height is that of all
        // wrapped lines and can be compared with the three allowed.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, width, INT_MAX), Qt::TextWordWrap, text);
        return needed.height() <= maximumLines * metrics.lineSpacing() && needed.width() <= width;
    }
    // Shows the whole URL if it fits, otherwise the longest middle cut that does, found by binary
    // search. Without a width yet, the full text is set and a later resize shortens it.
    void shorten() {
        const int width = contentsRect().width();
        QString shown = m_url;
        if (width > 0 && !fits(m_url, width)) {
            // The most characters kept around the ellipsis that still fit.
            qsizetype low = 0;
            qsizetype high = m_url.size();
            while (low < high) {
                // Rounding up is what ends the loop: with low 6 and high 7, rounding down would
                // try 6 again and again. For 10 characters of which 6 fit, the search tries 5
                // (fits), 8 (too long), 6 (fits) and 7 (too long), and stops with low at 6.
                const qsizetype kept = (low + high + 1) / 2;
                if (fits(middle(kept), width)) {
                    low = kept;
                } else {
                    high = kept - 1;
                }
            }
            shown = middle(low);
        }
        // A new text can make the layout run again and lead back here through resizeEvent().
        // Leaving an unchanged text alone ends that circle.
        if (text() != shown) {
            setText(shown);
        }
    }
    // Splits the kept characters between both ends, the odd one going to the start: for
    // "abcdefghij" and kept 7, head is 4 and the result is "abcd…hij". With kept 0 the ellipsis
    // stands alone.
    QString middle(qsizetype kept) const {
        const qsizetype head = (kept + 1) / 2;
        return m_url.left(head) + QChar(0x2026) + m_url.right(kept - head);
    }

    QString m_url;
};

// Creates both URL labels. The header holds them as plain QLabel pointers, since RemoteUrlLabel is
// local to this namespace, and reload() casts them back; that cast is valid just as long as both
// fields are filled from here.
RemoteUrlLabel* remoteValueLabel(QWidget* parent) {
    return new RemoteUrlLabel(parent);
}

}  // namespace

RemoteView::RemoteView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("remoteView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new PageHeader(QStringLiteral("network"), LocalizedText::remoteTitle(), this);
    m_header->titleLabel()->setAccessibleName(QStringLiteral("workspace.remotes.title"));
    m_refresh =
        pageIconButton(QStringLiteral("arrow.clockwise"), LocalizedText::remoteRefresh(), m_header);
    m_header->addTrailingWidget(m_refresh);
    m_fetch = pageActionButton(QStringLiteral("arrow.down.circle"), LocalizedText::remoteFetch(),
                               m_header);
    m_header->addTrailingWidget(m_fetch);
    m_edit = pageActionButton(QStringLiteral("pencil"), LocalizedText::remoteEdit(), m_header);
    m_header->addTrailingWidget(m_edit);
    m_delete = pageActionButton(QStringLiteral("trash"), LocalizedText::remoteDelete(), m_header);
    m_header->addTrailingWidget(m_delete);
    m_more = new QToolButton(m_header);
    m_more->setIcon(platform::symbolIcon(QStringLiteral("ellipsis.circle")));
    m_more->setToolTip(LocalizedText::remoteMoreActions());
    m_more->setAccessibleName(LocalizedText::remoteMoreActions());
    m_more->setPopupMode(QToolButton::InstantPopup);
    // The tool button does not take ownership of a menu given to setMenu(), so the menu gets the
    // button as its parent and is deleted with it.
    auto* menu = new QMenu(m_more);
    QAction* fetchAll = menu->addAction(LocalizedText::forAction(LocalizedText::remoteFetchAll()));
    QAction* fetchAllPrune =
        menu->addAction(LocalizedText::forAction(LocalizedText::remoteFetchAllPrune()));
    m_more->setMenu(menu);
    m_header->addTrailingWidget(m_more);
    m_add = pageActionButton(QStringLiteral("plus"), LocalizedText::remoteAdd(), m_header);
    m_header->addTrailingWidget(m_add);
    layout->addWidget(m_header);
    layout->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    layout->addWidget(m_content, 1);
    m_loading = new HistoryPlaceholder(LocalizedText::remoteLoading(), m_content);
    m_failed = new HistoryPlaceholder(
        QStringLiteral("exclamationmark.triangle"), LocalizedText::remoteLoadFailed(),
        [this] { m_store.loadRemotes(); }, m_content);
    m_select = new HistoryPlaceholder(QStringLiteral("network"), LocalizedText::remoteSelect(), {},
                                      m_content);
    m_select->setDescription(LocalizedText::remoteSelectDescription());
    m_empty = new HistoryPlaceholder(QStringLiteral("network"), LocalizedText::syncNoRemotes(), {},
                                     m_content);
    m_empty->setDescription(LocalizedText::syncNoRemotesDescription());
    m_emptyAdd = new QPushButton(LocalizedText::forAction(LocalizedText::remoteAdd()), m_empty);
    // The cast depends on HistoryPlaceholder using a QVBoxLayout; another layout type there would
    // make it invalid. The button goes in before the layout's last item: with 5 items it gets
    // index 4.
    auto* emptyLayout = static_cast<QVBoxLayout*>(m_empty->layout());
    emptyLayout->insertWidget(emptyLayout->count() - 1, m_emptyAdd, 0, Qt::AlignCenter);

    auto* scroll = new QScrollArea(m_content);
    // Lets m_detail follow the width of the viewport, which is how the URL labels get the resize
    // events that make them shorten again.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because scroll->setWidget() below takes ownership. Its layout is
    // set up before that call, as QScrollArea requires for the widget to show.
    m_detail = new QWidget;
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(20, 20, 20, 20);
    detail->setSpacing(18);
    m_name = plainLabel(QString(), m_detail);
    m_name->setFont(textFont(TextStyle::title));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->addWidget(m_name);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(12);
    grid->addWidget(secondaryLabel(LocalizedText::syncFetchUrl(), m_detail), 0, 0,
                    Qt::AlignLeading | Qt::AlignTop);
    m_fetchUrl = remoteValueLabel(m_detail);
    grid->addWidget(m_fetchUrl, 0, 1);
    grid->addWidget(secondaryLabel(LocalizedText::syncPushUrl(), m_detail), 1, 0,
                    Qt::AlignLeading | Qt::AlignTop);
    m_pushUrl = remoteValueLabel(m_detail);
    grid->addWidget(m_pushUrl, 1, 1);
    // The spare width goes to the URL column, so the labels have as much room as possible before
    // they must cut anything.
    grid->setColumnStretch(1, 1);
    detail->addLayout(grid);
    detail->addStretch(1);
    scroll->setWidget(m_detail);

    // The stack's order must match the order of the State enumerators, because reload() uses the
    // enumerator's number as the page index: State::detail is 3, the scroll area. Insert or move a
    // page in both places together.
    m_content->addWidget(m_loading);
    m_content->addWidget(m_failed);
    m_content->addWidget(m_select);
    m_content->addWidget(scroll);
    m_content->addWidget(m_empty);

    connect(m_refresh, &QToolButton::clicked, this, [this] { m_store.loadRemotes(); });
    // The selection is read at the moment of the click, not captured here, so the dialog gets the
    // remote that is current then; without one the click does nothing. The name is passed through
    // textOf(), not in the visible form that the labels use.
    connect(m_fetch, &QPushButton::clicked, this, [this] {
        if (const auto remote = m_store.selectedRemote()) {
            m_store.presentSyncDialog(SyncOperationKind::fetch, store::textOf(remote->displayName),
                                      false, false, false);
        }
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (const auto remote = m_store.selectedRemote()) {
            m_store.presentEditRemote(*remote);
        }
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (const auto remote = m_store.selectedRemote()) {
            m_store.presentRemoteDeleteConfirmation(*remote);
        }
    });
    // No remote name is passed here; the first flag asks for all remotes instead, and the second,
    // set in the next handler, adds pruning.
    connect(fetchAll, &QAction::triggered, this, [this] {
        m_store.presentSyncDialog(SyncOperationKind::fetch, std::nullopt, true, false, false);
    });
    connect(fetchAllPrune, &QAction::triggered, this, [this] {
        m_store.presentSyncDialog(SyncOperationKind::fetch, std::nullopt, true, true, false);
    });
    connect(m_add, &QPushButton::clicked, this, [this] { m_store.presentAddRemote(); });
    connect(m_emptyAdd, &QPushButton::clicked, this, [this] { m_store.presentAddRemote(); });
    // These are the properties that reload() depends on. If reload() starts to read another one,
    // it must be added here, or the page will keep showing the old value.
    reloadOnChanges(
        m_store, this,
        {StoreProperty::remotes, StoreProperty::isLoadingRemotes, StoreProperty::remotesError,
         StoreProperty::selectedRemoteName, StoreProperty::isMutating},
        [this] { reload(); });
    reload();
}

// Recomputes everything from the store and relies on no earlier state, so it may run any number of
// times and in any order of changes.
void RemoteView::reload() {
    const std::vector<bindings::RemoteInfo>& remotes = m_store.remotes();
    const std::optional<bindings::RemoteInfo> selected = m_store.selectedRemote();
    const bool mutating = m_store.isMutating();
    m_header->setSubtitle(selected ? store::visibleTextOf(selected->displayName) : QString());
    // These three act on the selected remote, so they disappear without one; a running change only
    // greys them out, which keeps the header from jumping.
    for (QPushButton* button : {m_fetch, m_edit, m_delete}) {
        button->setVisible(selected.has_value());
        button->setEnabled(!mutating);
    }
    m_more->setEnabled(!remotes.empty() && !mutating);
    m_add->setEnabled(!mutating);

    // The order of the tests decides. Loading and failure take over the page only while the list
    // is empty, so refreshing a filled list leaves the current detail or selection page in place.
    if (m_store.isLoadingRemotes() && remotes.empty()) {
        m_state = State::loading;
    } else if (remotes.empty() && m_store.remotesError()) {
        m_state = State::failed;
        m_failed->setDescription(*m_store.remotesError());
    } else if (!remotes.empty() && !selected) {
        m_state = State::selectRemote;
    } else if (selected) {
        m_state = State::detail;
        // The detail labels are filled in this state alone; in the others they keep their last
        // text, hidden behind another page of the stack.
        m_name->setText(store::visibleTextOf(selected->displayName));
        // The real URLs stay in the store for the editor; the page shows them masked.
        static_cast<RemoteUrlLabel*>(m_fetchUrl)
            ->setUrl(text::visibleName(store::maskedRemoteUrl(store::textOf(selected->fetchUrl))));
        // Masking comes first and the result is then made visible, so the label, its tooltip and
        // any text copied from it carry the masked form.
        static_cast<RemoteUrlLabel*>(m_pushUrl)->setUrl(
            text::visibleName(store::maskedRemoteUrl(store::textOf(selected->pushUrl))));
    } else {
        // Reached when there are no remotes, no load is running, no error is set and nothing is
        // selected.
        m_state = State::empty;
    }
    m_content->setCurrentIndex(static_cast<int>(m_state));
}

}  // namespace corvane::views
