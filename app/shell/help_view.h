#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "text/text_choices.h"

namespace corvane::shell {

// The built-in help: an introduction and six titled sections, worded for the distribution
// channel. The bodies can be selected and copied; titles and the introduction cannot.
class HelpView : public QScrollArea {
    Q_OBJECT

  public:
    explicit HelpView(text::DistributionChannel channel = text::DistributionChannel::direct,
                      QWidget* parent = nullptr);
};

// The one Help window of the application, opened from the Help menu over the window the user is
// in, and closed with that window.
class HelpWindow : public QWidget {
    Q_OBJECT

  public:
    // Opens the Help window over `owner`, or brings the open one to the front and over it.
    static HelpWindow* showOver(
        QWidget* owner, text::DistributionChannel channel = text::DistributionChannel::direct);
    static HelpWindow* current();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit HelpWindow(text::DistributionChannel channel);

    QPointer<QWidget> m_owner;
};

}  // namespace corvane::shell
