#include "platform/bus_signal.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QtGlobal>

namespace corvane::platform {

void connectBusSignal(QDBusConnection bus, const BusSignal& signal, QObject* receiver,
                      const char* slot) {
    if (!bus.isConnected()) {
        return;
    }
    // SLOT() puts the kind of method in front of the signature.
    const QByteArray signature = QMetaObject::normalizedSignature(slot + 1);
    const QMetaObject& type = *receiver->metaObject();
    const int index = type.indexOfSlot(signature.constData());
    if (index < 0) {
        qFatal("The bus signal %s.%s is to reach the slot %s, which %s does not have.",
               qPrintable(signal.interface), qPrintable(signal.name), signature.constData(),
               type.className());
    }
    const QMetaMethod method = type.method(index);
    for (int parameter = 0; parameter < method.parameterCount(); ++parameter) {
        const QMetaType parameterType = method.parameterMetaType(parameter);
        if (!parameterType.isValid()) {
            qFatal(
                "The slot %s of %s cannot take the bus signal %s.%s: the type of its "
                "parameter %d is only declared ahead where the slot is declared.",
                signature.constData(), type.className(), qPrintable(signal.interface),
                qPrintable(signal.name), parameter + 1);
        }
        // The bus looks the slot's parameter types up by name, and a name is known only once
        // its type is registered, which Qt does on the type's first use.
        parameterType.id();
    }
    if (!bus.connect(signal.service, signal.path, signal.interface, signal.name, receiver, slot)) {
        qFatal(
            "The bus refused to deliver the signal %s.%s to the slot %s of %s: one of the "
            "slot's parameter types cannot be sent on a bus, or a name of the signal is not "
            "valid there.",
            qPrintable(signal.interface), qPrintable(signal.name), signature.constData(),
            type.className());
    }
}

}  // namespace corvane::platform
