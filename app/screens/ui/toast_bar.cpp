#include "screens/ui/toast_bar.h"

#include "screens/ui/text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>

namespace tovik {

ToastBar::ToastBar(const QString& message, QWidget* window) : QFrame(window)
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_StyledBackground);
    // Inverse colours, as message bars usually are, so it reads on light and dark pages.
    setStyleSheet(QStringLiteral("QFrame#toast { background: #323038; border-radius: 8px; }"
                                 "QLabel { color: #F4EFF4; font-size: 14px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_text = new Text(message, this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    window->installEventFilter(this);
    place();
    show();
    raise();
    QTimer::singleShot(kShowMs, this, [this] {
        hide();
        deleteLater();
    });
}

QString ToastBar::message() const
{
    return m_text->source();
}

void ToastBar::place()
{
    QWidget* w = parentWidget();
    const int width = qMin(w->width() - 32, 600);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((w->width() - width) / 2, w->height() - height - 16, width, height);
}

bool ToastBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void toast(QWidget* context, const QString& message)
{
    if (!context)
        return;
    QWidget* window = context->window();
    for (ToastBar* old : window->findChildren<ToastBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    new ToastBar(message, window);
}

} // namespace tovik
