/*
 * Draws a button's icon and text as two child labels centred between equal stretches, leaving the
 * button's own text unset.
 */
#include "screens/ui/icon_text_button.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tovik {

IconTextButton::IconTextButton(QWidget* parent) : QPushButton(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    row->addStretch();
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("buttonText"));
    for (QLabel* l : {m_icon, m_text}) {
        // Lets presses over the labels reach the button underneath.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setAttribute(Qt::WA_TranslucentBackground);
        row->addWidget(l);
    }
    row->addStretch();
}

void IconTextButton::setContent(const QPixmap& icon, const QString& text)
{
    m_icon->setPixmap(icon);
    m_text->setText(text);
    // The button has no text of its own for assistive tools to read.
    setAccessibleName(text);
}

QString IconTextButton::label() const { return m_text->text(); }

} // namespace tovik
