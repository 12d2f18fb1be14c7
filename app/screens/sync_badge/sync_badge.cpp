/*
 * Shows the state of the sync service as an icon, a colour and a tooltip. The badge stores no
 * state of its own: each change signal runs refresh(), which reads the service again. A click
 * starts a sync and shows a toast.
 */
#include "screens/sync_badge/sync_badge.h"

#include "core/i18n/translate.h"
#include "core/sync/sync_service.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/toast_bar.h"

#include <QEvent>

namespace tovik {

SyncBadge::SyncBadge(SyncService& sync, QWidget* parent) : QToolButton(parent), m_sync(sync)
{
    setObjectName(QStringLiteral("SyncBadge"));
    setAutoRaise(true);
    setIconSize(QSize(22, 22));
    setCursor(Qt::PointingHandCursor);
    connect(&m_sync, &SyncService::changed, this, &SyncBadge::refresh);
    connect(this, &QToolButton::clicked, this, &SyncBadge::press);
    refresh();
}

QString SyncBadge::iconName() const
{
    // The order of these tests is the priority: with an error and 3 pending changes the error icon
    // wins, and a running sync hides both.
    if (m_sync.busy())
        return QStringLiteral("sync");
    if (m_sync.lastError())
        return QStringLiteral("sync_problem");
    // A wrong clock on any till of the shop can date sales wrongly: it shows until it is set.
    if (!m_sync.clockWarnings().isEmpty())
        return QStringLiteral("schedule");
    if (m_sync.pending() < 1)
        return QStringLiteral("cloud_done");
    return QStringLiteral("cloud_off");
}

QString SyncBadge::statusText() const
{
    if (m_sync.busy())
        return QStringLiteral("Syncing...");
    if (m_sync.lastError())
        return *m_sync.lastError();
    if (m_sync.pending() < 1)
        return QStringLiteral("All data synced");
    return QString::number(m_sync.pending()) + QStringLiteral(" changes waiting for internet");
}

void SyncBadge::refresh()
{
    const ThemeColors& t = currentTheme();
    const QStringList clocks = m_sync.clockWarnings();
    // Green needs all three conditions; otherwise the icon is amber, and while syncing it takes
    // the theme's primary colour.
    const bool good = !m_sync.lastError() && m_sync.pending() < 1 && clocks.isEmpty();
    setIcon(materialIcon(iconName(),
                         m_sync.busy() ? t.primary : (good ? QColor(0x16, 0xA3, 0x4A) : QColor(0xD9, 0x77, 0x06))));
    QString tip = tovik::tr(statusText());
    // statusText() leaves clock warnings out, so each is added here on its own line.
    for (const QString& clock : clocks)
        tip += QLatin1Char('\n') + tovik::tr(clock);
    setToolTip(tip);
}

void SyncBadge::press()
{
    // Copied first, because syncNow() may change the state and so the tooltip; the toast should
    // tell the status as it was at the click.
    const QString shown = toolTip();
    m_sync.syncNow();
    toast(this, shown);
}

void SyncBadge::changeEvent(QEvent* event)
{
    // The tooltip is translated text and the icon is painted in a theme colour, so both must be
    // made again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
    QToolButton::changeEvent(event);
}

} // namespace tovik
