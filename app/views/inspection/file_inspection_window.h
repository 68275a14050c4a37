#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "store/repository_store.h"

class QRect;

namespace corvane::views {

class FileInspectionStore;
class FileInspectionView;

// The size of a new inspection window on a screen with that available area: as large as the
// screen allows, at most 1200 by 780, leaving 40 pixels of the area's height free.
QSize fileInspectionWindowSize(const std::optional<QRect>& availableArea);

// The window of one file inspection: made ahead, or for a model when none waits, given its model,
// placed centred over its owner window, and when it closes the model is cancelled and the close
// handler runs once. Showing another model replaces the window; showing the same one brings it to
// the front.
class FileInspectionWindowController : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    ~FileInspectionWindowController() override;

    // The repository window the inspection belongs to; hiding it closes the inspection.
    void setOwnerWindow(QWidget* owner);
    // `wrapsLines`: whether the window's patches start wrapped (the user's default).
    void show(std::shared_ptr<FileInspectionStore> store, std::function<void()> onClose,
              bool wrapsLines = false);
    void closeWindow();
    // Makes the window that the next `show` uses, hidden and with no model, unless one is
    // waiting: the widgets of a window are most of what an inspection costs before git's first
    // answer.
    void prepareWindow();
    QWidget* window() const { return m_window; }
    FileInspectionView* view() const;
    const std::shared_ptr<FileInspectionStore>& store() const { return m_store; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void windowWillClose();

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_window;
    QPointer<FileInspectionView> m_view;
    std::shared_ptr<FileInspectionStore> m_store;
    std::function<void()> m_onClose;
    QPointer<QWidget> m_spare;
    FileInspectionView* m_spareView = nullptr;
    bool m_preparesWindows = true;
};

// Keeps a tab's file inspection window in step with its store: a model in the store opens its
// window over the presenting view's window, none closes it, and closing the window clears the
// store's model when it is still the one shown. The window closes when the view goes away.
class FileInspectionWindowPresenter : public QObject {
    Q_OBJECT

  public:
    FileInspectionWindowPresenter(store::RepositoryStore& store, QWidget& presentingView);
    ~FileInspectionWindowPresenter() override;

    FileInspectionWindowController& controller() const { return *m_controller; }

  private:
    void present();

    QPointer<store::RepositoryStore> m_store;
    QWidget& m_presentingView;
    FileInspectionWindowController* m_controller;
    std::optional<QUuid> m_presentedID;
};

}  // namespace corvane::views
