/*
 * Runs the SMS dialog modally and, after a send, shows the remaining credits in a toast.
 */
#include "screens/sms_composer/sms_composer.h"

#include "core/i18n/translate.h"
#include "screens/sms_composer/sms_composer_dialog.h"
#include "screens/ui/toast_bar.h"

#include <QPointer>
#include <QWidget>

namespace tovik {

QString smsSentText(qint64 balance)
{
    // Only 1 takes the singular; 0 gives "0 credits left."
    return QStringLiteral("SMS sent. %1 %2 left.")
        .arg(isolate(QString::number(balance)), balance == 1 ? QStringLiteral("credit") : QStringLiteral("credits"));
}

bool showSmsComposer(Session& session, QWidget* context, const QString& kind, const QString& phone, const QString& text,
                     const QString& title)
{
    if (phone.trimmed().isEmpty()) {
        toast(context, QStringLiteral("Add a phone number first (edit the contact)."));
        return false;
    }
    // exec() runs an event loop in which the context may be destroyed, so the pointer is tested
    // again before the toast. The result is true either way once a message was sent.
    QPointer<QWidget> guard(context);
    SmsComposer dialog(session, kind, phone, text, title, context ? context->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (guard)
        toast(guard, smsSentText(dialog.sentBalance()));
    return true;
}

} // namespace tovik
