/*
 * Paints the sidebar's rows and turns clicks and hovering on their small controls into signals and
 * tool tips. paint finds the row in m_model by index, takes its indent from leadingInset and its
 * words from rowTitle and rowCaption, then draws by kind; open, marked and counted states come
 * from m_marks. Painting, clicks and tips share sectionParts for a section header, and painting
 * and clicks share remoteDisclosure for a remote's chevron. What is drawn and what reacts
 * therefore match as long as they are given the same rectangle and font.
 */
#include "views/library/repository_sidebar_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

#include "platform/icons.h"
#include "store/remote_url_mask.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/elided_label.h"
#include "views/kit/plain_label.h"
#include "views/kit/relative_date.h"
#include "views/kit/text_styles.h"
#include "views/library/repository_sidebar_table_model.h"

namespace corvane::views {

using bindings::BranchInfo;
using bindings::RemoteBranchInfo;
using bindings::RemoteInfo;
using bindings::StashEntry;
using bindings::TagInfo;
using store::WorkspaceSection;
using text::LocalizedText;
using Row = RepositorySidebarRow;
using Kind = RepositorySidebarRow::Kind;

namespace {

// Reads the bytes as UTF-8, as QString::fromStdString does.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The last non-empty piece of a "/"-separated name; the whole name when it has none.
QString shortTitle(const QString& name) {
    // Skipping empty parts ignores doubled and trailing slashes: "feature/login" gives "login" and
    // "a//b/" gives "b". A name of "/" has no pieces and comes back whole, so a row is not left
    // without a title.
    const QStringList pieces = name.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? name : pieces.last();
}

// Counts the levels of a name for the indent: "feature/ui/login" has 3 and "main" has 1. An empty
// name also counts as 1, so that callers can subtract one without going below zero.
qsizetype pieceCount(const std::string& name) {
    return std::max<qsizetype>(1, qs(name).split(u'/', Qt::SkipEmptyParts).size());
}

QString sectionSymbol(RepositorySidebarSection section) {
    switch (section) {
        case RepositorySidebarSection::branches:
            return QStringLiteral("arrow.triangle.branch");
        case RepositorySidebarSection::tags:
            return QStringLiteral("tag");
        case RepositorySidebarSection::remotes:
            return QStringLiteral("cloud");
        case RepositorySidebarSection::stashes:
            return QStringLiteral("archivebox");
    }
    // Reached just for a value outside the enum. With no default case, compilers can warn when a
    // new section is added without a symbol.
    return {};
}

QString workspaceSymbol(WorkspaceSection section) {
    switch (section) {
        case WorkspaceSection::fileStatus:
            return QStringLiteral("arrow.triangle.branch");
        case WorkspaceSection::conflicts:
            return QStringLiteral("exclamationmark.triangle.fill");
        case WorkspaceSection::worktrees:
            return QStringLiteral("folder.badge.gearshape");
        case WorkspaceSection::submodules:
            return QStringLiteral("shippingbox");
        case WorkspaceSection::lfs:
            return QStringLiteral("externaldrive");
        case WorkspaceSection::reflog:
            return QStringLiteral("arrow.uturn.backward.circle");
        // The other sections have no symbol and give an empty name.
        default:
            return {};
    }
}

// Centres a square symbol in its frame: size 14 in a frame 16 wide starts 1 pixel in, and size 10
// in a button 20 wide starts 5 in. A symbol larger than its frame sticks out on both sides.
void drawSymbol(QPainter& painter, const QString& symbol, const QRect& frame, int size,
                const QColor& color) {
    const QRect place(frame.left() + (frame.width() - size) / 2,
                      frame.top() + (frame.height() - size) / 2, size, size);
    // The device's pixel ratio is passed along so that the symbol can be made for the screen's
    // real density, while its place and size stay in logical pixels.
    painter.drawPixmap(place.topLeft(),
                       tintedPixmap(platform::symbolIcon(symbol), QSize(size, size),
                                    painter.device()->devicePixelRatioF(), color));
}

// Draws one line of text elided to the width and answers where it ended.
int drawLine(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
             const QColor& color, Qt::TextElideMode mode = Qt::ElideRight) {
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetrics metrics(font);
    QString shown = text;
    // A stash message can hold line breaks. They become spaces before measuring, so the text is
    // measured and drawn as the same single line.
    shown.replace(u'\n', u' ');
    // In a very narrow sidebar the computed width can be zero or negative; it is raised to 1
    // before eliding.
    const QString elided = metrics.elidedText(shown, mode, std::max(1, rect.width()));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    // Measured on the elided text, so the answer is where the visible text ends: a rectangle
    // starting at 40 with 55 pixels of shown text gives 95.
    return rect.left() + metrics.horizontalAdvance(elided);
}

}  // namespace

RepositorySidebarDelegate::RepositorySidebarDelegate(const RepositorySidebarTableModel& model,
                                                     QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// Distance from the row's left edge to where paint starts its content. Names with slashes are
// indented by 18 pixels per level, so they sit under their folders.
int RepositorySidebarDelegate::leadingInset(const Row& row) {
    switch (row.kind) {
        case Kind::workspaceHeader:
        case Kind::repositoryHeader:
        case Kind::section:
            return 10;
        case Kind::workspace:
            return 30;
        case Kind::loading:
        case Kind::message:
        case Kind::tag:
        case Kind::stash:
            return 38;
        case Kind::remote:
            return 34;
        case Kind::branch:
            // "main" has one piece and gets 38; "feature/ui/login" has three and gets 38 + 18 * 2
            // = 74.
            return 38 + 18 * static_cast<int>(pieceCount(row.as<BranchInfo>().displayName) - 1);
        case Kind::remoteBranch:
            // The same steps as for local branches, but 20 pixels further in, because these rows
            // sit beneath a remote.
            return 58 +
                   18 * static_cast<int>(pieceCount(row.as<RemoteBranchInfo>().displayName) - 1);
        case Kind::branchFolder: {
            const auto& folder = row.as<RepositorySidebarBranchFolder>();
            // A folder starts 14 pixels left of a branch on its level, which is the room its
            // chevron takes. At depth 1 a local folder gets 18 + 24 = 42 and its icon lands at 56,
            // just where the icon of "feature/login" is (38 + 18).
            return 18 * folder.depth + (folder.isRemote ? 44 : 24);
        }
    }
    return 10;
}

// The order here is the order from left to right in the header. sectionParts both counts and
// places these buttons, so adding one here also changes the room left for the title.
std::vector<RepositorySidebarSectionButton> RepositorySidebarDelegate::sectionButtons(
    RepositorySidebarSection section) {
    if (section == RepositorySidebarSection::branches) {
        return {RepositorySidebarSectionButton::add};
    }
    return {RepositorySidebarSectionButton::refresh, RepositorySidebarSectionButton::add};
}

// Titles come in normal case. The header is painted in capitals, so code that measures or draws it
// has to call toUpper itself, as sectionParts and rowTitle do.
QString RepositorySidebarDelegate::sectionTitle(RepositorySidebarSection section) {
    switch (section) {
        case RepositorySidebarSection::branches:
            return LocalizedText::branchLocal();
        case RepositorySidebarSection::tags:
            return LocalizedText::tagTitle();
        case RepositorySidebarSection::remotes:
            return LocalizedText::remoteTitle();
        case RepositorySidebarSection::stashes:
            return LocalizedText::stashTitle();
    }
    return {};
}

// Text of a button's tool tip.
QString RepositorySidebarDelegate::sectionButtonText(RepositorySidebarSection section,
                                                     RepositorySidebarSectionButton button) {
    const bool add = button == RepositorySidebarSectionButton::add;
    switch (section) {
        // The button is not looked at here: sectionButtons gives this section just the add button.
        case RepositorySidebarSection::branches:
            return LocalizedText::branchCreate();
        case RepositorySidebarSection::tags:
            return add ? LocalizedText::tagCreate() : LocalizedText::tagRefresh();
        case RepositorySidebarSection::remotes:
            return add ? LocalizedText::remoteAdd() : LocalizedText::remoteRefresh();
        case RepositorySidebarSection::stashes:
            return add ? LocalizedText::stashCreate() : LocalizedText::stashRefresh();
    }
    return {};
}

// Covers more sections than workspaceSymbol does: history, remotes, tags and stashes have a title
// but no symbol there.
QString RepositorySidebarDelegate::workspaceTitle(WorkspaceSection section) {
    switch (section) {
        case WorkspaceSection::fileStatus:
            return LocalizedText::sidebarFileStatus();
        case WorkspaceSection::conflicts:
            return LocalizedText::conflictTitle();
        case WorkspaceSection::worktrees:
            return LocalizedText::worktreeTitle();
        case WorkspaceSection::submodules:
            return LocalizedText::submoduleTitle();
        case WorkspaceSection::lfs:
            return LocalizedText::lfsTitle();
        case WorkspaceSection::reflog:
            return LocalizedText::reflogTitle();
        case WorkspaceSection::history:
            return LocalizedText::sidebarHistory();
        case WorkspaceSection::remotes:
            return LocalizedText::remoteTitle();
        case WorkspaceSection::tags:
            return LocalizedText::tagTitle();
        case WorkspaceSection::stashes:
            return LocalizedText::stashTitle();
    }
    return {};
}

// Lays out a section header from left to right: chevron, title, buttons. paint, editorEvent and
// helpEvent each compute it afresh, so they must pass the row's rectangle and the view's base
// font, not a font already styled.
RepositorySidebarDelegate::SectionParts RepositorySidebarDelegate::sectionParts(
    RepositorySidebarSection section, const QRect& rect, const QFont& font) {
    SectionParts parts;
    const int left = rect.left() + 10;
    parts.disclosure = QRect(left, rect.top(), 16, rect.height());
    const QFontMetrics metrics(textFont(TextStyle::sectionHeading, font));
    // QRect::right() is left + width - 1, hence the + 1. For a row starting at 0, the chevron
    // covers 10 to 25 and the title starts at 30.
    const int titleLeft = parts.disclosure.right() + 1 + 4;
    const auto buttons = static_cast<int>(sectionButtons(section).size());
    // The buttons follow the title; a title too long for the row gives way to them.
    const int available = rect.right() - 8 - buttons * 22 - titleLeft;
    // 18 and 4 are the icon and gap that paint's heading puts before the text, and 6 is slack. The
    // text is measured in capitals because it is painted so; measured in normal case it could be
    // cut short. A text of 40 pixels wants 68.
    const int wanted = 18 + 4 + metrics.horizontalAdvance(sectionTitle(section).toUpper()) + 6;
    // The smaller of the two widths wins, but not below zero. With 117 available, a wanted 68 is
    // kept and a wanted 128 is cut to 117.
    parts.title =
        QRect(titleLeft, rect.top(), std::max(0, std::min(wanted, available)), rect.height());
    // Buttons start 4 pixels after the title, not at the row's right edge. A title from 30 with
    // width 68 ends at 97, so two buttons stand at 102 and 124.
    int x = parts.title.right() + 1 + 4;
    for (const RepositorySidebarSectionButton button : sectionButtons(section)) {
        parts.buttons.emplace_back(button, QRect(x, rect.top() + (rect.height() - 20) / 2, 20, 20));
        x += 20 + 2;
    }
    return parts;
}

// The strip in which a remote's chevron is drawn and clicked. The 34 is the remote's leadingInset,
// so the two must change together. In a row starting at 0 it covers 32 to 45 at full height, and
// the remote's icon starts at 51, outside it.
QRect RepositorySidebarDelegate::remoteDisclosure(const QRect& rect) {
    return QRect(rect.left() + 34 - 2, rect.top(), 14, rect.height());
}

bool RepositorySidebarDelegate::isOpen(const Row& row) const {
    // While a filter is set, sections, folders and remotes all count as open, so that matches
    // inside them are not hidden. The stored state is not touched and applies again once the
    // filter is cleared.
    const bool filtering = !trimmedSidebarFilter(m_marks.scene.filterText).isEmpty();
    switch (row.kind) {
        case Kind::section:
            switch (row.section) {
                case RepositorySidebarSection::branches:
                    return filtering || m_marks.scene.branchesExpanded;
                case RepositorySidebarSection::tags:
                    return filtering || m_marks.scene.tagsExpanded;
                case RepositorySidebarSection::remotes:
                    return filtering || m_marks.scene.remotesExpanded;
                case RepositorySidebarSection::stashes:
                    return filtering || m_marks.scene.stashesExpanded;
            }
            return false;
        case Kind::branchFolder:
            // The scene remembers what is collapsed, not what is open, so a folder or remote it
            // has no entry for starts open. Folders are looked up by full name, since the same
            // title can occur under different parents.
            return filtering || !m_marks.scene.collapsedBranchFolders.contains(
                                    row.as<RepositorySidebarBranchFolder>().fullName);
        case Kind::remote:
            return filtering || !m_marks.scene.collapsedRemoteNames.contains(
                                    qs(row.as<RemoteInfo>().displayName));
        default:
            return false;
    }
}

// Tells whether the row stands for what the main area shows now. This is separate from the view's
// own selection, which paint reads from the style option; a row can have either without the other.
bool RepositorySidebarDelegate::isMarked(const Row& row) const {
    const bool history = m_marks.section == WorkspaceSection::history;
    switch (row.kind) {
        case Kind::branch:
            return history &&
                   m_marks.history.localBranchName == qs(row.as<BranchInfo>().displayName);
        case Kind::tag: {
            const QString name = qs(row.as<TagInfo>().displayName);
            // A tag can be marked from two places: as the reference whose history is shown, or as
            // the selected tag of the tags page.
            return (history && m_marks.history.tagName == name) ||
                   (m_marks.section == WorkspaceSection::tags && m_marks.selectedTagName == name);
        }
        case Kind::remote:
            return m_marks.section == WorkspaceSection::remotes &&
                   m_marks.selectedRemoteName == qs(row.as<RemoteInfo>().displayName);
        case Kind::remoteBranch:
            // Compared by full name, unlike local branches: the display name leaves out the
            // remote, so "main" could match a row under each of several remotes.
            return history &&
                   m_marks.history.remoteBranchFullName == qs(row.as<RemoteBranchInfo>().fullName);
        case Kind::stash:
            return m_marks.section == WorkspaceSection::stashes &&
                   m_marks.selectedStashReference == qs(row.as<StashEntry>().reference);
        default:
            return false;
    }
}

// Zero means that no badge is drawn, so a row without a count and a row with nothing to count look
// the same.
std::size_t RepositorySidebarDelegate::badgeCount(const Row& row) const {
    if (row.kind != Kind::workspace) {
        return 0;
    }
    switch (row.workspace) {
        case WorkspaceSection::conflicts:
            return m_marks.conflictCount;
        case WorkspaceSection::worktrees:
            return m_marks.worktreeCount;
        case WorkspaceSection::submodules:
            return m_marks.submoduleCount;
        default:
            return 0;
    }
}

// The row's main text. Names from the repository go through visibleName or visibleTextOf, so
// hidden characters in them are spelled out instead of changing how the row reads.
QString RepositorySidebarDelegate::rowTitle(const Row& row) const {
    switch (row.kind) {
        case Kind::workspaceHeader:
            return LocalizedText::sidebarWorkspace().toUpper();
        case Kind::repositoryHeader:
            return LocalizedText::sidebarRepository().toUpper();
        case Kind::workspace:
            return workspaceTitle(row.workspace);
        case Kind::section:
            return sectionTitle(row.section).toUpper();
        case Kind::loading:
            // This row has no words; paint draws a spinner for it.
            return {};
        case Kind::message:
            return row.message;
        case Kind::branch:
            // Just the last piece is shown, as the folder rows above carry the rest:
            // "feature/ui/login" reads "login". The name is cut before hidden characters are
            // spelled out, so the split works on the real name.
            return text::visibleName(shortTitle(qs(row.as<BranchInfo>().displayName)));
        case Kind::branchFolder:
            return text::visibleName(row.as<RepositorySidebarBranchFolder>().title);
        case Kind::tag:
            return store::visibleTextOf(row.as<TagInfo>().displayName);
        case Kind::remote:
            return store::visibleTextOf(row.as<RemoteInfo>().displayName);
        case Kind::remoteBranch:
            return text::visibleName(shortTitle(qs(row.as<RemoteBranchInfo>().displayName)));
        case Kind::stash:
            return store::visibleTextOf(row.as<StashEntry>().message);
    }
    return {};
}

// The second, smaller line of a row. An empty result matters: paint then centres the title alone.
QString RepositorySidebarDelegate::rowCaption(const Row& row) const {
    static const QString separator = QStringLiteral(" · ");
    switch (row.kind) {
        case Kind::branch: {
            const BranchInfo& branch = row.as<BranchInfo>();
            // Without an upstream there is nothing to be ahead of or behind, so the row stays on
            // one line.
            if (!branch.upstreamDisplayName) {
                return {};
            }
            // An upstream that is gone cannot be counted against, so its notice takes the place of
            // the ahead and behind numbers.
            return store::visibleTextOf(*branch.upstreamDisplayName) + separator +
                   (branch.upstreamGone
                        ? LocalizedText::sidebarUpstreamGone()
                        : LocalizedText::sidebarAheadBehind(branch.ahead, branch.behind));
        }
        case Kind::tag: {
            const TagInfo& tag = row.as<TagInfo>();
            // The first 8 characters of the id are enough to recognise the commit; a shorter id is
            // shown whole.
            return qs(tag.targetOid).left(8) + separator +
                   (tag.kind == bindings::TagKind::annotated ? LocalizedText::tagAnnotated()
                                                             : LocalizedText::tagLightweight());
        }
        case Kind::remote:
            // Masking comes first, so hidden characters are spelled out in the address as it will
            // be shown.
            return text::visibleName(store::maskedRemoteUrl(qs(row.as<RemoteInfo>().fetchUrl)));
        case Kind::stash: {
            const StashEntry& stash = row.as<StashEntry>();
            QStringList pieces;
            // createdAt is in seconds since 1970. Empty pieces are dropped before joining: a stash
            // without a branch reads as reference and date with one separator between them, not
            // two.
            for (const QString& piece :
                 {qs(stash.reference), store::visibleTextOf(stash.branch),
                  relativeDateText(QDateTime::fromSecsSinceEpoch(stash.createdAt))}) {
                if (!piece.isEmpty()) {
                    pieces.append(piece);
                }
            }
            return pieces.join(separator);
        }
        default:
            return {};
    }
}

// Shortens a branch's caption so that the ahead and behind state survives in a narrow sidebar. The
// row must be a branch row, as its record is read without a check, and the font must be the one
// the caption is drawn in.
QString RepositorySidebarDelegate::fittedBranchCaption(const Row& row, const QFont& font,
                                                       int width) const {
    const QString full = rowCaption(row);
    const BranchInfo& branch = row.as<BranchInfo>();
    const QFontMetrics metrics(font);
    // Without an upstream the full caption is empty, and returning here also keeps the optional
    // from being dereferenced below.
    if (!branch.upstreamDisplayName || metrics.horizontalAdvance(full) <= width) {
        return full;
    }
    // The state after the upstream's name stays whole: the name gives way first, in its middle.
    const QString state =
        QStringLiteral(" · ") + (branch.upstreamGone ? LocalizedText::sidebarUpstreamGone()
                                                     : LocalizedText::statusCompactAheadBehind(
                                                           branch.ahead, branch.behind));
    // The name gets what the state leaves over: with 120 pixels in all and a state of 50, it is
    // cut to 70. If the state alone is wider than the row, the room is 0 and drawLine later cuts
    // the end of the line.
    const int room = std::max(0, width - metrics.horizontalAdvance(state));
    return metrics.elidedText(store::visibleTextOf(*branch.upstreamDisplayName), Qt::ElideMiddle,
                              room) +
           state;
}

QSize RepositorySidebarDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    // Rows share one height whatever their kind. Before the view has given a width, 200 stands in
    // for it.
    return {option.rect.width() > 0 ? option.rect.width() : 200, rowHeight};
}

// Draws the background first, works out colours and fonts for the selected or plain state, then
// draws the content by kind. The lambdas below share those colours and the row's edges.
void RepositorySidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // Checked before the lookup, as an index at or past the row count has no row behind it.
    if (index.row() >= m_model.count()) {
        return;
    }
    const Row& row = m_model.row(index.row());
    QStyleOptionViewItem background = option;
    // Fills in the state and the model's data for the style. The text is then cleared, since the
    // style should draw just the panel, such as the selection and hover, and the words are drawn
    // below.
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    // An option may come without a widget; the application's style is used then.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    // On a selected row the normal colours could be hard to read against the highlight, so text
    // and accent both switch to the palette's highlighted text colour.
    const QColor primary =
        selected ? palette.color(QPalette::HighlightedText) : colorFor(ColorRole::primary, palette);
    QColor secondary = selected ? palette.color(QPalette::HighlightedText)
                                : colorFor(ColorRole::secondary, palette);
    // Selected, both text colours start out the same; the lower opacity keeps captions quieter
    // than titles.
    if (selected) {
        secondary.setAlphaF(0.8);
    }
    const QColor accent = selected ? primary : colorFor(ColorRole::accent, palette);
    const QFont base = option.font;
    const QFont rowFont = textFont(TextStyle::row, base);
    const QFont captionFont = textFont(TextStyle::caption, base);
    const QRect rect = option.rect;
    const int left = rect.left() + leadingInset(row);
    // The same 8 pixel margin as in sectionParts.
    const int right = rect.right() - 8;

