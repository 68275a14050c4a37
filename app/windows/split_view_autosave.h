#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "store/repository_path.h"

class QSplitter;

namespace corvane::windows {

// The name a split view's divider positions are saved under: the base name alone without a
// repository, else the base name, ".", and the SHA-256 of the repository's canonical path in
// lower-case hexadecimal, so that each repository keeps its own layout.
QString splitViewAutosaveName(const QString& baseName,
                              const std::optional<store::RepositoryPath>& repositoryPath);

// The saved divider positions of every split view, by autosave name, as one JSON document in the
// settings folder, written atomically.
class SplitLayoutDocument {
  public:
    explicit SplitLayoutDocument(QString folder);
    static SplitLayoutDocument standard();

    QString filePath() const;
    std::optional<QList<int>> sizes(const QString& name) const;
    void setSizes(const QString& name, const QList<int>& sizes) const;

  private:
    QString m_folder;
};

// Keeps one splitter's divider positions under its autosave name: restores them when the name
// is set or changes, saves them whenever the user moves a divider.
class SplitViewAutosave final : public QObject {
    Q_OBJECT

  public:
    SplitViewAutosave(QSplitter& splitter, SplitLayoutDocument document);

    // Installs (or finds) the splitter's autosave and gives it the name.
    static SplitViewAutosave& install(QSplitter& splitter, const QString& name,
                                      SplitLayoutDocument document);

    const QString& name() const { return m_name; }
    void setName(const QString& name);

  private:
    QPointer<QSplitter> m_splitter;
    SplitLayoutDocument m_document;
    QString m_name;
};

}  // namespace corvane::windows
