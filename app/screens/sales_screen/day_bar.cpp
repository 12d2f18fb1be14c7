/*
 * Lets the user move a screen from day to day, with two arrows, keyboard shortcuts and a calendar.
 * Each of these ends in setDay(), which stores the day, redraws the bar and emits dayChanged for
 * the screen to follow. The bar keeps a full date and time, not just a date, and starts at the
 * present moment without emitting the signal.
 */
#include "screens/sales_screen/day_bar.h"

#include "core/format/date_format.h"
#include "core/i18n/translate.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/dialog_parts.h"
#include "screens/ui/tr_button.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {
namespace {

// The length of one step, 24 * 60 * 60 seconds.
constexpr qint64 kDaySecs = 86400;

QToolButton* arrowButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Without focus, a click on an arrow leaves the keyboard where it was on the screen.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

DayBar::DayBar(QWidget* parent) : QWidget(parent), m_day(QDateTime::currentDateTime())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    m_prev = arrowButton(this, QStringLiteral("previousDay"));
    connect(m_prev, &QToolButton::clicked, this, &DayBar::previous);
    row->addWidget(m_prev);
    m_dayButton = new QPushButton(this);
    m_dayButton->setObjectName(QStringLiteral("dayButton"));
    m_dayButton->setFlat(true);
    m_dayButton->setCursor(Qt::PointingHandCursor);
    m_dayButton->setFocusPolicy(Qt::NoFocus);
    m_dayButton->setMinimumWidth(180);
    m_dayButton->setStyleSheet(QStringLiteral("QPushButton { font-weight: 600; padding: 6px 14px; }"));
    connect(m_dayButton, &QPushButton::clicked, this, &DayBar::pick);
    row->addWidget(m_dayButton);
    m_next = arrowButton(this, QStringLiteral("nextDay"));
    connect(m_next, &QToolButton::clicked, this, &DayBar::next);
    row->addWidget(m_next);
    row->addStretch();
    refresh();
}

void DayBar::bindKeys(QWidget* screen)
{
    // Alt and the arrow that points the way the day moves on screen (mirrored in Urdu).
    const auto key = [this, screen](Qt::Key k, bool towardsLeft) {
        auto* s = new QShortcut(QKeySequence(Qt::ALT | k), screen);
        // The keys work only while the screen or one of its children has the focus, so other
        // screens can use the same keys.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, towardsLeft] {
            // Read at each key press, so a change of language needs no new binding. Left to right,
            // Alt+Left compares true with false and goes back a day; right to left it compares
            // true with true and goes forward.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            towardsLeft != rtl ? previous() : next();
        });
    };
    key(Qt::Key_Left, true);
    key(Qt::Key_Right, false);
}

void DayBar::setDay(const QDateTime& day)
{
    m_day = day;
    refresh();
    emit dayChanged(m_day);
}

void DayBar::previous() { setDay(m_day.addSecs(-kDaySecs)); }

void DayBar::next() { setDay(m_day.addSecs(kDaySecs)); }

void DayBar::pick()
{
    const QDate first(2020, 1, 1);
    const QDate last = QDate::currentDate();
    QDate shown = m_day.date();
    // The arrows can move outside the calendar's range, for example to tomorrow; the calendar then
    // opens on today.
    if (shown > last || shown < first)
        shown = last;
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout* col = setUpDialog(dialog, QStringLiteral("datePicker"), QStringLiteral("Choose a day"));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(dateFmt(QStringLiteral("dd")).locale());
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(shown);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    col->addWidget(calendar);
    TrButton* ok = addDialogButtons(dialog, col, QStringLiteral("OK"), QStringLiteral("okButton"));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    connect(dialog, &QDialog::accepted, this, [this, calendar] {
        // The picked date at the time of day already shown, so the arrows keep their rhythm.
        setDay(QDateTime(calendar->selectedDate(), m_day.time()));
    });
    // Returns at once instead of waiting for an answer, so the result comes through the accepted
    // signal and the dialog deletes itself on closing. Cancelling leaves the day as it was.
    dialog->open();
}

void DayBar::refresh()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor c = currentTheme().onSurface;
    // Icons are never mirrored: the arrows point to where the earlier and later days lie.
    m_prev->setIcon(materialIcon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"), c));
    m_next->setIcon(materialIcon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), c));
    m_prev->setToolTip(tovik::tr(QStringLiteral("Previous day")));
    m_next->setToolTip(tovik::tr(QStringLiteral("Next day")));
    m_dayButton->setText(fmtDate(m_day.date()));
}

void DayBar::changeEvent(QEvent* event)
{
    // The icons and texts are set by hand for one direction and language, so they must be set
    // again when either changes.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace tovik
