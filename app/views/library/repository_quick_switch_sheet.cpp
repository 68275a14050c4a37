/*
 * Builds a fixed-size sheet around a RepositoryLibraryView and lets the user leave it by button or
 * Escape. The constructor lays out a title bar, a divider and the library view, which gets the
 * store and the window check. Both ways out run close(), which only changes a flag in the store,
 * so the sheet never hides or deletes itself.
 */
#include "views/library/repository_quick_switch_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "store/repository_store.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "views/kit/plain_label.h"
#include "views/kit/text_styles.h"
#include "views/library/repository_library_view.h"

namespace corvane::views {

using text::LocalizedText;

RepositoryQuickSwitchSheet::RepositoryQuickSwitchSheet(
    store::RepositoryStore& store, RepositoryLibraryView::ShownInWindowCheck isShownInWindow,
    QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    setObjectName(QStringLiteral("repositoryQuickSwitch"));
    setFixedSize(680, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    QLabel* title = plainLabel(text::withoutEllipsis(LocalizedText::libraryQuickSwitch()), this);
    title->setFont(textFont(TextStyle::headline, title->font()));
    // One line: next to the bar's stretch a wrapping title would break at its narrowest.
    title->setWordWrap(false);
    bar->addWidget(title);
    bar->addStretch(1);
    m_close = new QPushButton(LocalizedText::actionClose(), this);
    // An auto-default button in a dialog can be pressed by Return, which here belongs to the
    // search field.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &RepositoryQuickSwitchSheet::close);
    bar->addWidget(m_close);
    layout->addLayout(bar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);
    m_library = new RepositoryLibraryView(store, std::move(isShownInWindow), this);
    layout->addWidget(m_library, 1);
    // The search field takes the first focus, so typing filters the list at once.
    initialFocus = m_library->searchField();
    onEscape = [this] { close(); };
}

// This hides QWidget::close(), which is not virtual: a call through a QWidget pointer would not
// run this one and would not clear the store's flag.
void RepositoryQuickSwitchSheet::close() {
    m_store.assignIsRepositoryQuickSwitchPresented(false);
}

}  // namespace corvane::views
