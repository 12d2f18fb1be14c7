#pragma once

#include <QAbstractButton>
#include <QWidget>

class QButtonGroup;

namespace tovik {

// Two or three joined choices, one of them selected (language, appearance).
class ChoiceStrip : public QWidget {
    Q_OBJECT

public:
    struct Entry {
        QString label;
        bool translate = true;
    };
    explicit ChoiceStrip(const QList<Entry>& entries, QWidget* parent = nullptr);
    // Shows the choice without announcing it.
    void setCurrent(int index);
    int current() const;
    QAbstractButton* button(int index) const;

signals:
    void chosen(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QButtonGroup* m_group;
};

// An on/off switch: a rounded track with a knob at its end.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tovik
