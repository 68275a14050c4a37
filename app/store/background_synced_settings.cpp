#include "store/background_synced_settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThreadPool>

#include <cstdint>
#include <utility>

namespace corvane::store {
namespace {

// One thread, so that the writes keep their order.
QThreadPool& writerPool() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        // Nothing is lost at quit: the application waits for the last writes.
        qAddPostRoutine([] { writerPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

// Main thread only: the objects whose changes wait for a sync, and the number of syncs asked.
struct Waiting {
    QList<QPointer<BackgroundSyncedSettings>> objects;
    std::uint64_t requested = 0;
};

Waiting& waiting() {
    static Waiting state;
    return state;
}

}  // namespace

void BackgroundSyncedSettings::flush() {
    writerPool().waitForDone();
}

bool BackgroundSyncedSettings::event(QEvent* event) {
    if (event->type() != QEvent::UpdateRequest) {
        return QSettings::event(event);
    }
    // QSettings asks once per object until that object syncs; the sync is asked of the writer
    // thread instead, and the object is told it is done once the last sync asked has run.
    if (!m_syncing) {
        m_syncing = true;
        waiting().objects.append(this);
    }
    const std::uint64_t generation = ++waiting().requested;
    const QString file = fileName();
    const Format kind = format();
    writerPool().start([file, kind, generation] {
        QSettings(file, kind).sync();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [generation] {
                if (generation != waiting().requested) {
                    return;  // a later sync is on its way
                }
                const QList<QPointer<BackgroundSyncedSettings>> done =
                    std::exchange(waiting().objects, {});
                for (const QPointer<BackgroundSyncedSettings>& settings : done) {
                    if (settings) {
                        settings->m_syncing = false;
                        // Clears the object's pending mark: with everything written this only
                        // looks at the file.
                        settings->sync();
                    }
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace corvane::store
