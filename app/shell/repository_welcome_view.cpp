/*
 * Shows one page of a stack for each input a tab hands in. The constructor makes the opening,
 * failure and checking pages, while setInput adds the invitation the first time an input is not
 * about opening a repository. setInput turns the input into a presentation, writes the texts that
 * vary into labels kept as members, and then switches the page. The incompatible and unavailable
 * presentations share the failure page, so each sets what the other may have changed. Clicks go
 * out through the callbacks in Actions.
 */
#include "shell/repository_welcome_view.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/plain_label.h"

namespace corvane::shell {

using client::GitRuntimeState;
using text::LocalizedText;

namespace {

QLabel* alignedLabel(QWidget* parent, Qt::Alignment alignment = Qt::AlignCenter) {
    QLabel* label = views::plainLabel(QString(), parent);
    label->setAlignment(alignment);
    return label;
}

// The size is relative to the label's own font, so a 10 pt font gives a 13 pt headline.
QLabel* headline(const QString& text, QWidget* parent) {
    QLabel* label = alignedLabel(parent);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// An empty range of 0 to 0 makes Qt draw a bar that moves without a percentage.
QProgressBar* busyIndicator(QWidget* parent, int width) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    return bar;
}

// The platform's centred empty state: a column in the middle of the pane, as wide as a
// readable line at most, so that wrapped texts take the height their lines need.
QVBoxLayout* centredColumn(QWidget* page) {
    // The equal stretches above and below the row keep it in the vertical middle. Within the row
    // the holder grows first, up to its maximum; a page 1000 wide leaves 952 inside the margins,
    // of which the holder takes 480 and the side stretches share the rest.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(480);
    auto* row = new QHBoxLayout();
    row->addStretch(0);
    row->addWidget(holder, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
    // Callers fill this inner layout. Adding a widget to it moves the widget under the holder,
    // even when it was created with the page as its parent.
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return column;
}

}  // namespace

RepositoryWelcomeView::RepositoryWelcomeView(Actions actions, std::function<QWidget*()> makeLibrary,
                                             text::DistributionChannel channel, QWidget* parent)
    : QWidget(parent),
      m_actions(std::move(actions)),
      m_makeLibrary(std::move(makeLibrary)),
      m_channel(channel),
      m_pages(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pane decides the width; the failure buttons rearrange to fit a narrow one.
    m_pages->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_pages);
    // The order of these three calls fixes the indices that setInput uses: 0 for opening, 1 for
    // failure, 2 for checking. A page inserted between them would make setInput show the wrong
    // one.
    m_pages->addWidget(makeOpening());
    m_pages->addWidget(makeFailure());
    m_pages->addWidget(makeChecking());
    // Checking, as the default input says, until the first input: unlike setInput({}), this
    // does not make the invitation for a tab that goes on to open a repository.
    m_pages->setCurrentIndex(2);
    // Reads the two failure buttons, so it can run only after makeFailure has created them.
    arrangeFailureActions();
}

// An opening repository wins over every state of git: with git unavailable and isOpeningRepository
// set, the result is still opening. Only the ready state leaves the switch and reaches start.
RepositoryWelcomeView::Presentation RepositoryWelcomeView::presentationFor(const Input& input) {
    if (input.isOpeningRepository) {
        return Presentation::opening;
    }
    switch (input.gitRuntimeState.state()) {
        case GitRuntimeState::Case::incompatible:
            return Presentation::incompatible;
        case GitRuntimeState::Case::unavailable:
            return Presentation::unavailable;
        case GitRuntimeState::Case::checking:
            return Presentation::checking;
        case GitRuntimeState::Case::ready:
            break;
    }
    return Presentation::start;
}

// The page has a maximum size, and the outer holder fills the stack in its place; its layout
// centres the page once the pane is larger than 760 by 560. The two labels stay empty until
// setInput has a path for them.
QWidget* RepositoryWelcomeView::makeOpening() {
    auto* page = new QWidget(m_pages);
    page->setMaximumSize(760, 560);
    QVBoxLayout* column = centredColumn(page);
    column->addWidget(headline(LocalizedText::statusOpeningRepository(), page));
    column->addWidget(busyIndicator(page, 120), 0, Qt::AlignHCenter);
    m_openingName = alignedLabel(page);
    QFont name = m_openingName->font();
    name.setWeight(QFont::Medium);
    m_openingName->setFont(name);
    m_openingPath = alignedLabel(page);
    m_openingPath->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_openingName);
    column->addWidget(m_openingPath);
    auto* holder = new QWidget(m_pages);
    auto* centre = new QHBoxLayout(holder);
    centre->addWidget(page);
    return holder;
}

