#pragma once

#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

#include "store/store_types.h"
#include "views/library/repository_sidebar_rows.h"

namespace corvane::views {

class RepositorySidebarTableModel;

// What the rows show beside their own content: which item the visible page is about, the
// navigation rows' counts and the disclosure state. Changing it repaints, never rebuilds rows.
struct RepositorySidebarMarks {
    store::WorkspaceSection section = store::WorkspaceSection::fileStatus;
    // What the history page is filtered to, while it is the visible page.
    store::HistoryReferenceSelection history;
    std::optional<QString> selectedTagName;
    std::optional<QString> selectedRemoteName;
    std::optional<QString> selectedStashReference;
    std::size_t conflictCount = 0;
    std::size_t worktreeCount = 0;
    std::size_t submoduleCount = 0;
    RepositorySidebarSceneValues scene;
    bool operator==(const RepositorySidebarMarks&) const = default;
};

// The buttons of a section heading, in their order.
enum class RepositorySidebarSectionButton { refresh, add };

// Paints every kind of sidebar row at one uniform height and tells which part of a row a click
// hit: a section's disclosure, title or buttons, a folder, a remote's disclosure.
class RepositorySidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int rowHeight = 32;

    RepositorySidebarDelegate(const RepositorySidebarTableModel& model, QObject* parent = nullptr);

    void setMarks(const RepositorySidebarMarks& marks) { m_marks = marks; }
    const RepositorySidebarMarks& marks() const { return m_marks; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The leading inset of a row's content.
    static int leadingInset(const RepositorySidebarRow& row);
    // The parts of a section heading in a row's rectangle.
    struct SectionParts {
        QRect disclosure;
        QRect title;
        std::vector<std::pair<RepositorySidebarSectionButton, QRect>> buttons;
    };
    static SectionParts sectionParts(RepositorySidebarSection section, const QRect& rect,
                                     const QFont& font);
    static QRect remoteDisclosure(const QRect& rect);
    static std::vector<RepositorySidebarSectionButton> sectionButtons(
        RepositorySidebarSection section);
    static QString sectionTitle(RepositorySidebarSection section);
    static QString sectionButtonText(RepositorySidebarSection section,
                                     RepositorySidebarSectionButton button);
    static QString workspaceTitle(store::WorkspaceSection section);

    // The lines a row shows, as text: its title and caption, or its message.
    QString rowTitle(const RepositorySidebarRow& row) const;
    QString rowCaption(const RepositorySidebarRow& row) const;
    // A branch's caption as drawn in `width`: where the whole caption does not fit, the counts
    // in their short form, and the upstream's name shortened before they are.
    QString fittedBranchCaption(const RepositorySidebarRow& row, const QFont& font,
                                int width) const;
    // Whether the row is shown with the accent: the item the visible page is about.
    bool isMarked(const RepositorySidebarRow& row) const;
    // Whether a section, folder or remote shows its content.
    bool isOpen(const RepositorySidebarRow& row) const;
    std::size_t badgeCount(const RepositorySidebarRow& row) const;

  signals:
    void sectionDisclosureClicked(RepositorySidebarSection section);
    void sectionTitleClicked(RepositorySidebarSection section);
    void sectionButtonClicked(RepositorySidebarSection section,
                              RepositorySidebarSectionButton button);
    void folderClicked(const RepositorySidebarBranchFolder& folder);
    void remoteDisclosureClicked(const QString& remote);

  private:
    const RepositorySidebarTableModel& m_model;
    RepositorySidebarMarks m_marks;
};

}  // namespace corvane::views
