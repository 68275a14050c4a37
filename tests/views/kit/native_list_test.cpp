/*
 * Drives the list view, the tooltip registry and the input shield as live Qt widgets and checks
 * what a user or a calling program would notice. Most list tests follow one path: a caller object
 * builds a list description, a helper shows a view made from it, and a changed description then
 * goes in through the view's update call. Results are read back from the Qt model, the selection,
 * the scroll bar and the caller's records of what the callbacks reported. Those callbacks point
 * into the caller object, so each test declares the caller before the view and destroys it after.
 * Scroll expectations are in pixels and rest on the row height of 20 that the caller sets.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/native_tooltip_state.h"
#include "views/kit/workspace_input_shield.h"

namespace corvane::views {
namespace {

// Equality covers both fields, so two rows with the same id but different values are unequal. The
// in-place case of the reload test needs that distinction.
struct Row {
    QString id;
    QString value;
    bool operator==(const Row&) const = default;
};

// Id and value get the same text, so a test can change the value alone afterwards. Ids may repeat:
// {"a", "b", "a"} makes two occurrences of a, which the selection and menu tests depend on.
std::vector<Row> rows(std::initializer_list<const char*> ids) {
    std::vector<Row> made;
    for (const char* id : ids) {
        made.push_back(Row{QString::fromUtf8(id), QString::fromUtf8(id)});
    }
    return made;
}

// The ids are the decimal numbers themselves, so ranges that do not overlap never share an id:
// numbered(5, 100) gives ids 100 to 104, which cannot clash with numbered(60).
std::vector<Row> numbered(int count, int from = 0) {
    std::vector<Row> made;
    for (int index = from; index < from + count; ++index) {
        made.push_back(Row{QString::number(index), QStringLiteral("row %1").arg(index)});
    }
    return made;
}

// A caller of the list: it keeps what the list reported.
struct Caller {
    std::vector<QString> selected;
    std::vector<QString> activated;
    std::vector<QString> performed;
    std::vector<std::pair<QString, bool>> checks;

    // The callbacks capture this object by pointer, so it must stay alive and in place for as long
    // as a view may call them. Every call builds a complete description, so a test can pass a new
    // one to update or alter single fields first.
    NativeList<Row> list(std::vector<Row> shown) {
        NativeList<Row> list;
        list.rows = std::move(shown);
        // Identity comes from the id alone. A row whose value changes is therefore still the same
        // row, while a changed id makes it another one.
        list.id = [](const Row& row) { return NativeListIdentity::of(row.id); };
        list.columns = {NativeListColumn<Row>{
            QStringLiteral("path"), QStringLiteral("Path"), 300, true, [](const Row& row) {
                return NativeListText{row.value, {}, QStringLiteral("doc"), {}, {}, false};
            }}};
        // The scroll tests compute with this height: an offset of 105 is five whole rows of 20
        // plus 5. Changing it means recomputing the expected offsets.
        list.rowHeight = 20;
        list.onSelect = [this](const Row& row) { selected.push_back(row.id); };
        list.onActivate = [this](const Row& row) { activated.push_back(row.id); };
        list.actions = [this](const Row& row) {
            // The action holds its own copy of the row, so it still records the right id when it
            // runs after the list has been given other rows.
            return std::vector<NativeListAction>{NativeListAction{
                QStringLiteral("Open"), true, [this, row] { performed.push_back(row.id); }}};
        };
        return list;
    }
};

// Tests read cell rectangles, section widths and scroll offsets straight after this returns.
// Pending events are handled and the table is laid out first, so that those numbers are already
// settled.
std::unique_ptr<NativeListTableView> shown(const NativeList<Row>& list, int height = 200) {
    auto view = std::make_unique<NativeListTableView>(list);
    view->resize(400, height);
    view->show();
    QCoreApplication::processEvents();
    view->table()->layoutNow();
    return view;
}

// Returns -1 when nothing is selected. Qt's selectedRows counts only rows selected across all
// columns, so a single selected cell would also give -1.
int selectedRow(const NativeListTableView& view) {
    const QModelIndexList selected = view.table()->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Each case loads one set of rows, updates to another and asks which kind of reload was used. With
// {a, b, c}, a new value for b keeps all three identities and reloads row 1 alone, but replacing b
// by x changes an identity and forces a full reload although the count is still three.
TEST(NativeListTableView, ChoosesTheLeastReloadThatShowsTheNewRows) {
    using Kind = NativeListTableView::ReloadKind;
    struct Case {
        const char* name;
        std::vector<Row> before;
        std::vector<Row> after;
        Kind kind;
        // Filled only for the in-place kind; the other kinds are expected to report no single
        // rows.
        std::vector<int> reloadedRows;
    };
    std::vector<Row> edited = rows({"a", "b", "c"});
    edited[1].value = QStringLiteral("b edited");
    const std::vector<Case> cases = {
        {"nothing changed", rows({"a", "b"}), rows({"a", "b"}), Kind::none, {}},
        {"rows added at the end", rows({"a", "b"}), rows({"a", "b", "c"}), Kind::append, {}},
        {"a row removed", rows({"a", "b", "c"}), rows({"a", "c"}), Kind::full, {}},
        {"one row edited in place", rows({"a", "b", "c"}), edited, Kind::inPlace, {1}},
        {"one identity changed", rows({"a", "b", "c"}), rows({"a", "x", "c"}), Kind::full, {}},
        {"a row added before the others", rows({"a", "b"}), rows({"x", "a", "b"}), Kind::full, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Caller caller;
        auto view = shown(caller.list(row.before));
        // Checking the first load also fixes the starting state: the kind read after the update
        // must differ from full in the none, append and in-place cases, so a value left over from
        // loading would be caught.
        EXPECT_EQ(view->lastReload(), Kind::full) << "a new list loads in full";
        view->update(caller.list(row.after));
        EXPECT_EQ(view->lastReload(), row.kind);
        EXPECT_EQ(view->lastReloadedRows(), row.reloadedRows);
        // The contents are compared for every kind, so a reload that does too little and leaves
        // old text in the model fails here. The count is an assertion that stops the test, because
        // the loop below indexes by it.
        ASSERT_EQ(view->table()->model()->rowCount(), static_cast<int>(row.after.size()));
        for (std::size_t index = 0; index < row.after.size(); ++index) {
            EXPECT_EQ(view->table()->model()->index(static_cast<int>(index), 0).data().toString(),
                      row.after[index].value);
        }
    }
}

TEST(NativeListTableView, KeepsTheTopRowOnScreenThroughAReload) {
    Caller caller;
    auto view = shown(caller.list(numbered(60)));
    QScrollBar* scroll = view->table()->verticalScrollBar();
    scroll->setValue(105);  // row 5 on top with 5 points of it hidden
    ASSERT_EQ(scroll->value(), 105);

    std::vector<Row> inserted = numbered(60);
    // Both rows go in at index 2, above the row on top. Old row 5 becomes row 7, and with the same
    // 5 pixels hidden the offset must be 7 * 20 + 5 = 145.
    inserted.insert(inserted.begin() + 2,
                    {Row{QStringLiteral("x"), {}}, Row{QStringLiteral("y"), {}}});
    view->update(caller.list(inserted));
    EXPECT_EQ(view->lastReload(), NativeListTableView::ReloadKind::full);
    EXPECT_EQ(scroll->value(), 145) << "the same occurrence, now row 7, is on top again";

    view->update(caller.list([&] {
        std::vector<Row> more = inserted;
        // Starting at 100 keeps the added ids apart from the 0 to 59 already present, so this is a
        // pure addition at the end and nothing above the top row moves.
        const std::vector<Row> tail = numbered(5, 100);
        more.insert(more.end(), tail.begin(), tail.end());
        return more;
    }()));
    EXPECT_EQ(view->lastReload(), NativeListTableView::ReloadKind::append);
    EXPECT_EQ(scroll->value(), 145);

    NativeList<Row> otherSet = caller.list(inserted);
    // The row that was on top is still in this list, so only the changed source can explain the
    // jump to 0: positions are carried over within one data set, not between two.
    otherSet.source = NativeListIdentity::of(QStringLiteral("another data set"));
    view->update(otherSet);
    EXPECT_EQ(scroll->value(), 0) << "a new data set starts at the top";
}

// Ids may repeat, so a selection is an id plus which of its occurrences is meant, counted from 0.
// The updates below move, remove and finally deselect that occurrence.
TEST(NativeListTableView, KeepsTheSelectionOnTheSameOccurrence) {
    Caller caller;
    NativeList<Row> list = caller.list(rows({"a", "b", "a"}));
    list.selectedID = NativeListIdentity::of(QStringLiteral("a"));
    auto view = shown(list);
    EXPECT_EQ(selectedRow(*view), 0) << "a new list selects the first row of the selected id";
    EXPECT_TRUE(caller.selected.empty()) << "the list's own selection is not reported";

    // Selecting through the selection model stands for a choice by the user, so it is reported,
    // unlike the selection the list made when it was created. Row 2 is occurrence 1 of a.
    view->table()->selectionModel()->select(
        view->table()->model()->index(2, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(caller.selected, std::vector<QString>{QStringLiteral("a")});

    // The two rows of a are now rows 1 and 2, so occurrence 1 is row 2. Matching by id alone would
    // stop at row 1.
    list.rows = rows({"b", "a", "a"});
    view->update(list);
    EXPECT_EQ(selectedRow(*view), 2) << "occurrence 1 of a, not the first a";

    list.rows = rows({"b", "a"});
    view->update(list);
    EXPECT_EQ(selectedRow(*view), 1) << "the occurrence is gone: the first row of a";

    list.rows = rows({"b", "c"});
    view->update(list);
    EXPECT_EQ(selectedRow(*view), -1) << "no row has the selected id";

    list.rows = rows({"a", "b"});
    // Row a is back in the list, so the empty selection comes from the cleared id and not from a
    // lack of matching rows.
    list.selectedID.reset();
    view->update(list);
    EXPECT_EQ(selectedRow(*view), -1);
    // The one entry is from the explicit select above; the four updates since then added none,
    // even where they moved or cleared the selection.
    EXPECT_EQ(caller.selected.size(), 1u) << "updates never report a selection";
}

TEST(NativeListTableView, ActivatesTheSelectedRowByKeyAndDoubleClick) {
    Caller caller;
    NativeList<Row> list = caller.list(rows({"a", "b"}));
    list.selectedID = NativeListIdentity::of(QStringLiteral("b"));
    auto view = shown(list);
    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_Return);
    // Qt has separate key codes for the main Return key and the keypad's Enter, so both are
    // pressed; each must add one activation of b.
    QTest::keyClick(view->table(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(caller.activated, (std::vector<QString>{QStringLiteral("b"), QStringLiteral("b")}));

    QTest::keyClick(view->table(), Qt::Key_Up);
    EXPECT_EQ(caller.selected, std::vector<QString>{QStringLiteral("a")})
        << "other keys keep their table behaviour";

    // visualRect gives viewport coordinates, which is why the mouse events go to the viewport and
    // not to the table. The rectangle is reused further down, where row 0 still has the same
    // place.
    const QRect first = view->table()->visualRect(view->table()->model()->index(0, 0));
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(view->table()->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(caller.activated.back(), QStringLiteral("a"));

    caller.activated.clear();
    list.onActivate = nullptr;
    // Callbacks are taken anew at each update, so clearing one in the description has no effect
    // until the view receives it.
    view->update(list);
    QTest::keyClick(view->table(), Qt::Key_Return);
    EXPECT_TRUE(caller.activated.empty()) << "no activation at the last update";

    // A fresh description brings the activation callback back. That leaves the disabled state as
    // the only reason for the double click below to do nothing.
    list = caller.list(rows({"a", "b"}));
    list.isEnabled = false;
    list.selectedID = NativeListIdentity::of(QStringLiteral("b"));
    view->update(list);
    EXPECT_EQ(selectedRow(*view), 1) << "a disabled list still shows its selection";
    // Counted after the update, so the comparison below covers the click alone.
    const std::size_t reported = caller.selected.size();
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(selectedRow(*view), 1) << "but the user cannot change it";
    EXPECT_EQ(caller.selected.size(), reported);
    QTest::mouseDClick(view->table()->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_TRUE(caller.activated.empty()) << "a disabled list activates nothing";
}

// Without a selection callback the list shows no selection at all: neither the selected id in the
// description nor a click may mark a row.
TEST(NativeListTableView, AListWithoutSelectionCallbackCannotBeSelected) {
    Caller caller;
    NativeList<Row> list = caller.list(rows({"a", "b"}));
    list.onSelect = nullptr;
    list.selectedID = NativeListIdentity::of(QStringLiteral("a"));
    auto view = shown(list);
    EXPECT_EQ(selectedRow(*view), -1) << "the list never selects on its own";
    const QRect first = view->table()->visualRect(view->table()->model()->index(0, 0));
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(selectedRow(*view), -1);
}

// A menu can stay open while the list is updated beneath it. Each case opens the menu, changes the
// list and then triggers the entry, which may run only if the same occurrence in the same data set
// still offers it enabled.
TEST(NativeListTableView, AMenuChosenAfterTheListChangedRunsOnlyOnTheSameRow) {
    struct Case {
        const char* name;
        std::function<void(Caller&, NativeList<Row>&)> change;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](Caller&, NativeList<Row>&) {}, true},
        {"the first of two equal identities removed",
         [](Caller&, NativeList<Row>& list) { list.rows = rows({"a"}); }, false},
        {"another data set with equal rows",
         [](Caller&, NativeList<Row>& list) {
             list.source = NativeListIdentity::of(QStringLiteral("other"));
         },
         false},
        {"the action disabled since",
         [](Caller& caller, NativeList<Row>& list) {
             // The replacement keeps the title and would still record the row if it ran. An empty
             // record thus shows that the present enabled state counts, not the one from when the
             // menu was built.
             list.actions = [&caller](const Row& row) {
                 return std::vector<NativeListAction>{
                     NativeListAction{QStringLiteral("Open"), false,
                                      [&caller, row] { caller.performed.push_back(row.id); }}};
             };
         },
         false},
        {"the list disabled", [](Caller&, NativeList<Row>& list) { list.isEnabled = false; },
         false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Caller caller;
        NativeList<Row> list = caller.list(rows({"a", "a"}));
        auto view = shown(list);
        // Row 1 is occurrence 1 of a. In the removal case one a remains, but it is occurrence 0,
        // so the entry must not run on it despite the equal id.
        std::unique_ptr<QMenu> menu = view->menuForRow(1);
        ASSERT_TRUE(menu);
        row.change(caller, list);
        view->update(list);
        menu->actions().at(0)->trigger();
        EXPECT_EQ(caller.performed.size(), row.runs ? 1u : 0u);
    }

    Caller caller;
    NativeList<Row> list = caller.list(rows({"a"}));
    auto view = shown(list);
    EXPECT_FALSE(view->menuForRow(1)) << "no menu below the last row";
    // An empty answer and an absent callback differ: the first still gives a menu, with no
    // entries, while the second gives a null pointer.
    list.actions = [](const Row&) { return std::vector<NativeListAction>{}; };
    view->update(list);
    ASSERT_TRUE(view->menuForRow(0));
    EXPECT_TRUE(view->menuForRow(0)->actions().isEmpty());
    list.actions = nullptr;
    view->update(list);
    EXPECT_FALSE(view->menuForRow(0)) << "no menu without row actions";
}

TEST(NativeListTableView, ChecksAndActionsColumnsFollowTheCaller) {
    Caller caller;
    std::set<QString> checked;
    NativeList<Row> list = caller.list(rows({"a", "locked"}));
    // The set belongs to the test and is the single truth about ticks. The model asks through this
    // callback, so a tick appears only if the caller really stored it.
    list.isChecked = [&](const Row& row) { return checked.contains(row.id); };
    list.canCheck = [](const Row& row) { return row.id != QStringLiteral("locked"); };
    bool refuse = false;
    // Each request is recorded, but stored only when not refused. The flag is captured by
    // reference, so setting it later affects the lambda the view already has.
    list.onCheck = [&](const Row& row, bool on) {
        caller.checks.emplace_back(row.id, on);
        if (!refuse && on) {
            checked.insert(row.id);
        }
    };
    list.actionTitle = QStringLiteral("Actions");
    list.columns.push_back(NativeListColumn<Row>{
        QStringLiteral("count"), {}, 30, false, [](const Row&) { return NativeListText{}; }});
    list.columns.push_back(NativeListColumn<Row>{
        QStringLiteral("size"), {}, 200, false, [](const Row&) { return NativeListText{}; }});
    auto view = shown(list);
    QAbstractItemModel* model = view->table()->model();
    // The check column comes first, then the path, count and size columns, and the actions column
    // last, which makes five.
    ASSERT_EQ(model->columnCount(), 5);
    EXPECT_EQ(view->columnMinimumWidth(0), 30) << "check column";
    EXPECT_EQ(view->columnMinimumWidth(1), 80) << "flexible column";
    EXPECT_EQ(view->columnMinimumWidth(2), 30) << "fixed column of 30 points";
    EXPECT_EQ(view->columnMinimumWidth(3), 50) << "fixed column of 200 points";
    EXPECT_EQ(view->columnMinimumWidth(4), 100) << "actions column";
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("a"));

    EXPECT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(model->flags(model->index(1, 0)) & Qt::ItemIsUserCheckable);
    // Calling setData directly goes past the item flags, which only keep the user interface from
    // offering the change. The model has to refuse it as well.
    model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(caller.checks.size(), 1u) << "a row that cannot be checked calls nothing";

    refuse = true;
    // Emptying the set and updating puts the box back to unticked, so the refused tick below
    // starts from a known state.
    checked.clear();
    view->update(list);
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked)
        << "a refused change is put back at once";

    EXPECT_TRUE(view->actionsButtonEnabled(0));
    std::unique_ptr<QMenu> actions = view->actionsMenuForRow(0);
    // Only the actions: no inert first entry repeating the button's title.
    ASSERT_EQ(actions->actions().size(), 1);
    EXPECT_EQ(actions->actions().at(0)->text(), QStringLiteral("Open"));
    actions->actions().at(0)->trigger();
    EXPECT_EQ(caller.performed, std::vector<QString>{QStringLiteral("a")});

    list.isEnabled = false;
    view->update(list);
    EXPECT_FALSE(view->actionsButtonEnabled(0));
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // The two records are the accepted tick and the refused one, both on row a; the locked row and
    // the disabled list added nothing.
    EXPECT_EQ(caller.checks.size(), 2u) << "a disabled list calls nothing";
}

// A list scrolled to its top shows what a reload puts above its first row: its newest entries
// come in at the top, and the list was following them.
TEST(NativeListTableView, AListAtItsTopStaysAtItsTopWhenRowsComeInAbove) {
    Caller caller;
    auto view = shown(caller.list(numbered(60, 10)));
    QScrollBar* scroll = view->table()->verticalScrollBar();
    ASSERT_EQ(scroll->value(), 0);
    // The new rows 0 and 1 go above row 10. Holding row 10 in place, as for a list scrolled part
    // way, would move the offset to 2 * 20 = 40, so 0 shows that the top position is treated
    // differently.
    std::vector<Row> newer = numbered(2);
    const std::vector<Row> older = numbered(60, 10);
    newer.insert(newer.end(), older.begin(), older.end());
    view->update(caller.list(newer));
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(view->table()->verticalHeader()->logicalIndexAt(0), 0)
        << "the newest row is the first one shown";
}

// Home and End go to the first and last row, whichever column the focus is in; Space ticks and
// clears the box of the row the focus is on.
TEST(NativeListTableView, HomeEndAndSpaceActOnWholeRows) {
    Caller caller;
    std::set<QString> checked;
    NativeList<Row> list = caller.list(numbered(40));
    list.isChecked = [&](const Row& row) { return checked.contains(row.id); };
    list.onCheck = [&](const Row& row, bool on) {
        caller.checks.emplace_back(row.id, on);
        if (on) {
            checked.insert(row.id);
        } else {
            checked.erase(row.id);
        }
    };
    auto view = shown(list);
    NativeListTable* table = view->table();
    table->setFocus();
    // Column 0 is the check column here. In a plain QTableView, Home and End without Ctrl move
    // along the row, so ending in rows 0 and 39 shows that the table handles these keys itself.
    table->setCurrentIndex(table->model()->index(3, 0));
    QTest::keyClick(table, Qt::Key_End);
    EXPECT_EQ(table->currentIndex().row(), 39);
    EXPECT_EQ(caller.selected.back(), QStringLiteral("39"));
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(caller.selected.back(), QStringLiteral("0"));

    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(table->currentIndex().row(), 1);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(checked, std::set<QString>{QStringLiteral("1")});
    // The update makes the view read the set again before the second press. That press must see a
    // ticked box, which is why the second recorded request is false.
    view->update(list);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_TRUE(checked.empty());
    EXPECT_EQ(caller.checks, (std::vector<std::pair<QString, bool>>{{QStringLiteral("1"), true},
                                                                    {QStringLiteral("1"), false}}));
}

// What a push button with a menu needs to show `title` whole in `font`, as Qt sizes one.
int pullDownButtonWidth(const QString& title, const QFont& font) {
    QPushButton button(title);
    QMenu menu;
    // The menu makes the size hint include room for the menu arrow; a plain button would come out
    // too narrow. setMenu does not take ownership, so a local menu will do.
    button.setMenu(&menu);
    button.setFont(font);
    return button.sizeHint().width();
}

TEST(NativeListTableView, TheActionsColumnFitsItsTitleInAnyLanguage) {
    struct Case {
        const char* name;
        QString title;
    };
    const std::vector<Case> cases = {
        {"short", QStringLiteral("Open")},
        {"english", QStringLiteral("Recover as New Branch\u2026")},
        {"simplified chinese", QStringLiteral("\u6062\u590d\u4e3a\u65b0\u5206\u652f\u2026")},
        {"long", QStringLiteral("Recover This Event's Commit as a New Branch Here\u2026")},
    };
    Caller caller;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        NativeList<Row> list = caller.list(rows({"a"}));
        list.actionTitle = row.title;
        auto view = shown(list, 120);
        // The width leaves room for the longest title, so the section size reflects the button and
        // not a lack of space.
        view->resize(900, 120);
        QHeaderView& header = *view->table()->horizontalHeader();
        const int column = view->table()->actionsColumnIndex;
        ASSERT_GE(column, 0);
        // The button is drawn two pixels inside its cell on every side.
        const int needed = pullDownButtonWidth(row.title, view->table()->font()) + 4;
        EXPECT_GE(header.sectionSize(column), needed);
        // The column has a floor of 120: a button needing 90 gets 120, and one needing 250 gets
        // exactly 250.
        EXPECT_EQ(header.sectionSize(column), std::max(120, needed)) << "no wider than needed";
        // 40 is below what any button here needs, so the header must hold the section at a larger
        // size instead of accepting the drag.
        header.resizeSection(column, 40);
        EXPECT_GE(header.sectionSize(column), needed) << "not even when dragged narrower";
        EXPECT_GE(view->columnMinimumWidth(column), 100);

        // A later title of another length fits as well.
        list.actionTitle = row.title + row.title;
        view->update(list);
        EXPECT_GE(header.sectionSize(column),
                  pullDownButtonWidth(*list.actionTitle, view->table()->font()) + 4);
    }
}

TEST(NativeListTableView, ShowsTooltipsOnlyWhileEnabled) {
    Caller caller;
    NativeList<Row> list = caller.list(rows({"a"}));
    list.columns.front().text = [](const Row& row) {
        return NativeListText{row.value, QStringLiteral("second line"), std::nullopt, {}, {}, true};
    };
    auto view = shown(list);
    // The index is kept across the updates below. That works because they change no rows; Qt does
    // not promise that a plain QModelIndex survives inserted, removed or reset rows.
    const QModelIndex cell = view->table()->model()->index(0, 0);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("a\nsecond line"));
    list.isEnabled = false;
    view->update(list);
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).isNull());
    list.isEnabled = true;
    view->update(list);
    // The list's own flag and the widget's enabled state both have to be on. This one takes effect
    // without an update, since the role is looked up on each read.
    view->setEnabled(false);
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).isNull()) << "a disabled surrounding turns them off";
    view->setEnabled(true);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("a\nsecond line"));
}

TEST(NativeTooltipState, ShowsRegisteredTextsOnlyWhileSwitchedOn) {
    NativeTooltipState tooltips;
    auto first = std::make_unique<QLabel>();
    auto second = std::make_unique<QLabel>();
    tooltips.setEnabled(false);
    // A text registered while switched off is remembered but not put on the widget until the state
    // is switched on.
    tooltips.registerTooltip(QStringLiteral("one"), first.get());
    EXPECT_TRUE(first->toolTip().isEmpty()) << "registered while off";
    tooltips.setEnabled(true);
    EXPECT_EQ(first->toolTip(), QStringLiteral("one"));

    tooltips.registerTooltip(QStringLiteral("two"), second.get());
    tooltips.registerTooltip(QStringLiteral("second text"), second.get());
    EXPECT_EQ(second->toolTip(), QStringLiteral("second text")) << "a new text replaces the old";

    // The label is cleared behind the registry's back, so a repeated switch to on would show
    // itself by bringing the text back.
    first->setToolTip(QString());
    tooltips.setEnabled(true);
    EXPECT_TRUE(first->toolTip().isEmpty()) << "setting the current value changes nothing";

    tooltips.setEnabled(false);
    EXPECT_TRUE(second->toolTip().isEmpty());
    // The label is destroyed while still registered. Switching on again must pass over it and
    // still restore the text of the other one.
    second.reset();
    tooltips.setEnabled(true);
    EXPECT_EQ(first->toolTip(), QStringLiteral("one")) << "off and on restores the last texts";
    EXPECT_TRUE(tooltips.registeredText(first.get()) == QStringLiteral("one"));
}

TEST(WorkspaceInputShield, SwallowsPointerInputButNotKeys) {
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Behind"), &window);
    layout->addWidget(button);
    int shortcuts = 0;
    auto* shortcut = new QAction(&window);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QObject::connect(shortcut, &QAction::triggered, [&] { ++shortcuts; });
    window.addAction(shortcut);
    window.show();
    // The layout has to run before the button's position is read and the reference picture is
    // taken.
    QCoreApplication::processEvents();
    const QImage without = window.grab().toImage();

    // The shield is a child of the window but not in its layout, so it needs its size set by hand,
    // and it must be raised to lie above the button.
    auto* shield = new WorkspaceInputShield(&window);
    shield->setGeometry(window.rect());
    shield->show();
    shield->raise();
    QSignalSpy clicked(button, &QPushButton::clicked);
    const QPoint centre = button->geometry().center();
    // QTest delivers a click straight to the widget it is given, so the test first asks Qt which
    // child lies at the button's centre. The point needs no conversion, because the shield starts
    // at the window's origin.
    QWidget* hit = window.childAt(centre);
    ASSERT_EQ(hit, shield);
    for (Qt::MouseButton pointer : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(hit, pointer, {}, centre);
    }
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(window.grab().toImage(), without) << "the shield draws nothing";
    QWheelEvent wheel(QPointF(centre), QPointF(window.mapToGlobal(centre)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(hit, &wheel);
    // QWidget's default handler ignores wheel events and Qt then offers them to the parent, so an
    // accepted event shows that the shield took it.
    EXPECT_TRUE(wheel.isAccepted()) << "the wheel stops at the shield";

    // The key goes to the window while the shield is still up, so the single trigger shows that
    // shortcuts keep working under it.
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);
}

}  // namespace
}  // namespace corvane::views
