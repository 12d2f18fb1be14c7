#pragma once

#include "core/labels/label_builder.h"

#include <optional>
#include <stdexcept>

namespace tovik {

class Session;

// A label job that cannot start ("Nothing to print", a product without a barcode).
class LabelJobError : public std::runtime_error {
public:
    explicit LabelJobError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Prints the items by "label_mode": the system dialog, a named printer or the Bluetooth
// label printer. A failed direct or Bluetooth print falls back to the dialog and answers
// "Label printer error: " + the reason; none when printed or handed to the dialog.
// Raises LabelJobError when there is nothing to print or a product has no barcode.
std::optional<QString> printLabelItems(Session& session, const LabelItems& items);
std::optional<QString> printLabels(Session& session, const Row& product, int copies);

} // namespace tovik
