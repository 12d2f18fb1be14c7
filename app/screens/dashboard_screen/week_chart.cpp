/*
 * Shows the week chart and runs its growth. The animation moves m_t from 0 to 1 and asks for a
 * repaint at each step; paintEvent builds a new WeekPainter each time, so it picks up the current
 * theme, font and m_t.
 */
#include "screens/dashboard_screen/week_chart.h"

#include "root/theme.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace tovik {

WeekChart::WeekChart(QList<WeekDay> days, bool grow, QWidget* parent) : QWidget(parent), m_days(std::move(days))
{
    m_t = grow ? 0.0 : 1.0;
    setObjectName(QStringLiteral("weekChart"));
    setFixedHeight(kHeight);
    setMinimumWidth(280);
    // Time runs left to right on the chart in Urdu too.
    setLayoutDirection(Qt::LeftToRight);
    m_grow = new QVariantAnimation(this);
    m_grow->setDuration(kGrowMs);
    m_grow->setEasingCurve(QEasingCurve::OutCubic);
    m_grow->setStartValue(0.0);
    m_grow->setEndValue(1.0);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

void WeekChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_t of 0 marks a chart that has not grown yet. One built with grow false starts at 1, and
    // one that has finished stays at 1, so showing it again does not replay the growth.
    if (m_grow->state() == QAbstractAnimation::Stopped && m_t == 0)
        m_grow->start();
}

void WeekChart::changeEvent(QEvent* event)
{
    // A theme or language switch changes the label colour or the weekday names.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange
        || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

void WeekChart::paintEvent(QPaintEvent*)
{
    const ThemeColors& t = currentTheme();
    QPainter p(this);
    WeekPainter(m_days, m_t, t.onSurfaceVariant, t.cardOutline, font()).paint(p, size());
}

} // namespace tovik
