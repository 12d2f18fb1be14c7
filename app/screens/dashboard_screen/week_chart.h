#pragma once

#include "screens/dashboard_screen/week_painter.h"

#include <QWidget>

class QVariantAnimation;

namespace tovik {

// The dashboard's chart of the last seven days, growing in over 800 ms (ease-out cubic)
// each time it gets a new series. Left to right in every language: oldest day first.
class WeekChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGrowMs = 800;
    static constexpr int kHeight = 230;

    // `grow` false shows the chart at full height at once (a rerun after a store write).
    explicit WeekChart(QList<WeekDay> days, bool grow = true, QWidget* parent = nullptr);
    QList<WeekDay> days() const { return m_days; }
    double progress() const { return m_t; }

    QSize sizeHint() const override { return {480, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QList<WeekDay> m_days;
    double m_t = 0;
    QVariantAnimation* m_grow;
};

} // namespace tovik
