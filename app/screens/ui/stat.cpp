/*
 * Stacks a muted caption over a larger value in a card. The value's text object is kept as a
 * member so that callers can reach it later through the accessor.
 */
#include "screens/ui/stat.h"

#include "screens/ui/fit_text.h"
#include "screens/ui/text.h"

#include <QVBoxLayout>

namespace tovik {

Stat::Stat(const QString& label, const QString& value, std::optional<QColor> color, QWidget* parent) : QFrame(parent)
{
    setProperty("card", true);
    // Ignoring the width hint keeps a long value from widening the card; the surrounding layout
    // alone decides the width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    auto* caption = new Text(label, this);
    caption->setObjectName(QStringLiteral("statLabel"));
    caption->setProperty("role", QStringLiteral("muted"));
    QFont lf = caption->font();
    lf.setPixelSize(12);
    lf.setWeight(QFont::Medium);
    caption->setFont(lf);
    col->addWidget(caption);
    m_value = new FitText(value, this);
    m_value->setObjectName(QStringLiteral("statValue"));
    QFont vf = m_value->font();
    vf.setPixelSize(22);
    vf.setWeight(QFont::DemiBold);
    m_value->setFont(vf);
    m_value->setColor(color);
    col->addWidget(m_value);
    // Takes up the extra height when the card is stretched, so caption and value stay together at
    // the top.
    col->addStretch();
}

} // namespace tovik
