/*
 * Paints the sync state as a rounded button with an icon, a headline and up to two lines of
 * detail. No state is kept here: the texts, icon and colour are worked out from the service and
 * the session whenever they are asked for. The service's changed signal asks for a repaint, and a
 * click calls syncNow().
 */
#include "screens/home_screen/sync_status_block.h"

#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "screens/icons/material_icon.h"

#include <QPainter>
#include <QTextLayout>

namespace tovik {

SyncStatusBlock::SyncStatusBlock(Session& session, SyncService& sync, QWidget* parent)
    : QAbstractButton(parent), m_session(session), m_sync(sync)
{
    setObjectName(QStringLiteral("syncStatus"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The headline is painted and never set as the button's text, so the accessible name has to be
    // renewed by hand along with the picture.
    connect(&sync, &SyncService::changed, this, [this] {
        update();
        setAccessibleName(headline());
    });
    connect(this, &QAbstractButton::clicked, &sync, &SyncService::syncNow);
    setAccessibleName(headline());
}

QString SyncStatusBlock::headline() const
{
    // The order sets the priority: a running sync hides an earlier error, and an error hides the
    // count. Idle, without an error and with 3 pending, the result is "3 waiting to sync".
    // iconName() tests in the same order, so change both together.
    if (m_sync.busy())
        return tovik::tr(QStringLiteral("Syncing..."));
    if (m_sync.lastError())
        return tovik::tr(QStringLiteral("Sync paused"));
    if (m_sync.pending() < 1)
        return tovik::tr(QStringLiteral("All synced"));
    return tovik::tr(QString::number(m_sync.pending()) + QStringLiteral(" waiting to sync"));
}

QString SyncStatusBlock::detail() const
{
    // Busy isn't tested here, so an error the service still holds stays readable under the
    // "Syncing..." headline.
    if (const auto err = m_sync.lastError())
        return tovik::tr(*err);
    // A wrong till clock dates sales wrongly and can let an older edit win: say so plainly.
    if (const QStringList clocks = m_sync.clockWarnings(); !clocks.isEmpty())
        return tovik::tr(clocks.first());
    return m_session.user().value(QStringLiteral("name")).toString();
}

QString SyncStatusBlock::iconName() const
{
    if (m_sync.busy())
        return QStringLiteral("sync");
    if (m_sync.lastError())
        return QStringLiteral("sync_problem");
    return m_sync.pending() < 1 ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off");
}

QColor SyncStatusBlock::iconColor() const
{
    // A clock warning alone turns the icon amber, even when nothing is pending and the icon is
    // "cloud_done". Being busy has no influence on the colour.
    const bool good = m_sync.pending() < 1 && !m_sync.lastError() && m_sync.clockWarnings().isEmpty();
    return good ? QColor(0xFF4ADE80) : QColor(0xFFFBBF24);
}

void SyncStatusBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 232 x 62 the box is 216 x 54. The icon with its gaps takes 38 of the width and
    // the far margin 10, which leaves 168 for the text.
    const QRectF r = QRectF(rect()).adjusted(8, 4, -8, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, underMouse() ? 40 : 22));
    p.drawRoundedRect(r, 12, 12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int icon = 20;
    const qreal ix = rtl ? r.right() - 10 - icon : r.left() + 10;
    p.drawPixmap(QPointF(ix, r.top() + 8), materialPixmap(iconName(), iconColor(), icon, devicePixelRatioF()));
    QRectF text = r.adjusted(rtl ? 10 : 10 + icon + 8, 6, rtl ? -(10 + icon + 8) : -10, -6);
    const Qt::Alignment align = rtl ? Qt::AlignRight : Qt::AlignLeft;
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(text, align | Qt::AlignTop, p.fontMetrics().elidedText(headline(), Qt::ElideRight, int(text.width())));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 180));
    // At most two lines, the second cut with an ellipsis.
    const QFontMetricsF fm(small);
    const QString d = detail();
    QTextLayout layout(d, small);
    layout.beginLayout();
    qreal y = text.top() + QFontMetricsF(bold).height() + 2;
    for (int line = 0; line < 2; ++line) {
        QTextLine l = layout.createLine();
        if (!l.isValid())
            break;
        // The width must be set before the line's start and length are read, since it decides how
        // much text the line takes.
        l.setLineWidth(text.width());
        QString part = d.mid(l.textStart(), l.textLength());
        // The second line is elided from its start to the end of the whole text, not just the part
        // that fitted; otherwise nothing would be too long and no ellipsis would appear.
        if (line == 1 && l.textStart() + l.textLength() < d.size())
            part = fm.elidedText(d.mid(l.textStart()), Qt::ElideRight, text.width());
        p.drawText(QRectF(text.left(), y, text.width(), fm.height()), align, part.trimmed());
        y += fm.height();
    }
    layout.endLayout();
}

} // namespace tovik
