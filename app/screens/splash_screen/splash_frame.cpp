/*
 * Computes the pose of the splash from the progress alone, so the same t gives the same frame.
 * seg() cuts a window out of the run and an easing curve shapes the share of it that has passed.
 */
#include "screens/splash_screen/splash_frame.h"

#include <QEasingCurve>

#include <algorithm>

namespace tovik {

double SplashFrame::seg(double t, double a, double b) { return std::clamp((t - a) / (b - a), 0.0, 1.0); }

SplashFrame SplashFrame::at(double t)
{
    static const QEasingCurve elasticOut = [] {
        QEasingCurve c(QEasingCurve::OutElastic);
        c.setAmplitude(1.0);
        c.setPeriod(0.4);
        return c;
    }();
    static const QEasingCurve outCubic(QEasingCurve::OutCubic);
    static const QEasingCurve easeOut(QEasingCurve::OutQuad);
    static const QEasingCurve easeInOut(QEasingCurve::InOutQuad);

    t = std::clamp(t, 0.0, 1.0);
    SplashFrame f;
    // Full up to 0.86, then linear: t = 0.93 gives 1 - 0.07 / 0.14 = 0.5.
    f.overlayOpacity = t <= 0.86 ? 1.0 : std::clamp(1.0 - (t - 0.86) / 0.14, 0.0, 1.0);
    f.logoOpacity = seg(t, 0, 0.2);
    // The elastic curve overshoots, so the logo grows past full size before settling at t = 0.45.
    f.logoScale = 0.4 + 0.6 * elasticOut.valueForProgress(seg(t, 0, 0.45));
    const double c = outCubic.valueForProgress(seg(t, 0.3, 0.6));
    f.titleOpacity = c;
    f.titleShift = (1 - c) * 14;
    const double e = easeOut.valueForProgress(seg(t, 0.45, 0.75));
    f.taglineOpacity = e;
    f.barOpacity = e;
    f.barFill = easeInOut.valueForProgress(seg(t, 0.2, 0.84));
    return f;
}

} // namespace tovik
