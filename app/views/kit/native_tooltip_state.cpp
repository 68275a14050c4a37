#include "views/kit/native_tooltip_state.h"

namespace corvane::views {

void NativeTooltipState::registerTooltip(const QString& text, QWidget* view) {
    dropFreedViews();
    m_values.insert(view, Entry{QPointer<QWidget>(view), text});
    view->setToolTip(m_isEnabled ? text : QString());
}

void NativeTooltipState::setEnabled(bool enabled) {
    const bool oldValue = m_isEnabled;
    m_isEnabled = enabled;
    applyEnabled(oldValue);
}

QString NativeTooltipState::registeredText(const QWidget* view) const {
    const auto found = m_values.constFind(view);
    return found != m_values.constEnd() && found->view ? found->text : QString();
}

void NativeTooltipState::applyEnabled(bool oldValue) {
    if (oldValue == m_isEnabled) {
        return;
    }
    dropFreedViews();
    for (const Entry& entry : std::as_const(m_values)) {
        entry.view->setToolTip(m_isEnabled ? entry.text : QString());
    }
}

// A freed view's address may be reused by a new view, so its entry must go before anything is
// looked up or registered under that address.
void NativeTooltipState::dropFreedViews() {
    m_values.removeIf([](const auto& item) { return item.value().view.isNull(); });
}

}  // namespace corvane::views
