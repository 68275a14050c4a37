#pragma once

#include <QCoreApplication>
#include <QString>

namespace corvane::bench {

// Names the application as the program names itself. Without an organization, Qt reports every
// settings file as unreadable, and the window's settings and snapshots would never be written:
// the bench would leave out work the program does.
inline void nameAsTheProgram() {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
}

}  // namespace corvane::bench
