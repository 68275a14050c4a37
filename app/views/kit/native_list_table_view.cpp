/*
 * Shows a type-erased list in a Qt table and reports selection, activation, checks and row actions
 * through the list's callbacks. The model and the delegate hold no rows: both read the view's
 * m_loadedRows, m_columnIDs and m_parent. The constructor calls build, which lays down the
 * columns, then apply, which loads the rows. apply compares a new value with what is loaded, picks
 * an append, an in-place update or a full reload, and then restores the scroll position and the
 * selection. While it runs, m_applying silences selection reports and check changes. Menus outlive
 * such a change, so their actions are checked again when chosen.
 */
#include "views/kit/native_list_table_view.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "client/performance_interval.h"
#include "platform/icons.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

// The size is set on a copy, so the application's own font stays as it is. The delegate measures,
// shortens and draws a title with this one font; a different font in any of these steps would cut
// the text at the wrong place.
QFont nativeListTitleFont(bool monospaced) {
    QFont font =
        monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPointSize(12);
    return font;
}

namespace {

// These two ids stand in m_columnIDs beside the ids of the caller's columns and are told apart by
// comparison alone, so a caller's column must use neither of them.
const QString checkColumn = QStringLiteral("check");
const QString actionsColumn = QStringLiteral("actions");

QFont subtitleFont() {
    QFont font = QApplication::font();
    font.setPointSize(11);
    return font;
}

// The actions button leaves this much of its cell free on every side.
constexpr int actionsButtonInset = 2;
// The actions column's widths when its title is short; a longer title widens it to fit, whatever
// the language and the style's font.
constexpr int actionsColumnWidth = 120;
// The range within which the actions column can be dragged while its title fits; fitActionsColumn
// raises either bound to the title's width when that is larger.
constexpr int actionsColumnMinimum = 100;
constexpr int actionsColumnMaximum = 160;

// The state is assigned whole and leaves out State_Enabled, so a button drawn from this option
// looks disabled until the caller adds that flag. Painting and measuring share the option so that
// both mean the same kind of button.
QStyleOptionButton actionsButtonOption(const QString& title) {
    QStyleOptionButton button;
    button.text = title;
    button.features = QStyleOptionButton::HasMenu;
    button.state = QStyle::State_Raised;
    return button;
}

// The width of a cell whose pull-down button shows `title` whole, measured as the style measures
// a push button with a menu in the table's font.
int actionsCellWidth(const QWidget& table, const QString& title) {
    QStyleOptionButton button = actionsButtonOption(title);
    // initFrom fills in the table's font metrics, which the text is measured with below, but also
    // the table's whole rectangle; the rectangle is therefore replaced by the text's size before
    // the style sees it.
    button.initFrom(&table);
    QStyle* style = table.style();
    QSize contents = button.fontMetrics.size(Qt::TextShowMnemonic, title);
    button.rect.setSize(contents);
    // The menu arrow takes room beside the text, so it is added before the style puts its own
    // frame and padding around the contents. The delegate's inset comes last, once for the left
    // and once for the right: 2 * 2 = 4 pixels.
    contents.rwidth() += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &button, &table);
    return style->sizeFromContents(QStyle::CT_PushButton, &button, contents, &table).width() +
           2 * actionsButtonInset;
}

}  // namespace

