#pragma once
// The longest gap between two turns of the event loop since the last reset: what a person at the
// screen feels as a freeze. `onGap`, when set, hears of every gap with its length (0 on a reset).
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace tovik::bench {

class StallMeter : public QObject {
public:
    std::function<void(double)> onGap;
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            m_max = std::max(m_max, now - m_last);
            if (onGap)
                onGap(now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset()
    {
        m_last = m_clock.nsecsElapsed() / 1e6;
        m_max = 0;
        if (onGap)
            onGap(0);
    }
    // The gap still open counts too.
    double longest() const { return std::max(m_max, m_clock.nsecsElapsed() / 1e6 - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_max = 0;
};

} // namespace tovik::bench
