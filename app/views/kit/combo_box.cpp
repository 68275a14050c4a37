/*
 * Hands the parent to the base, which sets the focus policy.
 */
#include "views/kit/combo_box.h"

namespace corvane::views {

ComboBox::ComboBox(QWidget* parent) : FocusWheel<QComboBox>(parent) {}

}  // namespace corvane::views
