/*
 * Builds a customer's account statement and prints it. customerStatement() sorts the ledger and
 * carries one running balance through it, splitting the rows into an opening balance, the lines of
 * the period and a closing balance. buildStatement() takes that result, translates the ledger
 * labels through ledgerLabelText(), prepares the right-to-left pictures and then fills a
 * ReceiptLayout that becomes one PDF page. Preparation has to come before the layout, as in other
 * documents that use the picture cache.
 */
#include "core/receipt/statement.h"

#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_builder.h"
#include "core/receipt/receipt_theme.h"
#include "core/session/session.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace tovik {

Statement customerStatement(const Rows& ledger, qint64 fromMs, qint64 toMs)
{
    Statement s;
    s.from = fromMs;
    s.to = toMs;
    Rows rows = ledger;
    // Oldest first; rows of the same moment keep the store's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.value(QStringLiteral("ts")).toLongLong() < b.value(QStringLiteral("ts")).toLongLong();
    });
    double running = 0;
    for (const Row& r : rows) {
        const qint64 ts = r.value(QStringLiteral("ts")).toLongLong();
        // The rows are sorted, so the first one after the period ends the loop; a row exactly at
        // toMs still counts.
        if (ts > toMs)
            break;
        const double due = num0(r.value(QStringLiteral("due")));
        const double received = num0(r.value(QStringLiteral("received")));
        running += due - received;
        // Rows before the period only move the opening balance, which stays 0 if there are none.
        // With 500 due earlier and 200 received within the period, opening is 500, the line's
        // balance 300 and closing 300.
        if (ts < fromMs) {
            s.opening = running;
            continue;
        }
        s.lines << StatementLine{ts, r.value(QStringLiteral("label")).toString(), due, received, running};
    }
    // With no rows inside the period, closing equals opening.
    s.closing = running;
    return s;
}

namespace {

constexpr double kMargin = 8;

} // namespace

QString ledgerLabelText(const QString& label)
{
    // The store's labels are English with values after fixed words: the values are isolated
    // and the whole is translated.
    const QString sale = QStringLiteral("Sale "), purchase = QStringLiteral("Purchase: "),
                  back = QStringLiteral("Return ");
    if (label.startsWith(sale))
        return tr(sale + isolate(label.mid(sale.size())));
    if (label.startsWith(purchase)) {
        const QString rest = label.mid(purchase.size());
        // The last " x " is taken because a product name may contain one itself: "Pipe 2 x 4 x 3"
        // splits into "Pipe 2 x 4" and "3". Without a separator, or with nothing before it, the
        // rest is isolated as a single value.
        const int x = rest.lastIndexOf(QStringLiteral(" x "));
        if (x > 0)
            return tr(purchase + isolate(rest.left(x)) + QStringLiteral(" x ") + isolate(rest.mid(x + 3)));
        return tr(purchase + isolate(rest));
    }
    if (label.startsWith(back)) {
        const QString rest = label.mid(back.size());
        const int open = rest.lastIndexOf(QStringLiteral(" ("));
        // The length leaves out the part before the bracket, the two characters " (" and the
        // closing bracket: for "INV-7 (Soap)", of size 12 with open at 5, mid(7, 4) gives "Soap".
        if (open > 0 && rest.endsWith(u')'))
            return tr(back + isolate(rest.left(open)) + QStringLiteral(" (")
                      + isolate(rest.mid(open + 2, rest.size() - open - 3)) + u')');
        return tr(back + isolate(rest));
    }
    // A label with none of the known beginnings is translated as it stands.
    return tr(label);
}

QByteArray buildStatement(const Session& session, const QString& customerName, const QString& phone,
                          const Statement& st)
{
    receiptTheme();
    const PaperFormat format = paperFormat(session);
    const double W = format.widthPt - 2 * kMargin;
    const QString currency = session.currency();
    const QLocale english(QLocale::English);
    auto day = [&](qint64 ms) {
        return english.toString(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(), QStringLiteral("dd MMM yyyy"));
    };
    auto when = [&](qint64 ms) {
        return english.toString(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(), QStringLiteral("dd MMM HH:mm"));
    };
    const QString shop = session.shopName();
    const QString title = tr(QStringLiteral("Account statement"));
    // Both ends are shown as local dates with English month names, whatever the display language.
    const QString period = day(st.from) + QStringLiteral(" - ") + day(st.to);
    const QString lCustomer = tr(QStringLiteral("Customer")), lPhone = tr(QStringLiteral("Phone")),
                  lPeriod = tr(QStringLiteral("Period")), lOpening = tr(QStringLiteral("Opening balance")),
                  lClosing = tr(QStringLiteral("Closing balance ") + isolate(currency)),
                  lBalance = tr(QStringLiteral("Balance")), lNone = tr(QStringLiteral("No entries in this period"));
    // Built once and used twice, for the pictures and for the page, so the strings match the cache
    // keys exactly. Both lists run parallel to st.lines; skipping a line here would shift the
    // texts of those after it.
    QStringList labels, balances;
    for (const StatementLine& l : st.lines) {
        labels << ledgerLabelText(l.label);
        balances << tr(QStringLiteral("Balance ") + isolate(money(l.balance)));
    }

    // The three calls follow the styles used below: header 13 bold, normal 8 regular, strong 9
    // bold. W must be the width given to the pieces, as it is part of the key.
    _prepareRtl({shop}, true, W, 13);
    _prepareRtl(QStringList{title, customerName, lCustomer, lPhone, lPeriod, lOpening, lBalance, lNone} + labels
                    + balances,
                false, W, 8);
    _prepareRtl({lClosing}, true, W, 9);
    auto t = [W](const QString& text, ReceiptStyle style = ReceiptStyle::Normal, bool center = false) {
        return _t(text, style, W, center);
    };

    ReceiptLayout doc(W);
    if (!shop.isEmpty())
        doc.line(t(shop, ReceiptStyle::Header, true));
    doc.line(t(title, ReceiptStyle::Normal, true));
    doc.space(6);
    doc.row(t(lCustomer), t(customerName));
    if (!phone.isEmpty())
        doc.row(t(lPhone), t(phone));
    doc.row(t(lPeriod), t(period));
    doc.divider(0.5);
    doc.row(t(lOpening), t(money(st.opening)));
    if (st.lines.isEmpty())
        doc.line(t(lNone, ReceiptStyle::Normal, true));
    for (int i = 0; i < st.lines.size(); ++i) {
        const StatementLine& l = st.lines[i];
        // The sign tells the direction: a line with a charge shows it with a plus, otherwise the
        // credit is shown with a minus. A payment of 200 has charge 0 and so prints as "-" and
        // money(200).
        const QString amount = l.charge > 0 ? u'+' + money(l.charge) : u'-' + money(l.credit);
        doc.row(t(labels[i]), t(amount));
        doc.row(t(QStringLiteral("  ") + when(l.ts)), t(balances[i]));
    }
    doc.divider(0.5);
    // The sum of many doubles can end a hair away from zero; a closing balance that counts as no
    // amount is printed as exactly 0.
    doc.row(t(lClosing, ReceiptStyle::Strong),
            t(money(isNoAmount(st.closing) ? 0.0 : st.closing), ReceiptStyle::Strong));
    return doc.toPdf(format.widthPt, kMargin, QStringLiteral("Statement ") + customerName);
}

} // namespace tovik
