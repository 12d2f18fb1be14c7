#pragma once

#include "screens/splash_screen/splash_frame.h"

#include <QPixmap>
#include <QWidget>

namespace tovik {

// The painted splash: gradient, circles, logo tile, title, tagline, progress bar and the
// line along the bottom, each at its place in the animation.
class SplashOverlay : public QWidget {
    Q_OBJECT

public:
    explicit SplashOverlay(QWidget* parent = nullptr);
    void setProgress(double t);
    double progress() const { return m_t; }
    SplashFrame frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintScene(QPainter& p);
    void paintBackground(QPainter& p);
    void drawBackground(QPainter& p);
    void paintColumn(QPainter& p);

    double m_t = 0;
    SplashFrame m_frame;
    QPixmap m_logo;
    QPixmap m_background;
};

} // namespace tovik
