#pragma once

#include <QTimer>
#include <QWidget>

namespace tovik {

// A turning arc in the primary colour, for "loading"; it only ticks while shown.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_tick;
    int m_angle = 0;
};

} // namespace tovik
