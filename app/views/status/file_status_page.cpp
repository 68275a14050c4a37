#include "views/status/file_status_page.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/diff/diff_pane.h"
#include "views/status/change_list_model.h"

namespace corvane::views {

using client::ChangeArea;
using client::ChangeListItem;
using store::StoreProperty;
using text::LocalizedText;

FileStatusPage::FileStatusPage(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* lists = new QWidget(this);
    page->addWidget(lists, 1);
    m_diffPane = new DiffPane(store, this);
    page->addWidget(m_diffPane, 2);
    auto* layout = new QVBoxLayout(lists);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSection(m_staged), 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(buildSection(m_unstaged), 1);

    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
        case StoreProperty::snapshot:
        case StoreProperty::fileStatusFilter:
        case StoreProperty::hidesUntrackedFiles:
            reloadLists();
            break;
        case StoreProperty::selectedItemIDs:
        case StoreProperty::selectedItem:
            reloadSelection();
            reloadActions();
            break;
        case StoreProperty::isMutating:
            reloadActions();
            break;
        default:
            break;
        }
    });
    reloadLists();
}

FileStatusPage::Section& FileStatusPage::section(ChangeArea area) {
    return area == ChangeArea::staged ? m_staged : m_unstaged;
}

const FileStatusPage::Section& FileStatusPage::section(ChangeArea area) const {
    return area == ChangeArea::staged ? m_staged : m_unstaged;
}

QListView* FileStatusPage::listView(ChangeArea area) const {
    return section(area).list;
}

QToolButton* FileStatusPage::actionButton(ChangeArea area) const {
    return section(area).action;
}

QWidget* FileStatusPage::buildSection(Section& section) {
    const bool staged = section.area == ChangeArea::staged;
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(box);
    header->setFixedHeight(32);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 0, 10, 0);
    headerLayout->setSpacing(8);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(platform::symbolIcon(staged ? QStringLiteral("checkmark.circle.fill")
                                                  : QStringLiteral("circle.dashed"))
                          .pixmap(14, 14));
    auto* title = new QLabel(staged ? LocalizedText::changesStaged() : LocalizedText::changesUnstaged(),
                             header);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    section.count = new QLabel(header);
    section.count->setTextFormat(Qt::PlainText);
    section.count->setForegroundRole(QPalette::PlaceholderText);
    section.action = new QToolButton(header);
    section.action->setAutoRaise(true);
    section.action->setIcon(platform::symbolIcon(staged ? QStringLiteral("minus")
                                                        : QStringLiteral("plus")));
    section.action->setVisible(false);
    connect(section.action, &QToolButton::clicked, this,
            [this, &section] { performPrimaryAction(section); });
    headerLayout->addWidget(symbol);
    headerLayout->addWidget(title);
    headerLayout->addWidget(section.count);
    headerLayout->addStretch(1);
    headerLayout->addWidget(section.action);
    layout->addWidget(header);

    section.content = new QStackedWidget(box);
    section.model = new ChangeListModel(this);
    section.list = new QListView(section.content);
    section.list->setModel(section.model);
    section.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    section.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    section.list->setUniformItemSizes(true);
    section.list->setTextElideMode(Qt::ElideMiddle);
    section.list->setMinimumHeight(staged ? 120 : 140);
    connect(section.list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, &section] { selectionEdited(section); });
    connect(section.list, &QListView::activated, this,
            [this, &section] { performPrimaryAction(section); });

    auto* empty = new QWidget(section.content);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(6);
    emptyLayout->addStretch(1);
    section.emptySymbol = new QLabel(empty);
    section.emptySymbol->setAlignment(Qt::AlignCenter);
    section.emptySymbol->setPixmap(
        platform::symbolIcon(staged ? QStringLiteral("tray") : QStringLiteral("checkmark"))
            .pixmap(24, 24));
    section.emptyText = new QLabel(empty);
    section.emptyText->setTextFormat(Qt::PlainText);
    section.emptyText->setAlignment(Qt::AlignCenter);
    section.emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(section.emptySymbol);
    emptyLayout->addWidget(section.emptyText);
    emptyLayout->addStretch(1);
    section.content->addWidget(section.list);
    section.content->addWidget(empty);
    layout->addWidget(section.content, 1);
    return box;
}