    // The painter is shared with the rows drawn after this one. The cases below change its pen,
    // brush and font, so each must leave by break and reach restore(); a return from inside the
    // switch would skip it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    auto twoLines = [&](int x, const QString& title, const QFont& titleFont,
                        const QColor& titleColor, const QString& caption,
                        Qt::TextElideMode captionMode) {
        if (caption.isEmpty()) {
            drawLine(*painter, QRect(x, rect.top(), right - x, rect.height()), title, titleFont,
                     titleColor);
            return;
        }
        const int titleHeight = QFontMetrics(titleFont).height();
        const int captionHeight = QFontMetrics(captionFont).height();
        // Centres title, a gap of 1 and caption as one block. In a row 40 high, with lines of 16
        // and 13, the block starts at (40 - 16 - 13 - 1) / 2 = 5 and the caption at 22.
        const int top = rect.top() + (rect.height() - titleHeight - captionHeight - 1) / 2;
        drawLine(*painter, QRect(x, top, right - x, titleHeight), title, titleFont, titleColor);
        drawLine(*painter, QRect(x, top + titleHeight + 1, right - x, captionHeight), caption,
                 captionFont, secondary, captionMode);
    };
    // Draws icon and title between x and end, where end is the first pixel not to be used. The 22
    // taken off the width is the icon's 18 and the gap of 4, the same numbers sectionParts
    // reserves.
    auto heading = [&](int x, int end, const QString& symbol, const QString& title) {
        QColor symbolColor = selected ? primary : colorFor(ColorRole::accent, palette);
        // Multiplied rather than set, so a colour that is already partly transparent stays so in
        // proportion.
        symbolColor.setAlphaF(symbolColor.alphaF() * 0.7);
        drawSymbol(*painter, symbol, QRect(x, rect.top(), 18, rect.height()), 13, symbolColor);
        return drawLine(*painter, QRect(x + 18 + 4, rect.top(), end - x - 22, rect.height()), title,
                        textFont(TextStyle::sectionHeading, base), secondary);
    };

    switch (row.kind) {
        case Kind::workspaceHeader:
            heading(left, right, QStringLiteral("desktopcomputer"), rowTitle(row));
            break;
        case Kind::repositoryHeader:
            heading(left, right, QStringLiteral("folder"), rowTitle(row));
            break;
        case Kind::section: {
            // Given the base font, as editorEvent does with option.font; another font here would
            // move the painted title and buttons away from where clicks are tested.
            const SectionParts parts = sectionParts(row.section, rect, base);
            drawSymbol(
                *painter,
                isOpen(row) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                parts.disclosure, 9, secondary);
            // right() is the last pixel inside the title, so 1 is added to get the end that
            // heading expects.
            heading(parts.title.left(), parts.title.right() + 1, sectionSymbol(row.section),
                    rowTitle(row));
            for (const auto& [button, place] : parts.buttons) {
                drawSymbol(*painter,
                           button == RepositorySidebarSectionButton::add
                               ? QStringLiteral("plus")
                               : QStringLiteral("arrow.clockwise"),
                           place, 10, secondary);
            }
            break;
        }
        case Kind::workspace: {
            // Conflicts keep their orange even on a selected row, as a warning; other symbols
            // follow the selection.
            const QColor symbolColor =
                row.workspace == WorkspaceSection::conflicts
                    ? colorFor(ColorRole::orange, palette)
                    : (selected ? primary : colorFor(ColorRole::accent, palette));
            drawSymbol(*painter, workspaceSymbol(row.workspace),
                       QRect(left, rect.top(), 16, rect.height()), 14, symbolColor);
            int end = right;
            if (const std::size_t count = badgeCount(row); count > 0) {
                const QString text = QString::number(count);
                const QFontMetrics metrics(captionFont);
                // At least 18 wide, so a single digit still gets a rounded pill: 7 pixels of text
                // need 17 and get 18, while 30 pixels get 40. The radius of 8 is half the height
                // of 16.
                const int width = std::max(18, metrics.horizontalAdvance(text) + 10);
                const QRect badge(right - width, rect.center().y() - 8, width, 16);
                QColor fill = secondary;
                fill.setAlphaF(0.18);
                painter->setPen(Qt::NoPen);
                painter->setBrush(fill);
                painter->drawRoundedRect(badge, 8, 8);
                painter->setFont(captionFont);
                painter->setPen(primary);
                painter->drawText(badge, Qt::AlignCenter, text);
                // The title now ends 6 pixels before the badge, so a long one is elided instead of
                // running beneath it.
                end = badge.left() - 6;
            }
            // The text starts after the icon's 16 pixels and a gap of 7, which make the 23 taken
            // off the width.
            drawLine(*painter, QRect(left + 16 + 7, rect.top(), end - left - 23, rect.height()),
                     rowTitle(row), textFont(TextStyle::body, base), primary);
            break;
        }
        case Kind::loading: {
            // A small still spinner: the list repaints on its own once the load ends.
            QPen pen(secondary, 2);
            pen.setCapStyle(Qt::RoundCap);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This
            // one starts at the top and covers 270 degrees, leaving the upper right quarter open.
            painter->drawArc(QRect(left, rect.center().y() - 6, 12, 12), 90 * 16, 270 * 16);
            break;
        }
        case Kind::message: {
            const QFontMetrics metrics(captionFont);
            // Shows as many whole lines as fit, from 1 to 3. With a height of 40 and a line
            // spacing of 14, (40 - 2) / 14 gives 2. The lower limit keeps one line even when the
            // font is taller than the row.
            const int fitting =
                std::max(1, std::min(3, (rect.height() - 2) / metrics.lineSpacing()));
            const QStringList lines = elidedLines(row.message, captionFont, right - left, fitting);
            const int total = static_cast<int>(lines.size()) * metrics.lineSpacing();
            // The lines are centred as a block by the number really returned, so a short message
            // sits in the middle too.
            int top = rect.top() + (rect.height() - total) / 2;
            // An error stays red even on a selected row.
            const QColor color = row.isError ? colorFor(ColorRole::red, palette) : secondary;
            for (const QString& line : lines) {
                drawLine(*painter, QRect(left, top, right - left, metrics.lineSpacing()), line,
                         captionFont, color);
                top += metrics.lineSpacing();
            }
            break;
        }
        case Kind::branch: {
            const BranchInfo& branch = row.as<BranchInfo>();
            // The checked-out branch and the marked one both get the accent and heavier title, but
            // the check mark symbol is kept for the checked-out branch alone, so the two can be
            // told apart.
            const bool emphasised = branch.isHead || isMarked(row);
            drawSymbol(
                *painter,
                branch.isHead ? QStringLiteral("checkmark.circle.fill")
                              : QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
                QRect(left, rect.top(), 16, rect.height()), 14, emphasised ? accent : secondary);
            QFont titleFont = rowFont;
            if (emphasised) {
                titleFont.setWeight(QFont::DemiBold);
            }
            const int x = left + 16 + 7;
            // The caption is fitted to right - x, the same width twoLines gives its lines. If the
            // two differed, drawLine could cut off the state that fittedBranchCaption keeps whole.
            twoLines(x, rowTitle(row), titleFont, primary,
                     fittedBranchCaption(row, captionFont, right - x), Qt::ElideRight);
            break;
        }
        case Kind::branchFolder: {
            const bool open = isOpen(row);
            // The chevron is 9 wide in a frame of 7, so drawSymbol starts it 1 pixel left of the
            // frame, at (7 - 9) / 2. The frame's width counts for the spacing: 7, a gap of 7, the
            // icon's 16 and a gap of 7 make the 37 used for the title.
            drawSymbol(*painter,
                       open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                       QRect(left, rect.top(), 7, rect.height()), 9, secondary);
            drawSymbol(*painter, open ? QStringLiteral("folder.fill") : QStringLiteral("folder"),
                       QRect(left + 7 + 7, rect.top(), 16, rect.height()), 14, secondary);
            drawLine(*painter, QRect(left + 37, rect.top(), right - left - 37, rect.height()),
                     rowTitle(row), rowFont, primary);
            break;
        }
        case Kind::tag: {
            // An annotated tag gets the filled symbol and a lightweight one the outline; the
            // caption says the same in words.
            const bool annotated = row.as<TagInfo>().kind == bindings::TagKind::annotated;
            drawSymbol(*painter, annotated ? QStringLiteral("tag.fill") : QStringLiteral("tag"),
                       QRect(left, rect.top(), 16, rect.height()), 14,
                       isMarked(row) ? accent : secondary);
            twoLines(left + 16 + 7, rowTitle(row), rowFont, primary, rowCaption(row),
                     Qt::ElideRight);
            break;
        }
        case Kind::remote: {
            // Drawn in the rectangle that editorEvent tests, so the chevron and its click area
            // move together.
            drawSymbol(
                *painter,
                isOpen(row) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                remoteDisclosure(rect), 9, secondary);
            const int x = left + 10 + 7;
            drawSymbol(*painter, QStringLiteral("network"), QRect(x, rect.top(), 16, rect.height()),
                       14, isMarked(row) ? accent : secondary);
            // The address is shortened in its middle, which keeps both the host at its start and
            // the repository's name at its end in sight.
            twoLines(x + 16 + 7, rowTitle(row), rowFont, primary, rowCaption(row), Qt::ElideMiddle);
            break;
        }
        case Kind::remoteBranch: {
            const bool marked = isMarked(row);
            drawSymbol(*painter, QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
                       QRect(left, rect.top(), 16, rect.height()), 14, marked ? accent : secondary);
            QFont titleFont = rowFont;
            if (marked) {
                titleFont.setWeight(QFont::DemiBold);
            }
            // rowCaption has nothing for a remote branch, so the title is drawn directly as one
            // centred line.
            drawLine(*painter, QRect(left + 23, rect.top(), right - left - 23, rect.height()),
                     rowTitle(row), titleFont, primary);
            break;
        }
        case Kind::stash:
            drawSymbol(*painter, QStringLiteral("archivebox"),
                       QRect(left, rect.top(), 16, rect.height()), 14,
                       isMarked(row) ? accent : secondary);
            twoLines(left + 16 + 7, rowTitle(row), rowFont, primary, rowCaption(row),
                     Qt::ElideRight);
            break;
    }
    painter->restore();
}

