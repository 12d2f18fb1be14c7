/*
 * Builds a section's page from a bar and the screen it was given, which takes the height left
 * below the bar. A click on the back button just emits back(), so leaving the page is up to
 * whoever connected to that signal.
 */
#include "screens/home_screen/section_page.h"

#include "screens/icons/material_icon.h"
#include "screens/ui/text.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovik {

SectionPage::SectionPage(const QString& title, QWidget* screen, QWidget* parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("sectionPage"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 4);
    auto* backButton = new QToolButton(this);
    backButton->setObjectName(QStringLiteral("backButton"));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    backButton->setIcon(
        materialIcon(rtl ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back"), QColor(), 24));
    backButton->setIconSize(QSize(24, 24));
    backButton->setAutoRaise(true);
    connect(backButton, &QToolButton::clicked, this, &SectionPage::back);
    bar->addWidget(backButton);
    auto* heading = new Text(title, this);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    heading->setFont(f);
    bar->addWidget(heading, 1);
    col->addLayout(bar);
    // The layout makes the screen a child of this page, so the two are destroyed together and
    // screen() must not be used after that.
    col->addWidget(screen, 1);
}

} // namespace tovik