void FileStatusPage::reloadLists() {
    const store::ChangeLists& all = m_store.changeItems();
    const store::ChangeLists visible = m_store.visibleChangeItems();
    for (Section* section : {&m_staged, &m_unstaged}) {
        const bool staged = section->area == ChangeArea::staged;
        const std::vector<ChangeListItem>& shown = staged ? visible.staged : visible.unstaged;
        const auto total = static_cast<std::int64_t>((staged ? all.staged : all.unstaged).size());
        const auto count = static_cast<std::int64_t>(shown.size());
        m_applyingSelection = true;
        section->model->setItems(shown);
        m_applyingSelection = false;
        section->count->setText(count == total ? QString::number(total)
                                               : LocalizedText::changesFilteredCount(count, total));
        if (shown.empty()) {
            section->emptyText->setText(total != 0 ? LocalizedText::changesNoMatches()
                                        : staged   ? LocalizedText::changesNoStaged()
                                                   : LocalizedText::changesNoUnstaged());
            section->content->setCurrentIndex(1);
        } else {
            section->content->setCurrentIndex(0);
        }
    }
    reloadSelection();
    reloadActions();
}

void FileStatusPage::reloadSelection() {
    const QSet<QString>& ids = m_store.selectedItemIDs();
    m_applyingSelection = true;
    for (Section* section : {&m_staged, &m_unstaged}) {
        QItemSelection selection;
        QModelIndex current;
        const std::vector<ChangeListItem>& rows = section->model->items();
        const std::optional<ChangeListItem>& focus = m_store.selectedItem();
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            const QString& id = rows[static_cast<std::size_t>(row)].id;
            if (ids.contains(id)) {
                const QModelIndex index = section->model->index(row);
                selection.select(index, index);
                if (focus && focus->id == id) {
                    current = index;
                }
            }
        }
        QItemSelectionModel* model = section->list->selectionModel();
        model->select(selection, QItemSelectionModel::ClearAndSelect);
        if (current.isValid()) {
            model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
    }
    m_applyingSelection = false;
}

void FileStatusPage::reloadActions() {
    const std::optional<ChangeListItem>& focus = m_store.selectedItem();
    const auto selected = static_cast<std::int64_t>(m_store.selectedItemIDs().size());
    for (Section* section : {&m_staged, &m_unstaged}) {
        const bool staged = section->area == ChangeArea::staged;
        section->action->setVisible(focus && focus->area == section->area);
        section->action->setEnabled(!m_store.isMutating());
        const QString label = staged ? LocalizedText::actionUnstageSelectedFiles(selected)
                                     : LocalizedText::actionStageSelectedFiles(selected);
        section->action->setToolTip(label);
        section->action->setAccessibleName(label);
    }
}

void FileStatusPage::selectionEdited(Section& section) {
    if (m_applyingSelection) {
        return;
    }
    std::vector<ChangeListItem> rows;
    const QModelIndexList indexes = section.list->selectionModel()->selectedRows();
    for (const ChangeListItem& item : section.model->items()) {
        for (const QModelIndex& index : indexes) {
            if (index.data(ChangeListModel::itemIdRole).toString() == item.id) {
                rows.push_back(item);
                break;
            }
        }
    }
    std::optional<ChangeListItem> focus;
    const QModelIndex current = section.list->selectionModel()->currentIndex();
    if (current.isValid() && current.row() < static_cast<int>(section.model->items().size())) {
        focus = section.model->items()[static_cast<std::size_t>(current.row())];
    }
    if (rows.empty() && !m_store.selectedItemIDs().isEmpty()) {
        // Clearing the other list when a row of this one is chosen must not empty the page's
        // one selection; an emptied list only matters while it held the selection.
        const bool heldSelection = m_store.selectedItem() && m_store.selectedItem()->area == section.area;
        if (!heldSelection) {
            return;
        }
    }
    m_store.selectChangeItems(rows, focus);
}

void FileStatusPage::performPrimaryAction(const Section& section) {
    std::vector<ChangeListItem> rows;
    for (ChangeListItem& item : m_store.selectedChangeItems()) {
        if (item.area == section.area) {
            rows.push_back(std::move(item));
        }
    }
    if (section.area == ChangeArea::unstaged) {
        m_store.stageChangeItems(rows);
    } else {
        m_store.unstageChangeItems(rows);
    }
}

}  // namespace corvane::views
