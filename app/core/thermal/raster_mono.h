#pragma once

#include "core/thermal/mono_page.h"

#include <QList>
#include <QString>

namespace tovik {

// Every page of the PDF rasterised at `dpi`, in page order, as one-bit images. On failure
// answers no pages and puts the rasteriser's message into `error`.
QList<MonoPage> rasterMono(const QByteArray& pdf, double dpi, QString* error = nullptr);

} // namespace tovik
