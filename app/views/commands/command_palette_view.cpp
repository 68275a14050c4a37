/*
 * Lets the user find and run a command while the query, the results and the selection all stay in
 * the store. Typing, arrow keys, hovering and clicking become store calls; the store's changed
 * signal then refills the model, moves the highlight or rewrites the search text. The model
 * borrows the store's result list instead of owning rows, and the delegate paints a row purely
 * from the model's roles. Scrolling is separate from highlighting: it follows arrow keys and query
 * changes, not the pointer.
 */
#include "views/commands/command_palette_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/icons.h"
#include "store/repository_command_catalog.h"
#include "store/repository_store.h"
#include "text/localized_text.h"
#include "views/kit/plain_label.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

constexpr int rowHeight = 54;
// Width of the column that a 16 pixel symbol is centred in, so titles line up from row to row.
constexpr int symbolWidth = 22;

}  // namespace

// Keeps only the address, so the vector must stay alive while the model points at it. The reset
// makes attached views drop their old indexes and ask for the row count again; a changed list has
// to be passed in again for them to notice.
void CommandPaletteModel::setCommands(const std::vector<store::RepositoryCommand>& commands) {
    beginResetModel();
    m_commands = &commands;
    endResetModel();
}

void CommandPaletteModel::setSelectedID(const std::optional<QString>& id) {
    // The old row has to be looked up before the id is replaced. Moving from row 2 to row 3 then
    // repaints just those two rows. An id that is no longer in the list gives no row and is
    // skipped.
    const std::optional<int> before = m_selectedID ? rowOf(*m_selectedID) : std::nullopt;
    m_selectedID = id;
    const std::optional<int> after = id ? rowOf(*id) : std::nullopt;
    for (const std::optional<int>& row : {before, after}) {
        if (row) {
            emit dataChanged(index(*row), index(*row), {selectedRole});
        }
    }
}

int CommandPaletteModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent reports zero.
    return parent.isValid() ? 0 : static_cast<int>(m_commands->size());
}

// Scans from the front, so the first match wins if an id occurs twice; an absent id gives nullopt.
std::optional<int> CommandPaletteModel::rowOf(const QString& id) const {
    for (std::size_t row = 0; row < m_commands->size(); ++row) {
        if ((*m_commands)[row].id == id) {
            return static_cast<int>(row);
        }
    }
    return std::nullopt;
}

QVariant CommandPaletteModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const store::RepositoryCommand& command = (*m_commands)[static_cast<std::size_t>(index.row())];
    const bool enabled = command.availability.isEnabled();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return command.title;
        case Qt::DecorationRole:
            return platform::symbolIcon(command.systemImage);
        case idRole:
            return command.id;
        case secondLineRole:
            // A disabled command must carry a reason, because the optional is dereferenced without
            // a check. An enabled command without a subtitle gives an empty string, which the
            // delegate takes as a one-line row.
            return enabled ? command.subtitle.value_or(QString())
                           : *command.availability.disabledReason;
        case Qt::AccessibleDescriptionRole:
        case Qt::ToolTipRole: {
            const QString second = enabled ? command.subtitle.value_or(QString())
                                           : *command.availability.disabledReason;
            // With neither subtitle nor reason to show, the tooltip and the accessible description
            // fall back to the category title.
            return second.isEmpty() ? store::repositoryCommandCategoryTitle(command.category)
                                    : second;
        }
        case categoryRole:
            return store::repositoryCommandCategoryTitle(command.category);
        case enabledRole:
            return enabled;
        case selectedRole:
            // Compared by id and not by row, so the highlight stays with its command when the
            // results are reordered.
            return m_selectedID && *m_selectedID == command.id;
        default:
            return {};
    }
}

void CommandPaletteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    painter->save();
    const QPalette& palette = option.palette;
    const bool enabled = index.data(CommandPaletteModel::enabledRole).toBool();
    const QRect rect = option.rect;
    if (index.data(CommandPaletteModel::selectedRole).toBool()) {
        QColor accent = colorFor(ColorRole::accent, palette);
        // Mostly transparent, so the text drawn over the highlight stays legible.
        accent.setAlphaF(0.14F);
        painter->fillRect(rect, accent);
    }
    const QRect content = rect.adjusted(14, 0, -14, 0);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QColor symbolColor =
        colorFor(enabled ? ColorRole::accent : ColorRole::secondary, palette);
    // Rendered at the device's pixel ratio to stay sharp on high-density screens, while the layout
    // below keeps counting in logical pixels.
    const QPixmap symbol =
        tintedPixmap(icon, QSize(16, 16), painter->device()->devicePixelRatioF(), symbolColor);
    painter->drawPixmap(content.left() + (symbolWidth - 16) / 2, rect.center().y() - 8, symbol);

    const QFont captionFont = textFont(TextStyle::caption, option.font);
    const QFontMetrics captionMetrics(captionFont);
    const QString category = index.data(CommandPaletteModel::categoryRole).toString();
    // The category is measured first because the title and second line get whatever width it
    // leaves.
    const int categoryWidth = captionMetrics.horizontalAdvance(category);
    const QColor secondary = colorFor(ColorRole::secondary, palette);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    painter->drawText(
        QRect(content.right() - categoryWidth, rect.top(), categoryWidth, rect.height()),
        Qt::AlignVCenter | Qt::AlignRight, category);

    const int textLeft = content.left() + symbolWidth + 12;
    // For a row 680 wide starting at x 0, content runs from 14 to 665 and text starts at 14 + 22 +
    // 12 = 48. A category 60 wide leaves 665 - 60 - 12 - 48 = 545. The lower bound of 0 keeps a
    // very long category from producing a negative width.
    const int textWidth = std::max(0, content.right() - categoryWidth - 12 - textLeft);
    const QFont titleFont = textFont(TextStyle::body, option.font);
    const QFontMetrics titleMetrics(titleFont);
    const QString second = index.data(CommandPaletteModel::secondLineRole).toString();
    // Title and second line are centred as one block. With line heights of 17 and 14 the block is
    // 17 + 3 + 14 = 34 high and starts 17 above the row's centre; without a second line the title
    // alone is centred.
    const int height = titleMetrics.height() + (second.isEmpty() ? 0 : 3 + captionMetrics.height());
    int top = rect.center().y() - height / 2;
    painter->setFont(titleFont);
    painter->setPen(enabled ? colorFor(ColorRole::primary, palette) : secondary);
    // Unclipped: a rectangle one line high cuts off what hangs below the descent, such as an
    // underscore in a branch name or a path.
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    if (!second.isEmpty()) {
        top += titleMetrics.height() + 3;
        QColor secondColor = secondary;
        if (!enabled) {
            // Multiplies the existing alpha instead of replacing it, so a secondary colour that is
            // already translucent still becomes fainter.
            secondColor.setAlphaF(secondColor.alphaF() * 0.6F);
        }
        painter->setFont(captionFont);
        painter->setPen(secondColor);
        painter->drawText(QRect(textLeft, top, textWidth, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                          captionMetrics.elidedText(second, Qt::ElideMiddle, textWidth));
    }
    QColor separator = colorFor(ColorRole::separator, palette);
    painter->setPen(separator);
    // The inset of 48 equals the text's left edge (14 + 22 + 12); change them together.
    painter->drawLine(rect.left() + 48, rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
}

QSize CommandPaletteDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex&) const {
    // The same height for every row is what allows the list to use uniform item sizes.
    return {option.rect.width(), rowHeight};
}

