#pragma once

#include "core/labels/label_format.h"

#include <QString>
#include <QStringList>

namespace tovik {

// `english` with %1, %2... replaced by `values`, in the display language, each value kept
// in its own direction (isolated) wherever it stands in the translated text.
QString trValues(const QString& english, const QStringList& values);

// The names of the print methods, for the printer rows.
QString printMethodLabel(const QString& mode);
QString labelMethodLabel(const QString& mode);

// "17.0" for 17, "0" for text that is not a number; what the tax rate field stores.
QString taxRateText(const QString& typed);

} // namespace tovik
