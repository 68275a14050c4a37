#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "store/repository_store.h"

namespace corvane::test {

// Every status text the store shows from now on, in order. A refresh that follows an action (the
// change monitor's, late on a busy machine) can replace the action's text with the summary
// before a test looks, so tests ask what was shown rather than what is shown.
struct StatusTexts {
    explicit StatusTexts(store::RepositoryStore& store)
        : connection(QObject::connect(&store, &store::RepositoryStore::changed, &store,
                                      [this, &store](store::StoreProperty property) {
                                          if (property == store::StoreProperty::statusMessage) {
                                              texts.append(store.statusMessage());
                                          }
                                      })) {}
    ~StatusTexts() { QObject::disconnect(connection); }
    StatusTexts(const StatusTexts&) = delete;
    StatusTexts& operator=(const StatusTexts&) = delete;
    QMetaObject::Connection connection;
    QStringList texts;
};

// The status text the store's last mutation ended with, before a refresh that may follow
// replaces it.
struct MutationEndStatus {
    explicit MutationEndStatus(store::RepositoryStore& store)
        : connection(QObject::connect(&store, &store::RepositoryStore::changed, &store,
                                      [this, &store](store::StoreProperty property) {
                                          if (property == store::StoreProperty::isMutating &&
                                              !store.isMutating()) {
                                              status = store.statusMessage();
                                          }
                                      })) {}
    ~MutationEndStatus() { QObject::disconnect(connection); }
    MutationEndStatus(const MutationEndStatus&) = delete;
    MutationEndStatus& operator=(const MutationEndStatus&) = delete;
    QMetaObject::Connection connection;
    QString status;
};

}  // namespace corvane::test
