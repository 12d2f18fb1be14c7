/*
 * Builds a row of an optional icon and a label, both turned white once at construction, and paints
 * the rounded ground behind them by hand. The label's own background is transparent so that this
 * ground shows through.
 */
#include "screens/ui/pill.h"

#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tovik {
namespace {

// The icon's shape filled white.
QPixmap whiteIcon(const QIcon& icon, int size, qreal dpr)
{
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    // A painter cannot open on a null pixmap, so it goes back as it is.
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    // SourceIn keeps the icon's alpha and replaces its colour, so soft edges stay soft.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), Qt::white);
    return pm;
}

} // namespace

Pill::Pill(const QIcon& icon, const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    if (!icon.isNull()) {
        auto* pic = new QLabel(this);
        pic->setObjectName(QStringLiteral("pillIcon"));
        pic->setPixmap(whiteIcon(icon, 15, devicePixelRatioF()));
        row->addWidget(pic);
    }
    auto* label = new Text(text, this);
    QFont f = label->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    row->addWidget(label);
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 51));
    // Half the height gives fully round ends up to a cap of 20: a height of 30 gets 15, a height
    // of 60 gets 20.
    const qreal radius = qMin<qreal>(20, height() / 2.0);
    p.drawRoundedRect(rect(), radius, radius);
}

} // namespace tovik