// Makes the page with empty texts, since the same labels serve both failures. setInput fills them
// and decides whether the detail and the guide button show.
QWidget* RepositoryWelcomeView::makeFailure() {
    auto* page = new QWidget(m_pages);
    QVBoxLayout* column = centredColumn(page);
    m_failureTitle = headline(QString(), page);
    column->addWidget(m_failureTitle);
    m_failureDescription = alignedLabel(page);
    column->addWidget(m_failureDescription);
    m_failureDetail = alignedLabel(page);
    m_failureDetail->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_failureDetail);
    // Its direction changes later in arrangeFailureActions. It has no parent until addLayout below
    // hands it to the column.
    m_failureActions = new QBoxLayout(QBoxLayout::LeftToRight);
    m_failureActions->setSpacing(8);
    m_failureActions->setAlignment(Qt::AlignHCenter);
    m_retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), page);
    // Qt lets Return press a default button only inside a dialog; in this view keyPressEvent does
    // that work.
    m_retry->setDefault(true);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an action left unset makes the click do
        // nothing.
        if (m_actions.retryGitRuntimeCheck) {
            m_actions.retryGitRuntimeCheck();
        }
    });
    m_guide = new QPushButton(
        LocalizedText::forAction(LocalizedText::gitRuntimeInstallationGuide()), page);
    connect(m_guide, &QPushButton::clicked, this, [this] {
        if (m_actions.openInstallationGuide) {
            m_actions.openInstallationGuide();
        }
    });
    m_failureActions->addWidget(m_retry);
    m_failureActions->addWidget(m_guide);
    column->addLayout(m_failureActions);
    return page;
}

// Nothing on this page depends on the input, so no member points into it and setInput only
// switches to it.
QWidget* RepositoryWelcomeView::makeChecking() {
    auto* page = new QWidget(m_pages);
    QVBoxLayout* column = centredColumn(page);
    column->addWidget(headline(LocalizedText::gitRuntimeChecking(), page));
    column->addWidget(busyIndicator(page, 60), 0, Qt::AlignHCenter);
    return page;
}

// Called once at most, because setInput tests m_start first. A null library is allowed and leaves
// the space under the heading empty.
QWidget* RepositoryWelcomeView::makeStart(QWidget* library) {
    auto* holder = new QWidget(m_pages);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* page = new QWidget(holder);
    page->setMaximumSize(760, 560);
    centre->addWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(16);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    QLabel* title = headline(LocalizedText::repositoryOpenEmptyTitle(), page);
    // Replaces the centring that headline gives each label, as this title stands to the left of
    // the buttons.
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QLabel* description = alignedLabel(page, Qt::AlignLeft | Qt::AlignVCenter);
    description->setText(LocalizedText::repositoryOpenEmptyDescription());
    description->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(title);
    titles->addWidget(description);
    header->addLayout(titles, 1);
    header->addSpacing(20);
    // One row per button, in the order shown. The action is a pointer to a member of Actions, so a
    // row names the callback to use without copying it.
    const struct {
        QString text;
        const char* symbol;
        std::function<void()> Actions::*action;
        const char* name;
    } buttons[] = {
        {LocalizedText::actionOpenRepository(), "folder", &Actions::openRepository, "welcome.open"},
        {LocalizedText::repositoryClone(), "square.and.arrow.down", &Actions::cloneRepository,
         "welcome.clone"},
        {LocalizedText::repositoryInitialize(), "plus.rectangle.on.folder",
         &Actions::initializeRepository, "welcome.initialize"},
    };
    for (const auto& button : buttons) {
        auto* widget = new QPushButton(platform::symbolIcon(QString::fromLatin1(button.symbol)),
                                       LocalizedText::forAction(button.text), page);
        widget->setObjectName(QString::fromLatin1(button.name));
        // The member pointer is captured by value because the table is local to this function and
        // gone by the time of a click. The callback itself is read from m_actions at the click.
        connect(widget, &QPushButton::clicked, this, [this, action = button.action] {
            if (m_actions.*action) {
                (m_actions.*action)();
            }
        });
        header->addWidget(widget);
        // Ctrl+O is the File menu's: a second owner in the window would make Qt fire neither.
        if (!m_open) {
            // Set in the first pass only, so openButton() returns the table's first row; moving
            // that row would change which button it returns.
            m_open = widget;
        }
    }
    column->addLayout(header);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    QLabel* all = alignedLabel(page, Qt::AlignLeft | Qt::AlignVCenter);
    all->setText(LocalizedText::libraryAll());
    QFont bold = all->font();
    bold.setBold(true);
    all->setFont(bold);
    all->setContentsMargins(20, 14, 20, 14);
    column->addWidget(all);
    if (library) {
        // The page becomes the parent and so deletes the list with itself. The stretch of 1 then
        // gives the list the height left under the heading.
        library->setParent(page);
        column->addWidget(library, 1);
    } else {
        column->addStretch(1);
    }
    return holder;
}

