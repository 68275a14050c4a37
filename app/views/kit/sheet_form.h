#pragma once

#include <QString>

#include <functional>

class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace corvane::views {

// The column a form sheet lays its parts in: title, form, notes, then its buttons.
QVBoxLayout* sheetLayout(QWidget* sheet);
// A sheet's form, whose fields take the width their labels leave. Given a widget, the rows are
// laid on it, flush with the form around them, so that they show, hide and disable together.
QFormLayout* sheetForm(QWidget* rows = nullptr);
// The last row of a form sheet: Cancel, then the button Return presses, at the trailing edge.
QHBoxLayout* sheetButtonRow(QPushButton* cancel, QPushButton* confirm);

// Shows the store's value in a field that edits it, in its visible form: a name, path or URL
// that a repository supplied shows what hides in it, as everywhere else. A field that already
// shows it is left alone, so that the typing that wrote the value keeps its cursor and selection.
void showFieldText(QLineEdit& field, const QString& text);
// Calls `edited` with the value of each edit the user makes in the field: the value shown last
// while the field shows its visible form again, otherwise what the field now holds.
void onFieldEdited(QLineEdit& field, QObject* context, std::function<void(const QString&)> edited);

}  // namespace corvane::views
