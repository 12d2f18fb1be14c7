#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QList>
#include <QSizeF>

class QPainter;

namespace tovik {

// One day of the week chart.
struct WeekDay {
    QDate day;
    double sales = 0;
    double profit = 0;
};

// Paints the "Last 7 days" chart: a grid with its scale on the left, one bar of sales per day
// (oldest on the left, today on the right in every language), the profit as a smooth line
// with dots, weekday labels under the bars and the sales above them once grown. `t` (0..1)
// scales every height while the chart grows in.
class WeekPainter {
public:
    static constexpr double kLeft = 46;
    static constexpr double kTop = 14;

    struct Scale {
        double step = 0;
        double top = 0;
    };
    // The axis for the largest value m: steps of a power of ten, the top the next step at or
    // above m; nothing above 0 draws against 100.
    static Scale scale(double largest);
    static Scale scale(const QList<WeekDay>& days);

    struct Geometry {
        double slot = 0;
        double barWidth = 0;
        double baseline = 0;
        double height = 0;
        double centre(int i) const { return kLeft + i * slot + slot / 2; }
    };
    static Geometry geometry(const QSizeF& size, int days);

    WeekPainter(QList<WeekDay> days, double t, QColor labelColor, QColor gridColor, QFont font = {})
        : m_days(std::move(days)), m_t(t), m_label(labelColor), m_grid(gridColor), m_font(std::move(font))
    {
    }
    void paint(QPainter& p, const QSizeF& size) const;

private:
    QList<WeekDay> m_days;
    double m_t;
    QColor m_label;
    QColor m_grid;
    QFont m_font;
};

} // namespace tovik
