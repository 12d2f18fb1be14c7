#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace tovik {

class Session;

// A period's report on the receipt roll ("paper_mm"), in the display language: the shop,
// the period, every figure, sales by cashier, stock value, the best sellers and low stock.
// `data` is the reports screen's record (report, stock, low).
QByteArray buildReportPdf(const Session& session, const QString& periodText, const QVariantMap& data);

} // namespace tovik
