#pragma once

#include "core/db/app_db.h"
#include "core/receipt/receipt_layout.h"

#include <optional>

namespace tovik {

class Session;

// The sale receipt as a one-page PDF as long as its content, on the roll of "paper_mm".
QByteArray buildReceipt(const Session& session, const Row& sale, const Rows& items,
                        const std::optional<QString>& customerName = std::nullopt);

// One text of the receipt: PDF text, or the prepared picture when it is right to left.
ReceiptPiece _t(const QString& text, ReceiptStyle style, double contentWidth, bool center = false);

} // namespace tovik
