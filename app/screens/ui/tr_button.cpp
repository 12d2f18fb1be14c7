/*
 * Derives the label from two pieces of state, the English source and the busy flag, so each change
 * to either, and each language switch, goes through retranslate(). The kind only decides the
 * styling at construction. The ring is a child widget placed by hand, so it has to be centred
 * again on every resize.
 */
#include "screens/ui/tr_button.h"

#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/ui/spinner.h"

#include <QEvent>

namespace tovik {

TrButton::TrButton(const QString& english, Kind kind, QWidget* parent) : QPushButton(parent), m_source(english)
{
    setCursor(Qt::PointingHandCursor);
    const ThemeColors& t = currentTheme();
    if (kind == Kind::Filled) {
        setProperty("filled", true);
        setMinimumHeight(46);
    } else if (kind == Kind::Outlined) {
        setMinimumHeight(44);
        setStyleSheet(
            QStringLiteral(
                "QPushButton { background: transparent; border: 1px solid %1; color: %2; text-align: center; }"
                "QPushButton:disabled { color: %3; }")
                .arg(t.fieldOutline.name(QColor::HexArgb), t.primary.name(), t.onSurfaceVariant.name()));
    } else {
        setFlat(true);
        setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: none; color: %1; padding: 6px 8px; }"
                           "QPushButton:disabled { color: %2; }")
                .arg(t.primary.name(), t.onSurfaceVariant.name()));
    }
    retranslate();
}

void TrButton::setSource(const QString& english)
{
    m_source = english;
    retranslate();
}

// Ending the busy state enables the button whatever its state was before, so a caller that wants
// it disabled must do that afterwards.
void TrButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    // The ring is made on first use and then kept; hiding it also stops its timer.
    if (busy && !m_spinner) {
        m_spinner = new Spinner(this);
        m_spinner->setFixedSize(22, 22);
    }
    if (m_spinner) {
        // Centres the 22-pixel ring: a button of 120 by 46 puts it at (49, 12).
        m_spinner->move((width() - 22) / 2, (height() - 22) / 2);
        m_spinner->setVisible(busy);
    }
    retranslate();
}

void TrButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QPushButton::changeEvent(event);
}

void TrButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    if (m_spinner)
        m_spinner->move((width() - 22) / 2, (height() - 22) / 2);
}

// While busy the text stays empty, so a new source or language shows only once the work ends.
void TrButton::retranslate() { setText(m_busy ? QString() : tovik::tr(m_source)); }

} // namespace tovik