// Returning true says that the click was dealt with here; false leaves it to the view, as for rows
// that are selected in the usual way. Signals go out on release, while the press on the same place
// is taken silently, so the view does not act on half a click.
bool RepositorySidebarDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                            const QStyleOptionViewItem& option,
                                            const QModelIndex& index) {
    if (index.row() >= m_model.count()) {
        return false;
    }
    // Qt sends a double click in place of the second press. Counting it as a press means that two
    // quick clicks on a chevron are both taken here, each with its own release.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Other buttons are left to the view.
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint point = mouse->position().toPoint();
    const Row& row = m_model.row(index.row());
    switch (row.kind) {
        case Kind::section: {
            // Computed from option.rect and option.font, the values paint also uses, so the tested
            // areas are those on screen.
            const SectionParts parts = sectionParts(row.section, option.rect, option.font);
            if (release) {
                if (parts.disclosure.contains(point)) {
                    emit sectionDisclosureClicked(row.section);
                } else if (parts.title.contains(point)) {
                    emit sectionTitleClicked(row.section);
                } else {
                    // The areas do not overlap, as buttons are placed after the title. A click in
                    // a gap between them matches none and sends no signal.
                    for (const auto& [button, place] : parts.buttons) {
                        if (place.contains(point)) {
                            emit sectionButtonClicked(row.section, button);
                        }
                    }
                }
            }
            // The whole header is taken, gaps included, so a click on it is not passed on as a
            // click on a list row.
            return true;
        }
        case Kind::branchFolder:
            if (release) {
                // A folder reacts over its full width, not just on its chevron, since it has
                // nothing else to open.
                emit folderClicked(row.as<RepositorySidebarBranchFolder>());
            }
            return true;
        case Kind::remote:
            // Just the chevron folds a remote. Elsewhere on the row the answer is false for press
            // and release alike, so the remote itself can still be selected.
            if (remoteDisclosure(option.rect).contains(point)) {
                if (release) {
                    emit remoteDisclosureClicked(qs(row.as<RemoteInfo>().displayName));
                }
                return true;
            }
            return false;
        // These rows have nothing to click, so their events are taken and dropped.
        case Kind::workspaceHeader:
        case Kind::repositoryHeader:
        case Kind::loading:
        case Kind::message:
            return true;
        // Workspace, branch, tag, remote branch and stash rows are left to the view.
        default:
            return false;
    }
}

// Shows a tip for the small symbol buttons of a section header, which carry no text of their own.
// Other places fall through to the base class, which uses the tip the model gives for the index,
// if there is one.
bool RepositorySidebarDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.row() < m_model.count()) {
        const Row& row = m_model.row(index.row());
        if (row.kind == Kind::section) {
            const SectionParts parts = sectionParts(row.section, option.rect, option.font);
            for (const auto& [button, place] : parts.buttons) {
                // event->pos() is compared with the areas from sectionParts, while the tip is
                // placed by the global position. Both are needed, as showText expects screen
                // coordinates.
                if (place.contains(event->pos())) {
                    QToolTip::showText(event->globalPos(),
                                       plainToolTip(sectionButtonText(row.section, button)), view);
                    return true;
                }
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace corvane::views