// A window onto the view's own vectors rather than a store. Since rowCount reads m_loadedRows
// directly, that vector may change its length only between the begin and end calls further down;
// otherwise Qt would hold indexes for rows that are gone.
class NativeListModel : public QAbstractTableModel {
  public:
    explicit NativeListModel(NativeListTableView& list)
        : QAbstractTableModel(&list), m_list(list) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_list.m_loadedRows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_list.m_columnIDs.size());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return {};
        }
        // Columns are found by id and not by position, because a check-box column shifts the
        // caller's columns by one: section 1 is then the caller's column 0.
        const QString& id = m_list.m_columnIDs.at(section);
        for (const NativeListErasedColumn& column : m_list.m_parent.columns) {
            if (column.id == id) {
                return column.title;
            }
        }
        // Reached for the check and actions columns, which have no entry among the caller's
        // columns and so get an empty header.
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) {
            return {};
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        // The user's selection is stopped by the table's selection mode; the list's own
        // selection shows on a disabled list too.
        if (m_list.m_parent.onSelect) {
            flags |= Qt::ItemIsSelectable;
        }
        const std::any& row = m_list.m_loadedRows.at(index.row());
        // A box can be changed while the list is enabled and canCheck agrees; a missing canCheck
        // counts as agreement. check tests the same again, because the Space key reaches it
        // without asking for these flags.
        if (m_list.m_columnIDs.at(index.column()) == checkColumn && m_list.m_parent.isEnabled &&
            (!m_list.m_parent.canCheck || m_list.m_parent.canCheck(row))) {
            flags |= Qt::ItemIsUserCheckable;
        }
        return flags;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const std::any& row = m_list.m_loadedRows.at(index.row());
        const QString& id = m_list.m_columnIDs.at(index.column());
        // Answered before the columns are told apart, so that a row gives the same identifier from
        // whichever of its cells it is asked.
        if (role == NativeListTableView::rowAccessibilityRole) {
            return m_list.m_parent.rowAccessibilityID ? m_list.m_parent.rowAccessibilityID(row)
                                                      : QVariant();
        }
        if (id == checkColumn) {
            if (role == Qt::CheckStateRole) {
                // A row that cannot be chosen shows no box at all, rather than one that refuses.
                if (m_list.m_parent.canCheck && !m_list.m_parent.canCheck(row)) {
                    return {};
                }
                // The state is asked of the caller at each question and not remembered here. That
                // is why apply repaints the viewport even when no row has changed.
                const bool on = m_list.m_parent.isChecked && m_list.m_parent.isChecked(row);
                return on ? Qt::Checked : Qt::Unchecked;
            }
            if (role == Qt::AccessibleTextRole) {
                return checkLabel(row);
            }
            return {};
        }
        if (id == actionsColumn) {
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
                return m_list.m_parent.actionTitle.value_or(QString());
            }
            return {};
        }
        // From here on the cell belongs to one of the caller's columns. The text callback runs
        // anew for each role asked, so it should be quick and have no side effects.
        const std::optional<NativeListText> text = m_list.cellText(index.row(), index.column());
        if (!text) {
            return {};
        }
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return text->title;
            case Qt::AccessibleDescriptionRole:
                return text->subtitle;
            case Qt::ToolTipRole:
                if (!m_list.m_tooltipsEnabled) {
                    return {};
                }
                return text->subtitle.isEmpty() ? text->title
                                                : text->title + QLatin1Char('\n') + text->subtitle;
            default:
                return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Only the box of the check column can be edited; any other role or column is turned down
        // without a call to the caller.
        if (role != Qt::CheckStateRole || !index.isValid() ||
            m_list.m_columnIDs.at(index.column()) != checkColumn) {
            return false;
        }
        m_list.check(index.row(), value.toInt() == Qt::Checked);
        // The box shows the caller's state again at once, so a refused change never stays on
        // screen as if it had happened.
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    // The functions that announce a change are protected in Qt's model class; these wrappers let
    // apply call them around its replacement of m_loadedRows.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    // Both ends are included: going from 3 rows to 5 is announced as first 3, last 4.
    void beginAppend(int first, int last) { beginInsertRows({}, first, last); }
    void endAppend() { endInsertRows(); }
    void rowsChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }

  private:
    // The spoken name of a check box, which has no text of its own: the title from the column with
    // the id "path", else from the first column. It is empty when there are no columns or the
    // chosen one has no text callback.
    QString checkLabel(const std::any& row) const {
        const auto& columns = m_list.m_parent.columns;
        const auto path = std::find_if(columns.begin(), columns.end(), [](const auto& column) {
            return column.id == QStringLiteral("path");
        });
        const auto* labelled = path != columns.end() ? &*path
                               : columns.empty()     ? nullptr
                                                     : &columns.front();
        return labelled && labelled->text ? labelled->text(row).title : QString();
    }

    NativeListTableView& m_list;
};

