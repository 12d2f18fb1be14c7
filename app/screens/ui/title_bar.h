#pragma once

#include <QWidget>

class QToolButton;

namespace tovik {

class Text;

// The bar at the top of a pushed page: a back arrow that closes the page and its title.
class TitleBar : public QWidget {
    Q_OBJECT

public:
    TitleBar(const QString& title, QWidget* page);
    Text* title() const { return m_title; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setArrow();
    Text* m_title;
    QToolButton* m_back = nullptr;
};

} // namespace tovik
