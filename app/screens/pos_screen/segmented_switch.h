#pragma once

#include <QWidget>

class QPushButton;

namespace tovik {

// A two-way switch of two joined buttons; `toggled(true)` when the second is chosen.
class SegmentedSwitch : public QWidget {
    Q_OBJECT

public:
    SegmentedSwitch(const QString& first, const QString& second, QWidget* parent = nullptr);

    bool second() const { return m_second; }
    // Shows the choice without announcing it.
    void setSecond(bool second);
    void setFirstText(const QString& text);
    QPushButton* firstButton() const { return m_a; }
    QPushButton* secondButton() const { return m_b; }

signals:
    void toggled(bool second);

private:
    void restyle();
    QPushButton* m_a;
    QPushButton* m_b;
    bool m_second = false;
};

} // namespace tovik
