/*
 * Builds a card as a column whose heading row comes first and whose content follows; a null child
 * leaves a card with the heading row alone.
 */
#include "screens/ui/panel.h"

#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {

Panel::Panel(const QString& title, QWidget* child, QWidget* trailing, QWidget* parent) : QFrame(parent)
{
    setProperty("card", true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* heading = new Text(title, this);
    heading->setObjectName(QStringLiteral("panelTitle"));
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    // The heading takes all the spare width, which pushes the trailing element to the row's far
    // end.
    head->addWidget(heading, 1);
    if (trailing)
        head->addWidget(trailing);
    col->addLayout(head);
    if (child)
        col->addWidget(child);
}

} // namespace tovik
