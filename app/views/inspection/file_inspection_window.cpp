#include "views/inspection/file_inspection_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/inspection/file_inspection_store.h"
#include "views/inspection/file_inspection_view.h"
#include "views/kit/window_placement.h"

namespace corvane::views {

using text::LocalizedText;

QSize fileInspectionWindowSize(const std::optional<QRect>& availableArea) {
    if (!availableArea) {
        return {1200, 780};
    }
    return {std::min(availableArea->width(), 1200), std::min(availableArea->height() - 40, 780)};
}

FileInspectionWindowController::~FileInspectionWindowController() {
    m_preparesWindows = false;
    closeWindow();
    delete m_spare;
}

FileInspectionView* FileInspectionWindowController::view() const {
    return m_view;
}

void FileInspectionWindowController::setOwnerWindow(QWidget* owner) {
    if (m_owner == owner) {
        return;
    }
    if (m_owner) {
        m_owner->removeEventFilter(this);
    }
    m_owner = owner;
    if (m_owner) {
        m_owner->installEventFilter(this);
    }
}

void FileInspectionWindowController::prepareWindow() {
    if (m_spare) {
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spareView = new FileInspectionView(window);
    layout->addWidget(m_spareView);
    window->setMinimumSize(880, 560);
    // Polished now, so that its first show does not polish each of its widgets.
    window->ensurePolished();
    m_spare = window;
}

void FileInspectionWindowController::show(std::shared_ptr<FileInspectionStore> store,
                                          std::function<void()> onClose, bool wrapsLines) {
    if (m_window && m_store == store) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    // The old window's closing cancels its model and tells its owner.
    closeWindow();
    m_store = std::move(store);
    m_onClose = std::move(onClose);
    // A history's git reads while the window is built; the view's first show then finds the load
    // running. A blame's load waits for the show: its worker splits and hands on the whole file,
    // and beside the window's build that work stalls the main thread. Its session opens
    // meanwhile, and with it git starts blaming.
    if (m_store->mode() == FileInspectionStore::Mode::history) {
        m_store->reload(false);
    } else {
        m_store->openBlameSessionAhead();
    }

    // A window made while the tab waited, or else one made now.
    prepareWindow();
    QWidget* window = std::exchange(m_spare, nullptr);
    window->setObjectName(QStringLiteral("Corvane.fileInspection"));
    // Linux windows have no subtitle: it follows the title.
    // The title names the mode the window shows, and follows it.
    const auto retitle = [window, inspection = m_store.get()] {
        window->setWindowTitle(text::visibleName(inspection->target().displayPath) +
                               QStringLiteral(" — ") +
                               (inspection->mode() == FileInspectionStore::Mode::blame
                                    ? LocalizedText::fileInspectionBlame()
                                    : LocalizedText::fileInspectionHistory()));
    };
    retitle();
    connect(m_store.get(), &FileInspectionStore::changed, window,
            [retitle](FileInspectionStore::Property property) {
                if (property == FileInspectionStore::Property::mode) {
                    retitle();
                }
            });
    QPointer<FileInspectionWindowController> self(this);
    m_view = std::exchange(m_spareView, nullptr);
    m_view->bind(
        m_store,
        [self] {
            if (self) {
                self->closeWindow();
            }
        },
        wrapsLines);
    const QScreen* screen =
        m_owner && m_owner->screen() ? m_owner->screen() : QGuiApplication::primaryScreen();
    window->resize(fileInspectionWindowSize(screen ? std::optional(screen->availableGeometry())
                                                   : std::nullopt));
    window->installEventFilter(this);
    m_window = window;
    window->show();
    views::placeOver(*window, m_owner);
    window->raise();
    window->activateWindow();
}

void FileInspectionWindowController::closeWindow() {
    if (m_window) {
        m_window->close();
    }
}

void FileInspectionWindowController::windowWillClose() {
    if (m_store) {
        m_store->cancel();
    }
    m_store.reset();
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_view = nullptr;
    if (std::function<void()> onClose = std::exchange(m_onClose, {})) {
        onClose();
    }
    // The next inspection of a tab that stays shows in a window made now, at its close, rather
    // than one it waits for.
    if (m_preparesWindows && m_owner && m_owner->isVisible()) {
        prepareWindow();
    }
}

bool FileInspectionWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        windowWillClose();
    } else if (watched == m_owner && event->type() == QEvent::Hide && m_owner->isHidden()) {
        // The repository window closed (a refused close leaves it shown).
        closeWindow();
    }
    return QObject::eventFilter(watched, event);
}

FileInspectionWindowPresenter::FileInspectionWindowPresenter(store::RepositoryStore& store,
                                                             QWidget& presentingView)
    : QObject(&presentingView),
      m_store(&store),
      m_presentingView(presentingView),
      m_controller(new FileInspectionWindowController(this)) {
    connect(&store, &store::RepositoryStore::changed, this, [this](store::StoreProperty property) {
        if (property == store::StoreProperty::fileInspectionRequest) {
            present();
        }
    });
    present();
}

FileInspectionWindowPresenter::~FileInspectionWindowPresenter() {
    // Leaving the view closes its inspection window, which clears the store's model.
    m_controller->closeWindow();
}

void FileInspectionWindowPresenter::present() {
    const std::shared_ptr<FileInspectionStore> wanted =
        m_store ? shownFileInspection(*m_store) : nullptr;
    const std::optional<QUuid> id = wanted ? std::optional(wanted->id()) : std::nullopt;
    if (id == m_presentedID && (!wanted || m_controller->window())) {
        return;
    }
    m_presentedID = id;
    if (!wanted) {
        m_controller->closeWindow();
        return;
    }
    m_controller->setOwnerWindow(m_presentingView.window());
    QPointer<store::RepositoryStore> store = m_store;
    const QUuid shownID = wanted->id();
    m_controller->show(
        wanted,
        [this, store, shownID] {
            // The store may hold another inspection by now, which keeps its own window.
            const std::shared_ptr<FileInspectionStore> shown =
                store ? shownFileInspection(*store) : nullptr;
            if (shown && shown->id() == shownID) {
                m_presentedID.reset();
                store->assignFileInspectionRequest(std::nullopt);
            }
        },
        m_store->diffWrapsLines());
}

}  // namespace corvane::views
