#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace corvane::views {

class ElidedLabel;

// The header the pages share: the page's symbol, its title and a one-line subtitle (a count, a
// path, a reference), then the page's own controls at the trailing edge. The subtitle may come
// from a repository and stays plain text, elided in its middle when it does not fit.
class PageHeader : public QWidget {
    Q_OBJECT

  public:
    PageHeader(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    // Places a control after those added before, at the trailing edge.
    void addTrailingWidget(QWidget* widget);

    QLabel* titleLabel() const { return m_title; }
    ElidedLabel* subtitleLabel() const { return m_subtitle; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void applyStyle();

    QString m_symbol;
    QLabel* m_symbolLabel;
    QLabel* m_title;
    ElidedLabel* m_subtitle;
    QHBoxLayout* m_trailing;
};

}  // namespace corvane::views