// Draws a text cell: the symbol, then the title over an optional second line.
class NativeListTextDelegate : public QStyledItemDelegate {
  public:
    NativeListTextDelegate(NativeListTableView& list) : QStyledItemDelegate(&list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString& id = m_list.m_columnIDs.at(index.column());
        if (id == checkColumn) {
            // The option is const and shared with the caller, so the alignment is changed on a
            // copy. The box itself is drawn by the base class from the model's CheckStateRole.
            QStyleOptionViewItem centred = option;
            centred.displayAlignment = Qt::AlignCenter;
            QStyledItemDelegate::paint(painter, centred, index);
            return;
        }
        if (id == actionsColumn) {
            paintActionsButton(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption has put the title into the option. It is cleared so that the style draws
        // just the background and the selection; otherwise the title would show through beneath
        // the text drawn below.
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const std::optional<NativeListText> text = m_list.cellText(index.row(), index.column());
        // Leaves before painter->save(), so that save and restore stay paired. The background has
        // been drawn by then.
        if (!text) {
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        QRect area = option.rect.adjusted(6, 0, -6, 0);
        painter->save();
        if (text->symbol) {
            const QRect iconRect(area.left(), area.center().y() - 8, 16, 16);
            const QIcon icon = platform::symbolIcon(*text->symbol);
            // The symbol's own colour is dropped on a selected row, where it might not stand out
            // from the highlight.
            if (text->symbolColor.isValid() && !selected) {
                painter->drawPixmap(iconRect, tintedPixmap(icon, iconRect.size(),
                                                           painter->device()->devicePixelRatioF(),
                                                           text->symbolColor));
            } else {
                icon.paint(painter, iconRect);
            }
            // QRect::right() is the last pixel inside the icon, hence the 1 before the gap of 8.
            // In a cell starting at 0 the area starts at 6, the icon covers 6 to 21 and the text
            // begins at 30.
            area.setLeft(iconRect.right() + 1 + 8);
        }
        const QFont title = nativeListTitleFont(text->monospaced);
        const QFontMetrics titleMetrics(title);
        const QFontMetrics subtitleMetrics(subtitleFont());
        // The lines are centred as one block, with 2 pixels between them when there is a subtitle.
        // With line heights of 15 and 14 the block is 31 high and starts 15 above the centre; with
        // the title alone it is 15 high and starts 7 above.
        const int height =
            titleMetrics.height() + (text->subtitle.isEmpty() ? 0 : 2 + subtitleMetrics.height());
        int y = area.center().y() - height / 2;
        painter->setFont(title);
        painter->setPen(selected                ? palette.color(QPalette::HighlightedText)
                        : text->color.isValid() ? text->color
                                                : palette.color(QPalette::Text));
        painter->drawText(QRect(area.left(), y, area.width(), titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(text->title, Qt::ElideMiddle, area.width()));
        if (!text->subtitle.isEmpty()) {
            y += titleMetrics.height() + 2;
            painter->setFont(subtitleFont());
            painter->setPen(
                palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
            painter->drawText(
                QRect(area.left(), y, area.width(), subtitleMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                subtitleMetrics.elidedText(text->subtitle, Qt::ElideRight, area.width()));
        }
        painter->restore();
    }

  private:
    // The button is only a picture: no widget sits in the cell, and a press on it is recognised by
    // column in NativeListTable::mousePressEvent.
    void paintActionsButton(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
        QStyleOptionButton button = actionsButtonOption(index.data().toString());
        button.rect = option.rect.adjusted(actionsButtonInset, actionsButtonInset,
                                           -actionsButtonInset, -actionsButtonInset);
        // This calls the caller's actions callback for every button painted, so the callback has
        // to be cheap and must not change the list.
        if (m_list.actionsButtonEnabled(index.row())) {
            button.state |= QStyle::State_Enabled;
        }
        button.palette = option.palette;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }

    NativeListTableView& m_list;
};

// Brings row positions and the scroll bar's range up to date at once instead of at the next event
// loop pass. apply relies on this before it sets a scroll value.
void NativeListTable::layoutNow() {
    doItemsLayout();
    updateGeometries();
}

QModelIndex NativeListTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // A table's own Home and End stay in the row; a list's go to its ends.
    if ((action == MoveHome || action == MoveEnd) && model() != nullptr &&
        model()->rowCount() > 0) {
        // Keeps the column of the current cell, so that Home and End move by rows alone; without a
        // current cell the first column is used.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

// activate and toggleCheck are set or emptied by installActivation. While one is empty, its key
// goes on to the table's usual handling.
void NativeListTable::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && activate) {
        activate();
        event->accept();
        return;
    }
    // Space acts on the current row, which need not be the selected one: a list without onSelect
    // has no selection but can still have its boxes toggled from the keyboard.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && toggleCheck &&
        currentIndex().isValid()) {
        toggleCheck(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void NativeListTable::mousePressEvent(QMouseEvent* event) {
    // A row's context menu does not select the row it was opened on.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // A left press in the actions column opens the row's menu and stops there. The base class does
    // not see the press, so the row is not selected by it.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && openActions &&
        index.column() == actionsColumnIndex) {
        openActions(index.row(), visualRect(index));
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

// The value is moved into m_parent first, because build reads the columns from there. The model
// must exist before build hands it to the table.
NativeListTableView::NativeListTableView(NativeListErasedValue value, QWidget* parent)
    : QWidget(parent), m_parent(std::move(value)), m_table(new NativeListTable(this)) {
    m_model = new NativeListModel(*this);
    build();
    // Passes a copy, since m_parent is itself replaced inside apply. No source has been loaded
    // yet, so this first call takes the full reload.
    apply(m_parent);
}

NativeListTableView::~NativeListTableView() = default;

// Lays down the columns once, in the order check box, caller's columns, actions. Later values
// given to apply bring rows and callbacks for these same columns.
void NativeListTableView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    // m_columnIDs and m_minimumWidths are filled in step, one entry per section, and before
    // setModel: columnCount reads the ids, and the header needs its sections before they can be
    // resized below.
    if (m_parent.isChecked) {
        m_columnIDs.push_back(checkColumn);
        m_minimumWidths.push_back(checkColumnWidth);
    }
    for (const NativeListErasedColumn& column : m_parent.columns) {
        m_columnIDs.push_back(column.id);
        // A fixed column narrower than 50 keeps its own width as its least: a width of 30 gives
        // 30, one of 200 gives 50.
        m_minimumWidths.push_back(column.flexible ? 80 : std::min(50, column.width));
    }
    if (m_parent.actionTitle) {
        m_columnIDs.push_back(actionsColumn);
        m_minimumWidths.push_back(actionsColumnMinimum);
    }
    m_table->setModel(m_model);
    // Tab leaves the list for the next control, as in every other list of the window; a
    // table would otherwise keep it moving from cell to cell.
    m_table->setTabKeyNavigation(false);
    m_table->setItemDelegate(new NativeListTextDelegate(*this));
    m_table->setObjectName(m_parent.accessibilityID);
    m_table->setAccessibleName(m_parent.accessibilityID);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(m_parent.rowHeight);
    m_table->horizontalHeader()->setVisible(m_parent.showsHeader);
    m_table->horizontalHeader()->setSectionsMovable(false);
    // The header has one minimum for all its sections, so it gets the smallest. Anything larger
    // would widen the narrow columns; the larger minimums are kept by the sectionResized handler.
    if (!m_minimumWidths.empty()) {
        m_table->horizontalHeader()->setMinimumSectionSize(
            *std::min_element(m_minimumWidths.begin(), m_minimumWidths.end()));
    }

    // Counts sections in the same order in which the ids were added above; the two sequences have
    // to stay alike, or widths and resize modes would land on the wrong columns.
    int section = 0;
    QHeaderView* header = m_table->horizontalHeader();
    if (m_parent.isChecked) {
        header->setSectionResizeMode(section, QHeaderView::Fixed);
        header->resizeSection(section++, checkColumnWidth);
    }
    for (const NativeListErasedColumn& column : m_parent.columns) {
        header->setSectionResizeMode(
            section, column.flexible ? QHeaderView::Stretch : QHeaderView::Interactive);
        header->resizeSection(section++, column.width);
    }
    if (m_parent.actionTitle) {
        m_table->actionsColumnIndex = section;
        header->setSectionResizeMode(section, QHeaderView::Interactive);
    }
    // Qt keeps one minimum for every column; each column keeps its own here.
    connect(header, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        const int minimum = m_minimumWidths.at(index);
        const int maximum = m_columnIDs.at(index) == checkColumn     ? checkColumnWidth
                            : m_columnIDs.at(index) == actionsColumn ? m_actionsColumnMaximum
                                                                     : INT_MAX;
        // Resizing inside the handler emits the signal again, but with a size already in range, so
        // the second call changes nothing and the recursion ends. For the check column both bounds
        // are the same, which fixes its width.
        const int bounded = std::clamp(size, minimum, maximum);
        if (bounded != size) {
            m_table->horizontalHeader()->resizeSection(index, bounded);
        }
    });

    // Connected after setModel, which gives the table the selection model it uses from then on.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { reportSelection(); });
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this] { activateSelected(); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const std::unique_ptr<QMenu> menu = menuForRow(m_table->rowAt(point.y()));
        if (menu) {
            menu->exec(m_table->viewport()->mapToGlobal(point));
        }
    });
    fitActionsColumn();
    // The table keeps this function, so it holds the view by a guarded pointer and does nothing
    // once the view is gone.
    m_table->openActions = [list = QPointer(this)](int row, QRect cell) {
        if (!list) {
            return;
        }
        const std::unique_ptr<QMenu> menu = list->actionsMenuForRow(row);
        // actionsMenuForRow returns an empty menu for a row without actions; the second test keeps
        // such a menu, or one with nothing enabled in it, from opening.
        if (menu && list->actionsButtonEnabled(row)) {
            menu->exec(list->m_table->viewport()->mapToGlobal(cell.bottomLeft()));
        }
    };
}

// Sizes the actions column for its present title and font. A needed width of 90 gives a range of
// 100 to 160 and a width of 120; 130 gives 130 to 160 and 130; 200 gives 200 for all three.
void NativeListTableView::fitActionsColumn() {
    const int section = m_table->actionsColumnIndex;
    if (section < 0) {
        return;
    }
    const int needed = actionsCellWidth(*m_table, m_parent.actionTitle.value_or(QString()));
    // The bounds are set before the section is resized, because the sectionResized handler clamps
    // to them: with the old maximum a longer title would be cut back to it.
    m_minimumWidths.at(section) = std::max(actionsColumnMinimum, needed);
    m_actionsColumnMaximum = std::max(actionsColumnMaximum, needed);
    m_table->horizontalHeader()->setMinimumSectionSize(
        *std::min_element(m_minimumWidths.begin(), m_minimumWidths.end()));
    m_table->horizontalHeader()->resizeSection(section, std::max(actionsColumnWidth, needed));
}

// The one place where the model and the delegate get a cell's text. It gives nothing for the check
// and actions columns, for a column without a text callback and for a row outside the loaded ones.
std::optional<NativeListText> NativeListTableView::cellText(int row, int column) const {
    const QString& id = m_columnIDs.at(column);
    for (const NativeListErasedColumn& candidate : m_parent.columns) {
        if (candidate.id == id) {
            if (!candidate.text || row < 0 || row >= static_cast<int>(m_loadedRows.size())) {
                return std::nullopt;
            }
            return candidate.text(m_loadedRows.at(row));
        }
    }
    return std::nullopt;
}

void NativeListTableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateTooltipSwitch();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitActionsColumn();
    }
}

// Tooltips need both switches on: the widget's own, which also follows its parents, and the one in
// the caller's value. The result is kept in a flag that the model reads.
void NativeListTableView::updateTooltipSwitch() {
    m_tooltipsEnabled = isEnabled() && m_parent.isEnabled;
}

// Called by apply for each value, as a callback may come or go with it. The installed functions
// look the callbacks up through the view when a key is pressed and so use the latest ones.
void NativeListTableView::installActivation() {
    if (m_parent.onActivate) {
        m_table->activate = [list = QPointer(this)] {
            if (list) {
                list->activateSelected();
            }
        };
    } else {
        m_table->activate = nullptr;
    }
    if (m_parent.isChecked && m_parent.onCheck) {
        m_table->toggleCheck = [list = QPointer(this)](int row) {
            if (list && row < static_cast<int>(list->m_loadedRows.size())) {
                list->check(row, !list->m_parent.isChecked(list->m_loadedRows.at(row)));
            }
        };
    } else {
        m_table->toggleCheck = nullptr;
    }
}

int NativeListTableView::selectedRow() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Works on the selection model directly, which the table's NoSelection mode does not hinder, so a
// disabled list can still show the caller's selection. A negative row clears it.
void NativeListTableView::selectRow(int row) {
    if (row < 0) {
        m_table->selectionModel()->clearSelection();
        return;
    }
    m_table->selectionModel()->select(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current cell moves along, so that the arrow keys go on from the selected row; NoUpdate
    // keeps this step from altering the selection just made.
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                               QItemSelectionModel::NoUpdate);
}

void NativeListTableView::apply(NativeListErasedValue value) {
    updateTooltipSwitch();
    // Without a loaded source, as on the first call, this is false. A changed source counts as
    // changed rows even if the rows are equal, so that a new data set starts at its top.
    const bool sourceUnchanged = m_loadedSource && *m_loadedSource == value.source;
    bool rowsChanged = true;
    // Read before anything changes, because a model reset clears the table's selection.
    const int selectedBefore = selectedRow();
    std::optional<OccurrenceID> keptSelection;
    if (sourceUnchanged) {
        // The sizes are compared first: std::equal is given no end for the second range and would
        // read past it if that were shorter.
        rowsChanged = m_loadedRows.size() != value.rows.size() ||
                      !std::equal(m_loadedRows.begin(), m_loadedRows.end(), value.rows.begin(),
                                  [&](const std::any& left, const std::any& right) {
                                      return value.rowsEqual(left, right);
                                  });
        // With rows A, B, A and the last one selected, the identity A alone would lead back to row
        // 0. Keeping the occurrence, here the second A, holds the selection on row 2 as long as
        // the caller still names A.
        if (selectedBefore >= 0 && selectedBefore < static_cast<int>(m_rowIDs.size()) &&
            value.selectedID && m_rowIDs.at(selectedBefore).raw == *value.selectedID) {
            keptSelection = m_rowIDs.at(selectedBefore);
        }
    }

    // From here to the end the table's signals come from this update and not from the user, so
    // reportSelection and check ignore them.
    m_applying = true;
    // Compared before the move below overwrites the old title; the column is fitted after it, as
    // fitActionsColumn reads the new one.
    const bool retitled = value.actionTitle != m_parent.actionTitle;
    m_parent = std::move(value);
    if (retitled) {
        fitActionsColumn();
    }
    updateTooltipSwitch();
    installActivation();
    m_table->setSelectionMode(m_parent.isEnabled && m_parent.onSelect
                                  ? QAbstractItemView::SingleSelection
                                  : QAbstractItemView::NoSelection);
    m_lastReload = ReloadKind::none;
    m_lastReloadedRows.clear();

    if (rowsChanged) {
        client::PerformanceInterval interval("native_list_snapshot",
                                             static_cast<std::int64_t>(m_parent.rows.size()));
        QScrollBar* scroll = m_table->verticalScrollBar();
        // The row at the top edge and how far it is scrolled out are noted while the old layout
        // stands. With rows 24 high and a scroll value of 250 this is row 10, which starts at 240,
        // with an offset of 10.
        const int topRow = m_table->verticalHeader()->logicalIndexAt(0);
        std::optional<OccurrenceID> anchor;
        if (topRow >= 0 && topRow < static_cast<int>(m_rowIDs.size())) {
            anchor = m_rowIDs.at(topRow);
        }
        const int anchorOffset =
            topRow >= 0 ? scroll->value() - m_table->verticalHeader()->sectionPosition(topRow) : 0;
        // A list at its top shows what comes in above its first row.
        const bool atTop = scroll->value() == scroll->minimum();

        const std::size_t loadedCount = m_loadedRows.size();
        const std::size_t newCount = m_parent.rows.size();
        // A full reload is the fallback, for instance when rows were removed, reordered or
        // inserted in the middle, or when the source changed.
        ReloadKind kind = ReloadKind::full;
        // An append needs every loaded row unchanged at the front of a longer list. An empty list
        // of the same source qualifies too: 0 rows growing to 5 are announced as 0 to 4.
        if (sourceUnchanged && loadedCount < newCount &&
            std::equal(m_loadedRows.begin(), m_loadedRows.end(), m_parent.rows.begin(),
                       [&](const std::any& left, const std::any& right) {
                           return m_parent.rowsEqual(left, right);
                       })) {
            kind = ReloadKind::append;
        } else if (sourceUnchanged && loadedCount == newCount) {
            // With equal counts and the same identity at each position, just the contents differ,
            // so it is enough to announce the differing rows. One moved or replaced identity makes
            // it a full reload.
            bool sameIdentities = true;
            for (std::size_t index = 0; index < newCount && sameIdentities; ++index) {
                sameIdentities =
                    m_parent.id(m_loadedRows[index]) == m_parent.id(m_parent.rows[index]);
            }
            if (sameIdentities) {
                kind = ReloadKind::inPlace;
                for (std::size_t index = 0; index < newCount; ++index) {
                    if (!m_parent.rowsEqual(m_loadedRows[index], m_parent.rows[index])) {
                        m_lastReloadedRows.push_back(static_cast<int>(index));
                    }
                }
            }
        }
        m_lastReload = kind;

        if (kind == ReloadKind::append) {
            m_model->beginAppend(static_cast<int>(loadedCount), static_cast<int>(newCount) - 1);
        } else if (kind == ReloadKind::full) {
            m_model->beginReset();
        }
        // The rows change between the begin and end calls, and the maps are rebuilt before the end
        // call, so that whatever the table asks in response finds rows and maps that match.
        m_loadedRows = m_parent.rows;
        m_loadedSource = m_parent.source;
        rebuildMaps();
        if (kind == ReloadKind::append) {
            m_model->endAppend();
        } else if (kind == ReloadKind::full) {
            m_model->endReset();
        } else {
            for (int row : m_lastReloadedRows) {
                m_model->rowsChanged(row);
            }
        }
        // Has to come before the scroll value is set: the scroll bar would otherwise limit the
        // value to the range of the old rows.
        m_table->layoutNow();

        if (!sourceUnchanged || atTop) {
            scroll->setValue(scroll->minimum());
        } else if (anchor) {
            // The noted row is looked up at its new place. If three rows came in above row 10, it
            // is now row 13, which starts at 312, and the scroll value becomes 322. If it is gone,
            // no value is set.
            const auto found = m_indexByOccurrence.find(*anchor);
            if (found != m_indexByOccurrence.end()) {
                scroll->setValue(m_table->verticalHeader()->sectionPosition(found->second) +
                                 anchorOffset);
            }
        }
        interval.end();
    }

    // The kept occurrence goes first, then the first row with the selected identity. If neither is
    // found the target stays -1, which clears the selection below.
    int target = -1;
    if (keptSelection) {
        const auto found = m_indexByOccurrence.find(*keptSelection);
        if (found != m_indexByOccurrence.end()) {
            target = found->second;
        }
    }
    if (target < 0 && m_parent.selectedID) {
        const auto found = m_indexByID.find(*m_parent.selectedID);
        if (found != m_indexByID.end()) {
            target = found->second;
        }
    }
    // selectedRow() is asked again, since a reset has cleared the selection even where the target
    // is the same row as before.
    if (m_parent.onSelect && selectedRow() != target) {
        selectRow(target);
        if (target >= 0 && m_parent.scrollSelectionIntoView) {
            m_table->scrollTo(m_model->index(target, 0));
        }
    }
    // Rows of the check and actions columns follow the callers' current state.
    if (!rowsChanged && (m_parent.isChecked || m_parent.actionTitle)) {
        m_table->viewport()->update();
    }
    // Without onSelect the block above is skipped, so here a row named by the caller is still
    // brought into view after the rows have changed.
    if (m_parent.scrollSelectionIntoView && rowsChanged && target >= 0 &&
        target != selectedBefore) {
        m_table->scrollTo(m_model->index(target, 0));
    }
    m_applying = false;
}

// Numbers the rows that share an identity: A, B, A becomes (A, 0), (B, 0), (A, 1). This tells
// duplicates apart. The numbers depend on the order of the rows, so the maps must be rebuilt
// whenever m_loadedRows is replaced.
void NativeListTableView::rebuildMaps() {
    m_indexByID.clear();
    m_rowIDs.clear();
    m_indexByOccurrence.clear();
    std::unordered_map<NativeListIdentity, int, NativeListIdentity::Hasher> counts;
    for (std::size_t index = 0; index < m_loadedRows.size(); ++index) {
        NativeListIdentity identity = m_parent.id(m_loadedRows[index]);
        int& count = counts.try_emplace(identity, 0).first->second;
        OccurrenceID occurrence{identity, count};
        ++count;
        m_rowIDs.push_back(occurrence);
        m_indexByOccurrence.emplace(occurrence, static_cast<int>(index));
        // try_emplace leaves an existing entry alone, so an identity that occurs twice leads to
        // its first row.
        m_indexByID.try_emplace(identity, static_cast<int>(index));
    }
}

// Tells the caller of a row chosen by the user. The changes that apply makes are left out, or the
// caller would get its own selection back as news; a cleared selection is not reported.
void NativeListTableView::reportSelection() {
    if (m_applying) {
        return;
    }
    const int row = selectedRow();
    if (row >= 0 && row < static_cast<int>(m_loadedRows.size()) && m_parent.onSelect) {
        m_parent.onSelect(m_loadedRows.at(row));
    }
}

// Serves the double-click as well as the Return keys, and acts on the selected row. Without a
// selection it does nothing.
void NativeListTableView::activateSelected() {
    if (!m_parent.isEnabled) {
        return;
    }
    const int row = selectedRow();
    if (row >= 0 && row < static_cast<int>(m_loadedRows.size()) && m_parent.onActivate) {
        m_parent.onActivate(m_loadedRows.at(row));
    }
}

// Gives null for a row outside the list, as after a click below the last row, or when the list has
// no actions. The menu has no parent: the caller owns it and keeps it alive while it is open.
std::unique_ptr<QMenu> NativeListTableView::menuForRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_loadedRows.size()) || !m_parent.actions) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>();
    // Row, occurrence and source are copied, because the loaded rows may be replaced while the
    // menu is open. runAction compares these copies with what the list shows by then.
    const std::any rowValue = m_loadedRows.at(row);
    const OccurrenceID occurrence = m_rowIDs.at(row);
    const std::optional<NativeListIdentity> source = m_loadedSource;
    for (const NativeListAction& action : m_parent.actions(rowValue)) {
        QAction* item = menu->addAction(action.title);
        item->setEnabled(action.enabled && m_parent.isEnabled);
        connect(item, &QAction::triggered, this,
                [list = QPointer(this), occurrence, source, rowValue, title = action.title] {
                    if (list) {
                        list->runAction(occurrence, source, rowValue, title);
                    }
                });
    }
    return menu;
}

