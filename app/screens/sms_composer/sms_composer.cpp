#include "screens/sms_composer/sms_composer.h"

#include "core/i18n/translate.h"
#include "screens/ui/toast_bar.h"

#include <QWidget>

namespace tovik {

bool showSmsComposer(Session& session, QWidget* context, const QString& kind, const QString& phone, const QString& text,
                     const QString& title)
{
    Q_UNUSED(session);
    Q_UNUSED(kind);
    Q_UNUSED(text);
    Q_UNUSED(title);
    if (phone.trimmed().isEmpty()) {
        toast(context, tovik::tr(QStringLiteral("Add a phone number first (edit the contact).")));
        return false;
    }
    // The composer dialog comes with SMS sending.
    toast(context, tovik::tr(QStringLiteral("SMS sending is not available yet.")));
    return false;
}

} // namespace tovik
