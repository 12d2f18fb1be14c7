#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace tovik {

// "Print barcode labels" with one field "Number of labels" (prefilled 1). The typed text on
// "Print", none on "Cancel".
std::optional<QString> askLabelCount(QWidget* parent);

} // namespace tovik
