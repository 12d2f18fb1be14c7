/*
 * Draws the splash for the progress it was last given. setProgress() turns that number into a
 * SplashFrame and asks for a repaint; paintEvent() then draws the frame, directly while it is
 * opaque and through an off-screen image once it fades. The background is kept in a pixmap between
 * frames, while the logo, texts and bar are drawn anew. Texts are looked up while painting, so a
 * language change needs only a repaint.
 */
#include "screens/splash_screen/splash_overlay.h"

#include "core/i18n/translate.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovik {
namespace {

// Rounds to the nearest alpha step: 0.54 gives 137.7 + 0.5, cut to 138.
QColor white(double opacity) { return QColor(255, 255, 255, int(opacity * 255 + 0.5)); }

// Sized in pixels like the layout in paintColumn(), so the proportions there do not depend on how
// points map to pixels.
QFont splashFont(int px, QFont::Weight weight, double spacing)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

} // namespace

SplashOverlay::SplashOverlay(QWidget* parent)
    : QWidget(parent), m_frame(SplashFrame::at(0)), m_logo(QStringLiteral(":/assets/images/logo.png"))
{
    setObjectName(QStringLiteral("brandSplashOverlay"));
}

void SplashOverlay::setProgress(double t)
{
    m_t = t;
    m_frame = SplashFrame::at(t);
    // Below half opacity the page underneath takes the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_frame.overlayOpacity < 0.5);
    update();
}

void SplashOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the page below gets nothing while the splash covers it
}

void SplashOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void SplashOverlay::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

void SplashOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_frame.overlayOpacity >= 1) {
        paintScene(p);
        return;
    }
    // Fade the splash as one layer, so overlapping parts do not show through each other.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the scene is painted in widget coordinates while the image holds every
    // device pixel: 800 wide at ratio 2 is 1600 pixels.
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        // Has its own block so that it has ended before the image is drawn.
        QPainter lp(&layer);
        paintScene(lp);
    }
    p.setOpacity(m_frame.overlayOpacity);
    p.drawImage(0, 0, layer);
}

void SplashOverlay::paintScene(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBackground(p);
    paintColumn(p);

    // paintColumn() leaves the bar's opacity on the painter, and this line must show from the
    // first frame.
    p.setOpacity(1);
    p.setFont(splashFont(12, QFont::Normal, 0.6));
    p.setPen(white(0.54));
    const QString line = tovik::tr(QStringLiteral("Point of sale  \u2022  Stock  \u2022  Credit  \u2022  Reports"));
    const int h = p.fontMetrics().height();
    p.drawText(QRect(0, height() - 28 - h, width(), h), Qt::AlignCenter, line);
}

void SplashOverlay::paintBackground(QPainter& p)
{
    // The gradient over the whole window is most of a frame's cost; it only changes with the size.
    const qreal dpr = p.device()->devicePixelRatioF();
    // Compared in device pixels, so a screen with another ratio rebuilds the pixmap just as a
    // resize does. On the first frame it is still null, 0 x 0, and gets built.
    if (m_background.size() != size() * dpr) {
        m_background = QPixmap(size() * dpr);
        m_background.setDevicePixelRatio(dpr);
        QPainter bp(&m_background);
        bp.setRenderHint(QPainter::Antialiasing);
        drawBackground(bp);
    }
    p.drawPixmap(0, 0, m_background);
}

void SplashOverlay::drawBackground(QPainter& p)
{
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(0x63, 0x66, 0xF1));
    g.setColorAt(0.5, QColor(0x7C, 0x3A, 0xED));
    g.setColorAt(1, QColor(0x4C, 0x1D, 0x95));
    p.fillRect(rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.08));
    // Reaches 70 px past the right edge and 90 px above the top, so the window cuts the circle
    // off.
    p.drawEllipse(QRectF(width() - 260 + 70, -90, 260, 260));
    p.setBrush(white(0.07));
    p.drawEllipse(QRectF(-80, height() - 320 + 110, 320, 320));
    p.setBrush(white(0.06));
    p.drawEllipse(QRectF(-40, 160, 110, 110));
}

void SplashOverlay::paintColumn(QPainter& p)
{
    const SplashFrame& f = m_frame;
    const double base = 1.0;
    const QFont titleFont = splashFont(34, QFont::Black, 0.5);
    const QFont tagFont = splashFont(15, QFont::Normal, 1.1);
    const int titleH = QFontMetrics(titleFont).height();
    const int tagH = QFontMetrics(tagFont).height();
    // Tile, gap, title, gap, tagline, gap, bar. The steps of y below repeat these numbers and must
    // change with them. With text heights of 40 and 18 the total is 275, so a 575 px window starts
    // the column at y = 150.
    const double total = 132 + 28 + titleH + 8 + tagH + 44 + 5;
    const double cx = width() / 2.0;
    double y = (height() - total) / 2.0;

    // Logo tile, scaled about its centre.
    {
        // Saved so that the translation and scale end with the tile; the texts and bar use plain
        // widget coordinates.
        p.save();
        p.setOpacity(base * f.logoOpacity);
        p.translate(cx, y + 66);
        p.scale(f.logoScale, f.logoScale);
        const QRectF tile(-66, -66, 132, 132);
        p.setPen(Qt::NoPen);
        // Each layer is 1 px larger on every side and 2 px lower than the one before, ending 6 px
        // larger and 16 px down. Where they overlap the faint black adds up, so the edge looks
        // soft.
        for (int i = 1; i <= 6; ++i) { // a soft dark shadow below the tile
            p.setBrush(QColor(0, 0, 0, 10));
            p.drawRoundedRect(tile.translated(0, 4 + i * 2).adjusted(-i, -i, i, i), 40 + i, 40 + i);
        }
        p.setBrush(QColor(0x5B, 0x4B, 0xE0));
        p.drawRoundedRect(tile, 40, 40); // keeps the shadow from showing through the tile
        p.setBrush(white(0.14));
        p.setPen(QPen(white(0.25), 1));
        p.drawRoundedRect(tile, 40, 40);
        if (!m_logo.isNull())
            p.drawPixmap(tile.adjusted(14, 14, -14, -14).toRect(), m_logo);
        p.restore();
    }
    y += 132 + 28;

    p.setOpacity(base * f.titleOpacity);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    // The slide moves only the drawing; y stays, so the tagline does not move with the title.
    p.drawText(QRectF(0, y + f.titleShift, width(), titleH), Qt::AlignCenter, tovik::tr(QStringLiteral("Tovik POS")));
    y += titleH + 8;

    p.setOpacity(base * f.taglineOpacity);
    p.setFont(tagFont);
    p.setPen(white(0.7));
    p.drawText(QRectF(0, y, width(), tagH), Qt::AlignCenter, tovik::tr(QStringLiteral("Sell smarter. Anywhere.")));
    y += tagH + 44;

    p.setOpacity(base * f.barOpacity);
    const QRectF track(cx - 65, y, 130, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.18));
    p.drawRoundedRect(track, 2.5, 2.5);
    const double fillW = 130 * f.barFill;
    if (fillW > 0) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Right to left, the fill grows from the right end: for a track from 100 to 230 at half
        // fill, it is 65 wide and starts at 165.
        const QRectF fill(rtl ? track.right() - fillW : track.left(), y, fillW, 5);
        p.setBrush(QColor(0xFB, 0xBF, 0x24));
        p.drawRoundedRect(fill, 2.5, 2.5);
    }
}

} // namespace tovik
