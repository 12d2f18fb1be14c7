/*
 * Keeps the English source apart from the shown text, so a language change translates from the
 * source again and never from an earlier translation. Setting the source takes the same path.
 */
#include "screens/ui/text.h"

#include "core/i18n/translate.h"
#include "screens/ui/label_direction.h"

#include <QEvent>

namespace tovik {

Text::Text(const QString& english, QWidget* parent) : QLabel(parent), m_source(english)
{
    followLayoutDirection();
    retranslate();
}

void Text::setSource(const QString& english)
{
    m_source = english;
    retranslate();
}

void Text::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QLabel::changeEvent(event);
}

void Text::retranslate() { setText(tovik::tr(m_source)); }

} // namespace tovik
