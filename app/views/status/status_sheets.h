#pragma once

#include <QObject>
#include <QPointer>

#include "store/repository_store.h"

namespace corvane::views {
class TabSheetHost;
}

namespace corvane::views {

// Shows over a tab the sheets its store asks for from the file status, commit and conflict
// views: the commit output, the identity editor, the conflict editor, the discard-files and
// ignore-rules sheets, the discard question, the question before a whole-file conflict
// resolution and the abort question. A presented error stays on top; the sheet comes back once
// it is dismissed. A hidden tab shows none.
class StatusSheets : public QObject {
    Q_OBJECT

  public:
    enum class Kind {
        none,
        commitOutput,
        identityEditor,
        conflictEditor,
        fileDiscard,
        ignoreRules,
        discardQuestion,
        conflictResolutionQuestion,
        abortQuestion
    };

    StatusSheets(store::RepositoryStore& store, views::TabSheetHost& host);

    Kind shownKind() const { return m_sheet ? m_kind : Kind::none; }
    QWidget* shownSheet() const { return m_sheet; }

  private:
    Kind wantedKind() const;
    QWidget* makeSheet(Kind kind);
    void reload();

    store::RepositoryStore& m_store;
    views::TabSheetHost& m_host;
    Kind m_kind = Kind::none;
    QPointer<QWidget> m_sheet;
    // The request a shown sheet was made for; a new request gets a new sheet.
    QString m_requestID;
};

}  // namespace corvane::views
