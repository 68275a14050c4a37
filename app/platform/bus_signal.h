#pragma once

#include <QDBusConnection>
#include <QString>

class QObject;

namespace corvane::platform {

// A signal on a bus: the service that sends it, its object, its interface and its name.
struct BusSignal {
    QString service;
    QString path;
    QString interface;
    QString name;
};

// Delivers the signal to the receiver's slot, named with SLOT() as the bus matches the slot's
// parameters to the signal's. Qt refuses such a connection without a word when it cannot find a
// parameter's type by name: a type only declared ahead where the slot is declared, or one not
// yet registered; the program would then never hear the signal, in any run. The types are
// registered here first, and any refusal left is a fault of the program, not of the desktop, so
// it ends the program with its reason at once. Without a bus there is nothing to hear.
void connectBusSignal(QDBusConnection bus, const BusSignal& signal, QObject* receiver,
                      const char* slot);

}  // namespace corvane::platform
