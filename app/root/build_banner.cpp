/*
 * Shows a coloured strip with the progress or the failure of the store's background builds. A
 * session change makes it look for another database, and that database's buildChanged signal makes
 * it redraw. Each redraw works from the present state alone, so it may run at any time and any
 * number of times.
 */
#include "root/build_banner.h"

#include "core/db/app_db.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace tovik {

BuildBanner::BuildBanner(Session& session, QWidget* parent) : QFrame(parent), m_session(session)
{
    setObjectName(QStringLiteral("BuildBanner"));
    // One line, so the page below loses little height; the note wraps on a narrow window.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("BuildBannerIcon"));
    icon->setPixmap(materialPixmap(QStringLiteral("hourglass_top"), QColor(0xFF, 0xFF, 0xFF), 22, devicePixelRatioF()));
    row->addWidget(icon);
    m_title = new Text;
    m_title->setObjectName(QStringLiteral("BuildBannerTitle"));
    m_note = new Text;
    m_note->setObjectName(QStringLiteral("BuildBannerNote"));
    m_note->setWordWrap(true);
    row->addWidget(m_title);
    // The stretch gives the note all the spare width, so it wraps only when the window is too
    // narrow for it.
    row->addWidget(m_note, 1);
    m_bar = new QProgressBar;
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(160, 6);
    row->addWidget(m_bar, 0, Qt::AlignVCenter);
    // The sign-in banner colours of the brand, the same in light and dark: it reads on both.
    setStyleSheet(
        QStringLiteral("#BuildBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #4F46E5, "
                       "stop:1 #7C3AED); }"
                       "#BuildBannerTitle { color: white; font-weight: 600; font-size: 14px; }"
                       "#BuildBannerNote { color: rgba(255, 255, 255, 200); font-size: 12px; }"
                       "QProgressBar { background: rgba(255, 255, 255, 46); border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: #FBBF24; border-radius: 3px; }"));
    // The signal tells of later changes only, so the direct call below picks up a database that is
    // already open.
    connect(&session, &Session::changed, this, &BuildBanner::follow);
    follow();
}

// Signals are rewired only when the database differs. Without that test, each session change would
// add another connection and refresh would run several times per signal.
void BuildBanner::follow()
{
    AppDb* db = m_session.db();
    if (db != m_db) {
        // m_db turns null by itself when the old database is destroyed, and Qt has then dropped
        // the connections already.
        if (m_db)
            disconnect(m_db, nullptr, this, nullptr);
        m_db = db;
        if (db)
            connect(db, &AppDb::buildChanged, this, &BuildBanner::refresh);
    }
    refresh();
}

void BuildBanner::refresh()
{
    const bool failed = m_db && !m_db->buildError().isEmpty();
    // A failure keeps the strip up even when no build is pending; with no database open it stays
    // hidden.
    const bool show = m_db && (m_db->buildsPending() || failed);
    setVisible(show);
    if (!show)
        return;
    // Checked before the progress, so an error is shown even while other builds are still pending.
    if (failed) {
        m_title->setSource(QStringLiteral("Reports could not be prepared: ") + isolate(m_db->buildError()));
        m_note->setSource(QStringLiteral("Figures stay right meanwhile; it is tried again at the next start."));
        m_bar->hide();
        return;
    }
    const int percent = m_db->buildPercent();
    // With 40 the pattern becomes "40%": only the numbered mark is replaced and the last sign
    // stays.
    m_title->setSource(QStringLiteral("Preparing reports… ") + isolate(QStringLiteral("%1%").arg(percent)));
    m_note->setSource(QStringLiteral("The till works as usual meanwhile; this goes away by itself."));
    // An earlier failure may have hidden the bar, so it is shown again here.
    m_bar->show();
    m_bar->setValue(percent);
}

} // namespace tovik
