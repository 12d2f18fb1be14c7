/*
 * Shows one message as a child of the window, placed by hand rather than by the window's layout.
 * The constructor builds the bar, watches the window and the marked widgets, then places and shows
 * it; later size or visibility changes come through the event filter and place it again. A
 * timeout, the close button and the action all end in dismiss(), which hides the bar at once and
 * leaves its deletion to the event loop.
 */
#include "screens/ui/toast_bar.h"

#include "core/i18n/translate.h"
#include "screens/icons/material_icon.h"
#include "screens/ui/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace tovik {

ToastBar::ToastBar(const QString& message, QWidget* window, int showMs, const QString& actionLabel,
                   std::function<void()> action)
    : QFrame(window)
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_StyledBackground);
    // Inverse colours, as message bars usually are, so it reads on light and dark pages.
    setStyleSheet(QStringLiteral("QFrame#toast { background: #323038; border-radius: 8px; }"
                                 "QLabel { color: #F4EFF4; font-size: 14px; }"
                                 "QPushButton { color: #C0C1FF; background: transparent; border: none;"
                                 " font-weight: 700; padding: 6px 10px; }"
                                 "QToolButton { background: transparent; border: none; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_text = new Text(message, this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    if (action) {
        layout->setContentsMargins(16, 10, 8, 10);
        m_action = new QPushButton(tovik::tr(actionLabel), this);
        m_action->setObjectName(QStringLiteral("messageAction"));
        m_action->setCursor(Qt::PointingHandCursor);
        // The bar goes first, so a message raised by the action is not mixed up with this one.
        // Deletion is deferred, so the captured action is still alive when it runs.
        connect(m_action, &QPushButton::clicked, this, [this, action] {
            dismiss();
            action();
        });
        layout->addWidget(m_action);
    }
    if (showMs <= 0) {
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("messageClose"));
        close->setIcon(materialIcon(QStringLiteral("close"), QColor(0xFFF4EFF4), 18));
        connect(close, &QToolButton::clicked, this, &ToastBar::dismiss);
        layout->addWidget(close);
    } else {
        // With the bar as its context, the timer is dropped if the bar is deleted earlier.
        QTimer::singleShot(showMs, this, &ToastBar::dismiss);
    }
    // The window's resizes move the bar, and so do changes of the marked widgets. A widget must
    // carry the property by now to be watched, though place() searches for them afresh each time.
    window->installEventFilter(this);
    for (QWidget* keep : window->findChildren<QWidget*>())
        if (keep->property(kToastKeepsClear).toBool())
            keep->installEventFilter(this);
    place();
    show();
    raise();
}

// Gives the English source, not the translation on screen.
QString ToastBar::message() const { return m_text->source(); }

void ToastBar::dismiss()
{
    hide();
    deleteLater();
}

void ToastBar::place()
{
    QWidget* w = parentWidget();
    int left = 16, right = w->width() - 16, bottom = w->height() - 16;
    // The message keeps clear of what the cashier must still see (the bill's total and "Pay"):
    // beside it when there is room, else above it.
    for (QWidget* keep : w->findChildren<QWidget*>()) {
        if (!keep->property(kToastKeepsClear).toBool() || !keep->isVisible() || keep->window() != w)
            continue;
        const QRect r(keep->mapTo(w, QPoint(0, 0)), keep->size());
        // Widgets that end more than 120 pixels above the bar's lower edge are left out: with
        // bottom at 584, one whose lower edge is at 463 is skipped.
        if (r.bottom() < bottom - 120)
            continue;
        // The free widths on either side of the widget, with 16 pixels between. In a window 1000
        // wide, a widget 300 wide at x 700 leaves 700 - 16 - 16 = 668 before it and a negative
        // width after it, so right becomes 684.
        const int before = r.left() - 16 - left, after = right - (r.right() + 16);
        if (std::max(before, after) >= kMinWidth) {
            if (before >= after)
                right = r.left() - 16;
            else
                left = r.right() + 16;
        } else {
            bottom = std::min(bottom, r.top() - 8);
        }
    }
    // At most 640 wide and centred in the span: from 16 to 684 there are 668 pixels, so the bar
    // starts at 30.
    const int width = qMin(right - left, 640);
    // Wrapped text needs more height as the bar narrows, so the height follows the chosen width.
    const int height = std::max(sizeHint().height(), heightForWidth(width));
    setGeometry(left + (right - left - width) / 2, bottom - height, width, height);
}

bool ToastBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only places the bar again; the event still goes on to the watched widget.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide)
        && (watched == parentWidget() || watched->property(kToastKeepsClear).toBool()))
        place();
    return QFrame::eventFilter(watched, event);
}

ToastBar* toast(QWidget* context, const QString& message, int showMs, const QString& actionLabel,
                std::function<void()> action)
{
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    // Direct children only, so a bar in a dialog of this window stays. Hiding comes first because
    // deletion waits for the event loop, and two bars would show until then.
    for (ToastBar* old : window->findChildren<ToastBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    return new ToastBar(message, window, showMs, actionLabel, std::move(action));
}

} // namespace tovik
