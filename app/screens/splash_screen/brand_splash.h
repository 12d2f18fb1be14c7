#pragma once

#include <QPointer>
#include <QWidget>

#include "screens/splash_screen/splash_overlay.h"

class QVariantAnimation;

namespace tovik {

// Shows its child with the animated brand splash above it for one run, from the first time
// it is shown; afterwards only the child. The splash never runs again in this process.
class BrandSplash : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultMs = 2200;

    BrandSplash(QWidget* child, int durationMs = kDefaultMs, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // The overlay while the splash runs; null once it has finished.
    SplashOverlay* overlay() const { return m_overlay; }
    // Holds the animation at `ms` from its start (screenshots and tests).
    void seek(int ms);
    // Ends the splash at once.
    void finish();

    QSize sizeHint() const override { return m_child->sizeHint(); }
    QSize minimumSizeHint() const override { return m_child->minimumSizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
    QPointer<SplashOverlay> m_overlay;
    QVariantAnimation* m_anim;
    bool m_started = false;
};

} // namespace tovik