std::unique_ptr<QMenu> NativeListTableView::actionsMenuForRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_loadedRows.size())) {
        return nullptr;
    }
    // The row's button carries the actions' title itself; the menu it opens holds only the
    // actions, never an inert entry repeating that title.
    std::unique_ptr<QMenu> menu = menuForRow(row);
    if (!menu) {
        menu = std::make_unique<QMenu>();
    }
    return menu;
}

// True when at least one action of the row is enabled. It decides both how the button is drawn and
// whether a press opens the menu, so the two agree.
bool NativeListTableView::actionsButtonEnabled(int row) {
    if (!m_parent.isEnabled || !m_parent.actions || row < 0 ||
        row >= static_cast<int>(m_loadedRows.size())) {
        return false;
    }
    const std::vector<NativeListAction> actions = m_parent.actions(m_loadedRows.at(row));
    return std::any_of(actions.begin(), actions.end(),
                       [](const NativeListAction& action) { return action.enabled; });
}

// The occurrence alone is not enough: another data set can contain the same identity, and the same
// row can have new contents. Source and row value must both match too, and the list must be
// enabled.
bool NativeListTableView::stillShows(const OccurrenceID& occurrence,
                                     const std::optional<NativeListIdentity>& source,
                                     const std::any& row) const {
    const auto found = m_indexByOccurrence.find(occurrence);
    if (found == m_indexByOccurrence.end() || !m_parent.isEnabled) {
        return false;
    }
    const bool sameSource =
        (!m_loadedSource && !source) || (m_loadedSource && source && *m_loadedSource == *source);
    return sameSource && m_parent.rowsEqual(m_loadedRows.at(found->second), row);
}