CommandPaletteView::CommandPaletteView(store::RepositoryStore& store, QWidget* parent)
    : SheetPanel(parent), m_store(store) {
    setObjectName(QStringLiteral("commandPalette"));
    setFixedSize(680, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(52);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    headerLayout->setSpacing(10);
    auto* magnifier = new QLabel(header);
    magnifier->setPixmap(tintedPixmap(platform::symbolIcon(QStringLiteral("magnifyingglass")),
                                      QSize(16, 16), devicePixelRatioF(),
                                      colorFor(ColorRole::secondary, palette())));
    headerLayout->addWidget(magnifier);
    m_search = new QLineEdit(header);
    m_search->setObjectName(QStringLiteral("commandPalette.search"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(LocalizedText::commandPaletteSearch());
    m_search->setText(store.commandPaletteQuery());
    headerLayout->addWidget(m_search, 1);
    m_close = new QToolButton(header);
    m_close->setAutoRaise(true);
    m_close->setIcon(platform::symbolIcon(QStringLiteral("xmark")));
    m_close->setToolTip(LocalizedText::actionClose());
    m_close->setAccessibleName(LocalizedText::actionClose());
    headerLayout->addWidget(m_close);
    layout->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);

    m_content = new QStackedWidget(this);
    m_empty = new QWidget(m_content);
    auto* empty = new QVBoxLayout(m_empty);
    empty->addStretch(1);
    auto* emptySymbol = new QLabel(m_empty);
    emptySymbol->setAlignment(Qt::AlignCenter);
    emptySymbol->setPixmap(platform::symbolIcon(QStringLiteral("magnifyingglass")).pixmap(40, 40));
    empty->addWidget(emptySymbol);
    QLabel* emptyTitle = plainLabel(LocalizedText::commandPaletteNoResults(), m_empty);
    emptyTitle->setFont(textFont(TextStyle::title, emptyTitle->font()));
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    QLabel* emptyHint = plainLabel(LocalizedText::commandPaletteNoResultsDescription(), m_empty);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setWordWrap(true);
    empty->addWidget(emptyHint);
    empty->addStretch(1);
    m_content->addWidget(m_empty);

    m_model = new CommandPaletteModel(this);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("commandPalette.results"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CommandPaletteDelegate(m_list));
    // Lets the view measure one row and reuse the result, which matters with thousands of
    // commands.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view's own selection is off because the highlight comes from the model's selectedRole.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Keyboard focus stays in the search field, so typing goes on working after a click in the
    // list.
    m_list->setFocusPolicy(Qt::NoFocus);
    // Without tracking, the entered signal below would fire only while a mouse button is held.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the list's width; long texts are elided, never scrolled sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);

    initialFocus = m_search;
    onEscape = [this] { m_store.dismissCommandPalette(); };
    m_search->installEventFilter(this);
    // textEdited reports user edits only, so the setText call in the store handler does not send
    // the query back to the store.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.setCommandPaletteQuery(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Return does nothing while no command is selected.
        if (const std::optional<QString>& id = m_store.selectedCommandPaletteID()) {
            m_store.runCommandPaletteEntry(*id);
        }
    });
    connect(m_close, &QToolButton::clicked, this, [this] { m_store.dismissCommandPalette(); });
    connect(m_list, &QListView::entered, this, [this](const QModelIndex& index) {
        m_store.selectCommandPaletteEntry(index.data(CommandPaletteModel::idRole).toString());
    });
    // Runs the clicked row by its own id, whatever the store has selected at that moment.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_store.runCommandPaletteEntry(index.data(CommandPaletteModel::idRole).toString());
    });
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::commandPaletteResults:
                reloadResults();
                break;
            case StoreProperty::selectedCommandPaletteID:
                reloadSelection();
                break;
            case StoreProperty::commandPaletteQuery:
                // Text that came from this field already matches. Setting it again would move the
                // cursor to the end and clear the undo history in the middle of typing.
                if (m_search->text() != m_store.commandPaletteQuery()) {
                    m_search->setText(m_store.commandPaletteQuery());
                }
                scrollToSelection(false);
                break;
            default:
                break;
        }
    });
    // The signal reports later changes only, so the current results are loaded once here.
    reloadResults();
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            m_store.moveCommandPaletteSelection(key->key() == Qt::Key_Down ? 1 : -1);
            scrollToSelection(true);
            // Consumes the key so the line edit does not handle it too.
            return true;
        }
    }
    return SheetPanel::eventFilter(watched, event);
}

void CommandPaletteView::reloadResults() {
    // Commands go in before the selection, since setSelectedID looks its rows up in the current
    // list.
    m_model->setCommands(m_store.commandPaletteResults());
    m_model->setSelectedID(m_store.selectedCommandPaletteID());
    m_content->setCurrentWidget(m_store.commandPaletteResults().empty() ? m_empty : m_list);
}

// Deliberately does not scroll: hovering also changes the selection, and scrolling then would move
// the rows under the pointer.
void CommandPaletteView::reloadSelection() {
    m_model->setSelectedID(m_store.selectedCommandPaletteID());
}

// Arrow keys centre the selected row, while a query change puts it at the top. The scroll position
// is left alone when nothing is selected or the id is not among the model's rows.
void CommandPaletteView::scrollToSelection(bool centred) {
    const std::optional<QString>& id = m_store.selectedCommandPaletteID();
    if (!id) {
        return;
    }
    if (const std::optional<int> row = m_model->rowOf(*id)) {
        m_list->scrollTo(m_model->index(*row), centred ? QAbstractItemView::PositionAtCenter
                                                       : QAbstractItemView::PositionAtTop);
    }
}

}  // namespace corvane::views
