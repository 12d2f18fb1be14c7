/*
 * Offers a row of four shortcut buttons that lead to sections of the application. A click only
 * writes a section label through navTo; HomeScreen reacts to that and decides whether the section
 * can be opened. The buttons paint themselves in full and hold no state beyond their label, icon
 * and colour.
 */
#include "screens/home_screen/quick_actions.h"

#include "core/i18n/translate.h"
#include "screens/home_screen/nav_to.h"
#include "screens/icons/material_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace tovik {
namespace {

// Icon above a bold label in the action's colour, on a 12 % tint with a 25 % outline.
class QuickButton : public QPushButton {
public:
    // The label is kept untranslated for the object name and the accessible name, and is
    // translated at each paint.
    QuickButton(const QString& label, const QString& icon, const QColor& color, QWidget* parent)
        : QPushButton(parent), m_label(label), m_icon(icon), m_color(color)
    {
        setObjectName(QStringLiteral("quick_") + label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(78);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(isDown() ? 0.2 : 0.12);
        QColor line = m_color;
        line.setAlphaF(0.25);
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        // Inset by half the pen width, so the outline of 1 lies fully inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        // Subtracting 13, half the icon's 26, centres it. It covers 14 to 40 from the top, and the
        // label follows from 44 to 68 within the minimum height of 78.
        p.drawPixmap(QPointF(width() / 2.0 - 13, 14), materialPixmap(m_icon, m_color, 26, devicePixelRatioF()));
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.setPen(m_color);
        p.drawText(QRect(4, 44, width() - 8, 24), Qt::AlignHCenter | Qt::AlignTop, tovik::tr(m_label));
    }

private:
    QString m_label;
    QString m_icon;
    QColor m_color;
};

} // namespace

QuickActions::QuickActions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quickActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The label is what the button shows, while the target must match a label of the navItems
    // table: "Cash book" opens "Cash". A target that isn't in the visible sections has no effect.
    const struct {
        const char* label;
        const char* icon;
        QRgb color;
        const char* target;
    } actions[] = {{"New sale", "point_of_sale", 0xFF16A34A, "Sell"},
                   {"Products", "add_box", 0xFFEA580C, "Products"},
                   {"Stock in", "local_shipping", 0xFF0D9488, "Stock in"},
                   {"Cash book", "account_balance_wallet", 0xFFD97706, "Cash"}};
    for (const auto& a : actions) {
        auto* b =
            new QuickButton(QString::fromLatin1(a.label), QString::fromLatin1(a.icon), QColor::fromRgba(a.color), this);
        // Captured by value, because the click comes long after the loop and the local array are
        // gone.
        const QString target = QString::fromLatin1(a.target);
        connect(b, &QPushButton::clicked, this, [target] { navTo(target); });
        // Equal stretch shares the row's width evenly among the buttons.
        row->addWidget(b, 1);
    }
}

} // namespace tovik
