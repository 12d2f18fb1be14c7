/*
 * Joins two push buttons into one either/or control whose whole state is the bool m_second. A
 * click on the half not yet chosen goes through setSecond, which stores the choice and restyles,
 * and then emits toggled; a call to setSecond from outside restyles without the signal. Both style
 * sheets are rebuilt from the current theme at each restyle.
 */
#include "screens/pos_screen/segmented_switch.h"

#include "root/theme.h"
#include "screens/ui/css_color.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tovik {

SegmentedSwitch::SegmentedSwitch(const QString& first, const QString& second, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_a = new QPushButton(first, this);
    m_b = new QPushButton(second, this);
    for (QPushButton* b : {m_a, m_b}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
    }
    // A click on the half already chosen does nothing, so toggled reports real changes only. The
    // state is set before the signal, so a slot that reads second() sees the new value.
    connect(m_a, &QPushButton::clicked, this, [this] {
        if (m_second) {
            setSecond(false);
            emit toggled(false);
        }
    });
    connect(m_b, &QPushButton::clicked, this, [this] {
        if (!m_second) {
            setSecond(true);
            emit toggled(true);
        }
    });
    restyle();
}

void SegmentedSwitch::setFirstText(const QString& text) { m_a->setText(text); }

void SegmentedSwitch::setSecond(bool second)
{
    m_second = second;
    restyle();
}

void SegmentedSwitch::restyle()
{
    const ThemeColors& t = currentTheme();
    auto style = [&](bool on, bool left) {
        const QString corners = left ? QStringLiteral("border-top-left-radius: 10px; border-bottom-left-radius: 10px;"
                                                      " border-top-right-radius: 0; border-bottom-right-radius: 0;")
                                     : QStringLiteral("border-top-right-radius: 10px; border-bottom-right-radius: 10px;"
                                                      " border-top-left-radius: 0; border-bottom-left-radius: 0;");
        return QStringLiteral("QPushButton { padding: 4px 12px; border: 1px solid %1; %2 background: %3; color: %4;"
                              " font-weight: %5; }")
            .arg(cssColor(t.fieldOutline), corners, on ? t.primaryContainer.name() : t.card.name(),
                 on ? t.onPrimaryContainer.name() : t.onSurfaceVariant.name(),
                 on ? QStringLiteral("700") : QStringLiteral("400"));
    };
    // A right-to-left layout puts m_a on the right, so the rounded corners swap as well: there m_a
    // gets left = false and rounds its right side.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_a->setStyleSheet(style(!m_second, !rtl));
    m_b->setStyleSheet(style(m_second, rtl));
}

} // namespace tovik
