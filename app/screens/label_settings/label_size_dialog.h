#pragma once

#include <QSizeF>

#include <optional>

class QWidget;

namespace tovik {

// "Label size": a chip per preset, or a typed width and height. The size to store, or none
// (cancelled, or a typed size outside 20-120 x 15-120 mm).
std::optional<QSizeF> askLabelSize(QWidget* parent, double widthMm, double heightMm);

} // namespace tovik
