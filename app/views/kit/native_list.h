#pragma once

#include <QColor>
#include <QString>

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

namespace corvane::views {

// A row identity, a data-set identity or a selected identity: any value that can be hashed and
// compared, kept with its type. Identities of different types are never equal.
class NativeListIdentity {
  public:
    template <class T>
    static NativeListIdentity of(T value) {
        NativeListIdentity identity;
        identity.m_holder = std::make_shared<const Typed<T>>(std::move(value));
        return identity;
    }

    bool operator==(const NativeListIdentity& other) const {
        return m_holder->type() == other.m_holder->type() && m_holder->equals(*other.m_holder);
    }
    std::size_t hash() const { return m_holder->hash(); }

    struct Hasher {
        std::size_t operator()(const NativeListIdentity& identity) const { return identity.hash(); }
    };

  private:
    struct Holder {
        virtual ~Holder() = default;
        virtual bool equals(const Holder& other) const = 0;
        virtual std::size_t hash() const = 0;
        virtual std::type_index type() const = 0;
    };
    template <class T>
    struct Typed final : Holder {
        explicit Typed(T v) : value(std::move(v)) {}
        bool equals(const Holder& other) const override {
            return value == static_cast<const Typed&>(other).value;
        }
        std::size_t hash() const override {
            if constexpr (requires { std::hash<T>{}(value); }) {
                return std::hash<T>{}(value);
            } else {
                return qHash(value);
            }
        }
        std::type_index type() const override { return typeid(T); }
        T value;
    };

    NativeListIdentity() = default;
    std::shared_ptr<const Holder> m_holder;
};

// The content of one text cell. An invalid colour means the palette's own: the text colour for
// the title, the secondary text colour for the symbol.
struct NativeListText {
    QString title;
    QString subtitle;
    std::optional<QString> symbol;
    QColor symbolColor;
    QColor color;
    bool monospaced = false;
};

// One row action, offered in the context menu and in the actions column. The title is also the
// key by which a chosen action is found again when the list may have changed since.
struct NativeListAction {
    QString title;
    bool enabled = true;
    std::function<void()> perform;
};

template <class Row>
struct NativeListColumn {
    QString id;
    QString title;
    int width = 100;
    bool flexible = false;
    std::function<NativeListText(const Row&)> text;
};

// The list with its rows of any type: what it shows and the callbacks through which it reports
// what the user does. It never changes the caller's rows.
struct NativeListErasedValue;

template <class Row>
struct NativeList {
    std::vector<Row> rows;
    std::function<NativeListIdentity(const Row&)> id;
    std::vector<NativeListColumn<Row>> columns;
    NativeListIdentity source = NativeListIdentity::of(0);
    std::optional<NativeListIdentity> selectedID;
    int rowHeight = 24;
    QString accessibilityID;
    std::function<QString(const Row&)> rowAccessibilityID;
    bool showsHeader = false;
    bool isEnabled = true;
    // Without it the rows cannot be selected.
    std::function<void(const Row&)> onSelect;
    // Double-click, Return or keypad Enter on the selected row.
    std::function<void(const Row&)> onActivate;
    std::function<std::vector<NativeListAction>(const Row&)> actions;
    // When present, the list has an actions column whose button shows this title.
    std::optional<QString> actionTitle;
    // When present, the list has a check-box column showing this state.
    std::function<bool(const Row&)> isChecked;
    std::function<bool(const Row&)> canCheck = [](const Row&) { return true; };
    std::function<void(const Row&, bool)> onCheck;
    bool scrollSelectionIntoView = false;

    NativeListErasedValue erased() const;
};

// The same list with its row type erased, as the table widget keeps it.
struct NativeListErasedColumn {
    QString id;
    QString title;
    int width = 100;
    bool flexible = false;
    std::function<NativeListText(const std::any&)> text;
};

struct NativeListErasedValue {
    std::vector<std::any> rows;
    std::function<NativeListIdentity(const std::any&)> id;
    std::function<bool(const std::any&, const std::any&)> rowsEqual;
    std::vector<NativeListErasedColumn> columns;
    NativeListIdentity source = NativeListIdentity::of(0);
    std::optional<NativeListIdentity> selectedID;
    int rowHeight = 24;
    QString accessibilityID;
    std::function<QString(const std::any&)> rowAccessibilityID;
    bool showsHeader = false;
    bool isEnabled = true;
    std::function<void(const std::any&)> onSelect;
    std::function<void(const std::any&)> onActivate;
    std::function<std::vector<NativeListAction>(const std::any&)> actions;
    std::optional<QString> actionTitle;
    std::function<bool(const std::any&)> isChecked;
    std::function<bool(const std::any&)> canCheck;
    std::function<void(const std::any&, bool)> onCheck;
    bool scrollSelectionIntoView = false;
};

namespace detail {

template <class Row, class Result, class... Extra>
std::function<Result(const std::any&, Extra...)> eraseRow(
    const std::function<Result(const Row&, Extra...)>& function) {
    if (!function) {
        return {};
    }
    return [function](const std::any& row, Extra... extra) {
        return function(std::any_cast<const Row&>(row), extra...);
    };
}

}  // namespace detail

template <class Row>
NativeListErasedValue NativeList<Row>::erased() const {
    NativeListErasedValue value;
    value.rows.reserve(rows.size());
    for (const Row& row : rows) {
        value.rows.emplace_back(row);
    }
    value.id = detail::eraseRow(id);
    value.rowsEqual = [](const std::any& left, const std::any& right) {
        return std::any_cast<const Row&>(left) == std::any_cast<const Row&>(right);
    };
    for (const NativeListColumn<Row>& column : columns) {
        value.columns.push_back(NativeListErasedColumn{
            column.id, column.title, column.width, column.flexible, detail::eraseRow(column.text)});
    }
    value.source = source;
    value.selectedID = selectedID;
    value.rowHeight = rowHeight;
    value.accessibilityID = accessibilityID;
    value.rowAccessibilityID = detail::eraseRow(rowAccessibilityID);
    value.showsHeader = showsHeader;
    value.isEnabled = isEnabled;
    value.onSelect = detail::eraseRow(onSelect);
    value.onActivate = detail::eraseRow(onActivate);
    value.actions = detail::eraseRow(actions);
    value.actionTitle = actionTitle;
    value.isChecked = detail::eraseRow(isChecked);
    value.canCheck = detail::eraseRow(canCheck);
    value.onCheck = detail::eraseRow(onCheck);
    value.scrollSelectionIntoView = scrollSelectionIntoView;
    return value;
}

}  // namespace corvane::views
