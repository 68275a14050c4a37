/*
 * Lays out the parts of a form sheet and ties a line edit to a value whose visible form can differ
 * from it. showFieldText keeps the raw value in a property of the field and onFieldEdited reads it
 * back at each edit, so the two work as a pair.
 */
#include "views/kit/sheet_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "text/visible_name.h"

namespace corvane::views {

namespace {

// The value a field shows in its visible form.
constexpr const char* fieldValueProperty = "corvane.fieldValue";

}  // namespace

QVBoxLayout* sheetLayout(QWidget* sheet) {
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    return layout;
}

QFormLayout* sheetForm(QWidget* rows) {
    auto* form = new QFormLayout(rows);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

QHBoxLayout* sheetButtonRow(QPushButton* cancel, QPushButton* confirm) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirm);
    return row;
}

void showFieldText(QLineEdit& field, const QString& text) {
    // Stored before the comparison, so the property follows the value even when the field's text
    // needs no change.
    field.setProperty(fieldValueProperty, text);
    const QString shown = text::visibleName(text);
    if (field.text() != shown) {
        field.setText(shown);
    }
}

void onFieldEdited(QLineEdit& field, QObject* context, std::function<void(const QString&)> edited) {
    // textEdited is emitted for the user's edits only, so the setText in showFieldText does not
    // call `edited`. The field is the sender, so the captured reference is not used after the
    // field is gone.
    QObject::connect(&field, &QLineEdit::textEdited, context,
                     [&field, edited = std::move(edited)](const QString& typed) {
                         const QString value = field.property(fieldValueProperty).toString();
                         edited(typed == text::visibleName(value) ? value : typed);
                     });
}

}  // namespace corvane::views
