#pragma once

#include <QString>

namespace tovik {

// The English text is the key: `tr` answers it unchanged in English and its Urdu form in Urdu.
QString tr(const QString& text);
QString trUr(const QString& text);

} // namespace tovik