// A menu may be chosen after the list changed: the action runs only on the same occurrence of
// the same row of the same data set, and only while its row still offers it enabled.
void NativeListTableView::runAction(const OccurrenceID& occurrence,
                                    const std::optional<NativeListIdentity>& source,
                                    const std::any& row, const QString& title) {
    if (!stillShows(occurrence, source, row) || !m_parent.actions) {
        return;
    }
    const std::any& current = m_loadedRows.at(m_indexByOccurrence.at(occurrence));
    // The actions are fetched afresh for the row as it is now. They stay in this local vector
    // while perform runs, so the function being run survives even if it causes the list to be
    // replaced.
    const std::vector<NativeListAction> actions = m_parent.actions(current);
    // The first action with this title is taken, so titles within one row should differ.
    const auto action = std::find_if(actions.begin(), actions.end(),
                                     [&](const NativeListAction& a) { return a.title == title; });
    if (action != actions.end() && action->enabled && action->perform) {
        action->perform();
    }
}

// Both the box in the table and the Space key end here. The new state is only passed to the caller
// and not stored; the box changes when isChecked says so.
void NativeListTableView::check(int row, bool checked) {
    if (m_applying || row < 0 || row >= static_cast<int>(m_loadedRows.size()) ||
        !m_parent.isEnabled) {
        return;
    }
    const std::any& value = m_loadedRows.at(row);
    if (m_parent.canCheck && !m_parent.canCheck(value)) {
        return;
    }
    if (m_parent.onCheck) {
        m_parent.onCheck(value, checked);
    }
}

}  // namespace corvane::views
