/*
 * Puts a back button and a title in a row and ties the button to the page stack that holds the
 * page. A click and the Escape key share one path, which pops that stack. The arrow and its
 * tooltip are set again whenever the direction or the language changes, while the title looks
 * after its own translation.
 */
#include "screens/ui/title_bar.h"

#include "core/i18n/translate.h"

#include "root/navigator.h"
#include "root/theme.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QShortcut>
#include <QToolButton>

namespace tovik {

TitleBar::TitleBar(const QString& title, QWidget* page) : QWidget(page)
{
    const ThemeColors& t = currentTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 16, 6);
    auto* back = new QToolButton(this);
    m_back = back;
    back->setObjectName(QStringLiteral("backButton"));
    // Needs m_back, which is why the member is assigned first.
    setArrow();
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 18px; padding: 6px; }"
                                       "QToolButton:hover { background: %1; }")
                            .arg(t.cardOutline.name(QColor::HexArgb)));
    back->setCursor(Qt::PointingHandCursor);
    // The stack is looked up at the click, not here, because the page may not have been put on one
    // yet when its bar is built. Off a stack, the click does nothing.
    connect(back, &QToolButton::clicked, page, [page] {
        if (Navigator* nav = navigatorOf(page))
            nav->pop();
    });
    row->addWidget(back);
    // Escape goes back too, as on every page of the till.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), back);
    escape->setContext(Qt::WindowShortcut);
    // The shortcut belongs to the button, so it is inactive while the button is hidden or
    // disabled, as when another page covers this one.
    connect(escape, &QShortcut::activated, back, &QToolButton::click);
    m_title = new Text(title, this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 600;"));
    row->addWidget(m_title, 1);
}

void TitleBar::setArrow()
{
    m_back->setToolTip(tovik::tr(QStringLiteral("Back")));
    // The arrow points to where the reading starts, so it flips for Urdu.
    m_back->setIcon(materialIcon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("arrow_forward")
                                                                      : QStringLiteral("arrow_back"),
                                 currentTheme().onSurface));
}

void TitleBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange)
        setArrow();
    QWidget::changeEvent(event);
}

} // namespace tovik
