/*
 * Two small themed controls: a strip of joined, checkable buttons and a painted on/off switch. In
 * the strip a button group holds the selection and its clicks come out as chosen(). The strip
 * writes the theme's colours into style sheets when it is built or its direction changes, while
 * the switch reads them at each paint.
 */
#include "screens/settings_screen/choice_strip.h"

#include "root/theme.h"
#include "screens/ui/css_color.h"
#include "screens/ui/tr_button.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace tovik {

ChoiceStrip::ChoiceStrip(const QList<Entry>& entries, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
        QPushButton* b = entries[i].translate ? new TrButton(entries[i].label, TrButton::Kind::Outlined, this)
                                              : new QPushButton(entries[i].label, this);
        b->setObjectName(QStringLiteral("choice%1").arg(i));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumWidth(96);
        // The id is the entry's index, and chosen(), current(), button() and restyle() all rely on
        // that. The group is exclusive by default, so checking one button unchecks the others.
        m_group->addButton(b, i);
        row->addWidget(b);
    }
    row->addStretch();
    restyle();
    // idClicked comes from clicks, not from setChecked(), which is why setCurrent() stays silent.
    connect(m_group, &QButtonGroup::idClicked, this, &ChoiceStrip::chosen);
}

void ChoiceStrip::restyle()
{
    const ThemeColors& t = currentTheme();
    const QList<QAbstractButton*> buttons = m_group->buttons();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < buttons.size(); ++i) {
        // Joined: only the outer ends are rounded, and which end is outer follows the reading.
        const bool first = i == 0;
        const bool last = i == buttons.size() - 1;
        // With three buttons read right to left, index 0 sits at the right end and gets the right
        // corners, index 2 gets the left ones and index 1 stays square.
        const bool roundLeft = rtl ? last : first;
        const bool roundRight = rtl ? first : last;
        // Each arg() call fills the lowest markers still left: first %1 and %2, then %3, %4, and
        // last %5 with %6. Changing the order of the calls would mix up colours and radii.
        m_group->button(i)->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; padding: 8px 16px; background: transparent;"
                           " color: %2; border-top-left-radius: %3px; border-bottom-left-radius: %3px;"
                           " border-top-right-radius: %4px; border-bottom-right-radius: %4px; }"
                           "QPushButton:checked { background: %5; color: %6; font-weight: 600; }")
                .arg(cssColor(t.fieldOutline), cssColor(t.onSurface))
                .arg(roundLeft ? 12 : 0)
                .arg(roundRight ? 12 : 0)
                .arg(cssColor(t.primaryContainer), cssColor(t.onPrimaryContainer)));
    }
}

void ChoiceStrip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        restyle();
    QWidget::changeEvent(event);
}

void ChoiceStrip::setCurrent(int index)
{
    // An index without a button changes nothing.
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

// Answers -1 while no button is checked.
int ChoiceStrip::current() const { return m_group->checkedId(); }

QAbstractButton* ChoiceStrip::button(int index) const { return m_group->button(index); }

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the row it sits in takes the keys
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const ThemeColors& t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline inside the widget. At 46 by 26 the track is 44 by 24 and the
    // knob 18 wide, its left edge at 4 on the left side and at 24 on the right.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(isChecked() ? Qt::NoPen : QPen(t.fieldOutline, 1.5));
    p.setBrush(isChecked() ? t.primary : t.field);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 6;
    // "On" sits at the end of the reading direction.
    const bool atRight = isChecked() != (layoutDirection() == Qt::RightToLeft);
    const qreal x = atRight ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? t.onPrimary : t.onSurfaceVariant);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

} // namespace tovik
