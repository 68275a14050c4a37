#pragma once

#include <QWidget>

#include "store/repository_store.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace corvane::views {

// The bottom panel of the file status page: who authors the commit, the message, the commit
// options and the Commit button. Everything it edits is the store's; the commit runs there.
class CommitComposer : public QWidget {
    Q_OBJECT

  public:
    explicit CommitComposer(store::RepositoryStore& store, QWidget* parent = nullptr);

    QPlainTextEdit* messageEditor() const { return m_message; }
    QPushButton* commitButton() const { return m_commit; }
    QToolButton* identityButton() const { return m_identity; }
    QCheckBox* amendBox() const { return m_amend; }
    QCheckBox* signOffBox() const { return m_signOff; }
    QCheckBox* skipHooksBox() const { return m_skipHooks; }
    QCheckBox* pushBox() const { return m_push; }
    QLabel* subjectCounter() const { return m_subject; }
    QLabel* stagedCount() const { return m_stagedCount; }
    // 1, 2 or 3: the rows the options and the commit group take at the current width.
    int optionRows() const { return m_optionRows; }

    // The first line of a message, not trimmed.
    static QString subjectOf(const QString& message);

    // Narrow enough for the three-row layout, so that the page can narrow the panel.
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void reload();
    void reloadMessage();
    void reloadSubject();
    void arrangeOptions();
    void fitHeight();
    void fitIdentity();

    store::RepositoryStore& m_store;
    QHBoxLayout* m_header;
    QLabel* m_symbol;
    QLabel* m_title;
    QProgressBar* m_loading;
    QToolButton* m_identity;
    // What the identity button shows when it has the room.
    QString m_identityText;
    QLabel* m_stagedCount;
    QPlainTextEdit* m_message;
    QCheckBox* m_amend;
    QCheckBox* m_signOff;
    QCheckBox* m_skipHooks;
    QCheckBox* m_push;
    QLabel* m_subject;
    QPushButton* m_commit;
    QGridLayout* m_options;
    int m_optionRows = 0;
    bool m_writingMessage = false;
};

}  // namespace corvane::views
