/*
 * Builds a fixed-width card centred on a page inside a scroll area, and draws the rounded logo
 * shown with it. The constructor does the placing itself, so callers only pass the page and then
 * fill the card's body layout.
 */
#include "screens/ui/auth_card.h"

#include "root/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovik {

QString AuthCard::scrollStyle()
{
    const QColor handle = currentTheme().onSurfaceVariant;
    return QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                          "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                          "QScrollBar::handle:vertical { background: rgba(%1,%2,%3,0.45); border-radius: 3px; "
                          "min-height: 32px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page "
                          "{ background: none; height: 0; }")
        .arg(handle.red())
        .arg(handle.green())
        .arg(handle.blue());
}

AuthCard::AuthCard(QWidget* page) : QFrame(nullptr)
{
    setProperty("card", true);
    setFixedWidth(440);
    // Never squeezed below its content: the page scrolls instead.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(32, 28, 32, 24);
    m_body->setSpacing(8);

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder grows with the viewport, which gives the stretches above and below the card room
    // to centre it; on a short page the holder keeps its minimum height and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(scrollStyle());
    auto* holder = new QWidget;
    auto* centre = new QVBoxLayout(holder);
    centre->setContentsMargins(16, 16, 16, 16);
    centre->addStretch();
    // The card was created without a parent; the layout makes it a child of the holder, which the
    // scroll area then owns.
    centre->addWidget(this, 0, Qt::AlignHCenter);
    centre->addStretch();
    scroll->setWidget(holder);
    // The page needs its QVBoxLayout before the card is created, or the scroll area is put in no
    // layout.
    if (auto* outer = qobject_cast<QVBoxLayout*>(page->layout()))
        outer->addWidget(scroll, 1);
}

QWidget* AuthCard::logo(int size, QWidget* parent)
{
    // Drawn at twice the size for sharp display: size 50 gives a 100 pixel square.
    const QPixmap src = QPixmap(QStringLiteral(":/assets/images/logo.png"))
                            .scaled(size * 2, size * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap out(size * 2, size * 2);
    out.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is used further.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The radius is in doubled pixels: for size 50 it is 22 of 100, seen as 11.
        clip.addRoundedRect(QRectF(0, 0, size * 2, size * 2), size * 0.44, size * 0.44);
        p.setClipPath(clip);
        // Centres a logo that is not square: 100 by 60 in a 100 pixel square starts at y = 20.
        p.drawPixmap((out.width() - src.width()) / 2, (out.height() - src.height()) / 2, src);
    }
    out.setDevicePixelRatio(2);
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    label->setPixmap(out);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace tovik
