#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "store/store_types.h"

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// Reads one submodule's details off the main thread: the commits of the scope, at most `limit`
// of them, stopping early when the token is cancelled.
using SubmoduleDetailsReader = std::function<QCoro::Task<bindings::SubmoduleDetails>(
    bindings::SubmoduleInfo submodule, bindings::SubmoduleComparisonScope scope,
    std::uint32_t limit, client::CancellationToken token)>;

// The model of a submodule's details sheet: loads the details in pages of growing size and drops
// the results of loads that were cancelled or overtaken.
class SubmoduleDetailsStore final : public QObject, public store::TabSubModel {
    Q_OBJECT

  public:
    static constexpr std::uint32_t pageSize = 200;
    static constexpr std::uint32_t maximumLimit = 1000;

    SubmoduleDetailsStore(bindings::SubmoduleInfo submodule, SubmoduleDetailsReader reader);
    ~SubmoduleDetailsStore() override;

    // The model that answers the tab's request; it reads through the tab's client, from the
    // repository the request was made for.
    static std::shared_ptr<SubmoduleDetailsStore> answering(
        store::RepositoryStore& store, const store::SubmoduleDetailsRequest& request);

    const std::optional<bindings::SubmoduleDetails>& details() const { return m_details; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    bindings::SubmoduleComparisonScope scope() const { return m_scope; }
    std::uint32_t limit() const { return m_limit; }
    const bindings::SubmoduleInfo& submodule() const { return m_submodule; }
    void setScope(bindings::SubmoduleComparisonScope scope);
    // Shows the failure of an action on the submodule (its removal) where load failures show.
    void showError(const QString& message);

    // With `more`, asks for 200 commits more than the last load, up to 1000, from the start.
    void load(bool more);
    void cancel();
    void stop() override { cancel(); }

  signals:
    void changed();

  private:
    QCoro::Task<> runLoad(std::int64_t generation, bindings::SubmoduleComparisonScope scope,
                          std::uint32_t limit, client::CancellationToken token);

    std::optional<bindings::SubmoduleDetails> m_details;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    bindings::SubmoduleComparisonScope m_scope =
        bindings::SubmoduleComparisonScope::indexToWorktree;
    std::uint32_t m_limit = pageSize;
    bindings::SubmoduleInfo m_submodule;
    SubmoduleDetailsReader m_reader;
    std::optional<client::CancellationToken> m_task;
    std::int64_t m_generation = 0;
};

}  // namespace corvane::views
