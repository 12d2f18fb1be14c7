/*
 * Builds the list of setting keys once, on the first call, and gives every caller a reference to
 * that same unchanging list.
 */
#include "core/db/shop_settings.h"

namespace tovik {

const QStringList& shopSettingKeys()
{
    static const QStringList keys = {
        QStringLiteral("shop_name"),      QStringLiteral("shop_address"),  QStringLiteral("shop_phone"),
        QStringLiteral("receipt_footer"), QStringLiteral("currency"),      QStringLiteral("tax_name"),
        QStringLiteral("tax_rate"),       QStringLiteral("tax_inclusive"), QStringLiteral("owner_pin_hash")};
    return keys;
}

} // namespace tovik
