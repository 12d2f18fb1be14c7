#pragma once

#include <QStringList>

namespace tovik {

// The nine shop settings every device of an account shares: the columns of the store's
// settings row, the preference keys kept in step with it and what sync carries, in this order.
const QStringList& shopSettingKeys();

} // namespace tovik
