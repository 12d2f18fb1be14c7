#pragma once

#include "core/db/db_util.h"

#include <QList>
#include <QString>

class QDate;

namespace tovik {

class Session;

// One line of a customer's statement, oldest first, with the balance after it.
struct StatementLine {
    qint64 ts = 0;
    QString label;
    double charge = 0; // credit left open on a sale
    double credit = 0; // payment received or credit taken back by a return
    double balance = 0;
};

// A customer's account over a period: what was owed before it, each movement in it, and
// what is owed at its end.
struct Statement {
    qint64 from = 0;
    qint64 to = 0;
    double opening = 0;
    QList<StatementLine> lines;
    double closing = 0;
};

// From the customer's ledger rows (any order, keys ts/label/due/received); both ends of the
// period are included.
Statement customerStatement(const Rows& ledger, qint64 fromMs, qint64 toMs);

// A ledger label in the display language: the fixed words translated, the invoice number,
// product name or quantity in it isolated.
QString ledgerLabelText(const QString& label);

// The statement as a one-page PDF on the receipt roll of "paper_mm", in the display language.
QByteArray buildStatement(const Session& session, const QString& customerName, const QString& phone,
                          const Statement& statement);

} // namespace tovik