// Can be called again with any input. A first input with an opening repository makes no
// invitation; a later one without it, say after the opening ended, makes it then, and further
// calls reuse it.
void RepositoryWelcomeView::setInput(const Input& input) {
    m_presentation = presentationFor(input);
    // Any presentation but the opening one may turn into the invitation at the next change of
    // git's state: it is made with the first of them, as the welcome of a window without a
    // repository starts.
    if (m_presentation != Presentation::opening && !m_start) {
        // The factory runs here and not again, since m_start is set from now on. Without a factory
        // the invitation has no list.
        m_start = makeStart(m_makeLibrary ? m_makeLibrary() : nullptr);
        m_pages->addWidget(m_start);
    }
    switch (m_presentation) {
        case Presentation::opening: {
            // Without a path both labels are hidden, which leaves the headline and the busy bar
            // and no text of an earlier repository.
            const bool known = input.openingRepositoryPath.has_value();
            m_openingName->setVisible(known);
            m_openingPath->setVisible(known);
            if (known) {
                // Cleaning drops a trailing slash, without which fileName() would be empty:
                // "/work/app/" becomes "/work/app" and the name shown is "app".
                const QString path = QDir::cleanPath(*input.openingRepositoryPath);
                m_openingName->setText(text::visibleName(QFileInfo(path).fileName()));
                // Long paths are cut in the middle to about two lines.
                const QFontMetrics metrics(m_openingPath->font());
                // The width allowed is 1120 pixels, measured in the label's own font. The cut is
                // made on the result of visibleName, so it is the displayed text that is measured.
                m_openingPath->setText(
                    metrics.elidedText(text::visibleName(path), Qt::ElideMiddle, 2 * 560));
            }
            m_pages->setCurrentIndex(0);
            break;
        }
        case Presentation::incompatible: {
            // The version details may be absent; the description then gets two empty strings.
            const auto& info = input.gitRuntimeState.info();
            m_failureTitle->setText(LocalizedText::gitRuntimeIncompatible());
            m_failureDescription->setText(LocalizedText::gitRuntimeIncompatibleDescription(
                info ? QString::fromStdString(info->version) : QString(),
                info ? QString::fromStdString(info->minimumVersion) : QString()));
            // The failure page may still show the detail and the guide from an unavailable git, so
            // both are hidden here and shown again in that case.
            m_failureDetail->hide();
            m_guide->hide();
            m_pages->setCurrentIndex(1);
            break;
        }
        case Presentation::unavailable:
            m_failureTitle->setText(LocalizedText::gitRuntimeUnavailable());
            m_failureDescription->setText(
                LocalizedText::gitRuntimeUnavailableDescription(m_channel));
            m_failureDetail->setText(LocalizedText::gitRuntimeUnavailableDetail(
                input.gitExecutable, input.gitRuntimeState.message()));
            m_failureDetail->show();
            m_guide->show();
            m_pages->setCurrentIndex(1);
            break;
        case Presentation::checking:
            m_pages->setCurrentIndex(2);
            break;
        case Presentation::start:
            // Chosen by pointer, as this page has no fixed index from the constructor. m_start is
            // set here because every presentation but opening makes it above.
            m_pages->setCurrentWidget(m_start);
            break;
    }
    // Showing or hiding the guide changes the width the buttons need, so this follows the switch.
    arrangeFailureActions();
}

void RepositoryWelcomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFailureActions();
}

// While a failure shows, Return and the keypad's Enter press the retry button and go no further.
// Any other key, and any key on the other pages, gets QWidget's handling.
void RepositoryWelcomeView::keyPressEvent(QKeyEvent* event) {
    const bool failure =
        m_presentation == Presentation::incompatible || m_presentation == Presentation::unavailable;
    if (failure && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        m_retry->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Side by side when both buttons fit the pane, else one above the other.
void RepositoryWelcomeView::arrangeFailureActions() {
    // The 48 equals the left and right margins of 24 that centredColumn sets. With hints of 100
    // and 160 and a spacing of 8, both buttons need 316: a pane 316 wide puts them side by side,
    // one of 315 stacks them.
    int needed = m_retry->sizeHint().width() + 48;
    // isHidden() tells whether the guide itself was hidden. isVisible() would also be false while
    // another page is showing, and the guide's width would be left out.
    if (!m_guide->isHidden()) {
        needed += m_guide->sizeHint().width() + m_failureActions->spacing();
    }
    m_failureActions->setDirection(width() >= needed ? QBoxLayout::LeftToRight
                                                     : QBoxLayout::TopToBottom);
}

}  // namespace corvane::shell
