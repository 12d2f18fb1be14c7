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
        QTimer::singleShot(showMs, this, &ToastBar::dismiss);
    }
    window->installEventFilter(this);
    place();
    show();
    raise();
}

QString ToastBar::message() const { return m_text->source(); }

void ToastBar::dismiss()
{
    hide();
    deleteLater();
}

void ToastBar::place()
{
    QWidget* w = parentWidget();
    const int width = qMin(w->width() - 32, 640);
    const int height = std::max(sizeHint().height(), heightForWidth(width));
    setGeometry((w->width() - width) / 2, w->height() - height - 16, width, height);
}

bool ToastBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

ToastBar* toast(QWidget* context, const QString& message, int showMs, const QString& actionLabel,
                std::function<void()> action)
{
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    for (ToastBar* old : window->findChildren<ToastBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    return new ToastBar(message, window, showMs, actionLabel, std::move(action));
}

} // namespace tovik
