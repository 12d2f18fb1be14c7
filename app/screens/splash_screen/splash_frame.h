#pragma once

namespace tovik {

// Where every part of the brand splash stands at progress t (0 to 1 over the run).
struct SplashFrame {
    double overlayOpacity = 1;
    double logoOpacity = 0;
    double logoScale = 0.4;
    double titleOpacity = 0;
    double titleShift = 14; // pixels below its place
    double taglineOpacity = 0;
    double barFill = 0; // share of the bar's width
    double barOpacity = 0;

    static SplashFrame at(double t);
    // (t - a) / (b - a), clamped to 0 ... 1
    static double seg(double t, double a, double b);
};

} // namespace tovik
