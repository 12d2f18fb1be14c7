/*
 * Runs one value from 0 to 1 and feeds it to an overlay stacked on the child. The first show
 * starts the run; the animation's end, a seek to the end or beyond and a direct call all go
 * through finish(), which drops the overlay, so later resizes reach only the child.
 */
#include "screens/splash_screen/brand_splash.h"

#include "screens/splash_screen/splash_overlay.h"

#include <QVariantAnimation>

namespace tovik {

BrandSplash::BrandSplash(QWidget* child, int durationMs, QWidget* parent)
    : QWidget(parent), m_child(child ? child : new QWidget), m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("brandSplash"));
    m_child->setParent(this);
    m_overlay = new SplashOverlay(this);
    m_overlay->raise();
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    // At least 1 ms, because seek() divides by the duration.
    m_anim->setDuration(qMax(1, durationMs));
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_overlay)
            m_overlay->setProgress(v.toDouble());
    });
    connect(m_anim, &QAbstractAnimation::finished, this, &BrandSplash::finish);
}

void BrandSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_anim->start();
}

void BrandSplash::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(rect());
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

void BrandSplash::seek(int ms)
{
    m_started = true;
    if (ms >= m_anim->duration()) {
        finish();
        return;
    }
    // pause() has no effect on a stopped animation, so it must be running first.
    if (m_anim->state() == QAbstractAnimation::Stopped)
        m_anim->start();
    m_anim->pause();
    m_anim->setCurrentTime(ms);
    if (m_overlay)
        m_overlay->setProgress(double(ms) / m_anim->duration());
}

void BrandSplash::finish()
{
    // A finish before the first show must also keep showEvent() from starting the run.
    m_started = true;
    if (m_anim->state() != QAbstractAnimation::Stopped) {
        m_anim->blockSignals(true);
        m_anim->stop();
        m_anim->blockSignals(false);
    }
    if (m_overlay) {
        m_overlay->hide();
        // Deleted later in case the call came from inside the overlay; overlay() is null at once.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

} // namespace tovik
