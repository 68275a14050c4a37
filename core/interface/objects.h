#pragma once

#include <memory>

#include "interface/handles.h"
#include "repository/bootstrap.h"
#include "repository/repository.h"

namespace corvane::core::interface {

// One open repository. Holding the core session by shared pointer lets the objects made from it
// outlive it; the last holder's release ends the session's streaming git read, killing its git
// child and joining its reader threads before the memory goes.
class RepositorySession final : public HandleObject {
  public:
    explicit RepositorySession(std::shared_ptr<repository::Repository> repository)
        : HandleObject("RepositorySession"), m_repository(std::move(repository)) {}

    repository::Repository& repository() const { return *m_repository; }

  private:
    std::shared_ptr<repository::Repository> m_repository;
};

// Clones and prepares repositories before one is open.
class RepositoryBootstrapper final : public HandleObject {
  public:
    explicit RepositoryBootstrapper(std::shared_ptr<bootstrap::RepositoryBootstrapper> bootstrapper)
        : HandleObject("RepositoryBootstrapper"), m_bootstrapper(std::move(bootstrapper)) {}

    bootstrap::RepositoryBootstrapper& bootstrapper() const { return *m_bootstrapper; }

  private:
    std::shared_ptr<bootstrap::RepositoryBootstrapper> m_bootstrapper;
};

}  // namespace corvane::core::interface
#include "interface/file_inspection_objects.h"
#include "interface/query_objects.h"
#include "interface/working_tree_objects.h"
