/*
 * Builds a sale's receipt from the shop's settings, the sale row and its item rows. Texts that may
 * be right to left are first prepared as pictures in a shared cache, and _t then turns each text
 * into a piece, taking the picture from that cache when there is one. The pieces are added from
 * top to bottom to a ReceiptLayout, whose toPdf does the measuring and painting. Totals, tax and
 * discount come from the sale row and are not recomputed from the items.
 */
#include "core/receipt/receipt_builder.h"

#include "core/db/db_util.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_theme.h"
#include "core/session/session.h"

#include <QDateTime>
#include <QLocale>

namespace tovik {

namespace {

constexpr double kMargin = 8;

// These sizes are part of the picture key, so they have to agree with the sizes passed to
// _prepareRtl and with the fonts the layout uses for each style. Changing one alone makes prepared
// pictures go unfound or differ in size from the text around them.
double sizeOf(ReceiptStyle s) { return s == ReceiptStyle::Header ? 13 : s == ReceiptStyle::Strong ? 9 : 8; }
bool boldOf(ReceiptStyle s) { return s != ReceiptStyle::Normal; }

QString str(const Row& row, const char* key) { return row.value(QString::fromLatin1(key)).toString(); }
double num(const Row& row, const char* key) { return num0(row.value(QString::fromLatin1(key))); }

} // namespace

// The piece carries either a picture or a text, never both. The lookup only reads the cache, so a
// text must have been through _prepareRtl with the same size, weight and content width before it
// gets here.
ReceiptPiece _t(const QString& text, ReceiptStyle style, double contentWidth, bool center)
{
    ReceiptPiece piece;
    piece.style = style;
    piece.center = center;
    if (!needsRtlImage(text)) {
        piece.text = text;
        return piece;
    }
    const auto it = _rtlImages().constFind(_rtlKey(sizeOf(style), boldOf(style), contentWidth, text));
    if (it != _rtlImages().constEnd()) {
        piece.image = *it;
        return piece;
    }
    piece.text = text; // not prepared: right-to-left PDF text, drawn with the Naskh fallback
    piece.rtl = true;
    return piece;
}

QByteArray buildReceipt(const Session& session, const Row& sale, const Rows& items,
                        const std::optional<QString>& customerName)
{
    receiptTheme();
    const PaperFormat format = paperFormat(session);
    const double W = format.widthPt - 2 * kMargin;

    const QString shop = session.shopName();
    const QString address = session.shopAddress();
    const QString phone = session.shopPhone();
    const QString footer = session.receiptFooter();
    const QString cashier = str(sale, "cashier");
    const QString currency = session.currency();
    const QString taxName = session.taxName();

    // The labels are the receipt's own fixed texts, whatever the till's language: the same sale
    // prints the same receipt on every till. Shop data stays as typed.
    const QString lInvoice = QStringLiteral("Invoice"), lDate = QStringLiteral("Date"),
                  lCustomer = QStringLiteral("Customer"), lCashier = QStringLiteral("Cashier"),
                  lSubtotal = QStringLiteral("Subtotal"), lDiscount = QStringLiteral("Discount"),
                  lTotal = QStringLiteral("TOTAL ") + currency, lCash = QStringLiteral("Cash received"),
                  lChange = QStringLiteral("Change returned"), lBalance = QStringLiteral("Balance due"),
                  lTel = QStringLiteral("Tel: "), lIncluded = QStringLiteral(" (included)"),
                  lPaid = QStringLiteral("Paid");
    const QString taxLabel = taxName + (num(sale, "tax_incl") == 1 ? lIncluded : QString());
    const QString paidLabel = lPaid + QStringLiteral(" (") + str(sale, "payment_method") + u')';

    // One call per size and weight, as each picture is made for a single style. A new line on the
    // receipt that can hold shop data belongs in the list for its style, spelled exactly as it is
    // drawn: the phone goes in with its "Tel: " prefix because that joined text is the key.
    _prepareRtl({shop}, true, W, 13);
    QStringList normal{address,   footer,    cashier,  lInvoice, lDate,     lCustomer,   lCashier,
                       lSubtotal, lDiscount, taxLabel, lCash,    paidLabel, lTel + phone};
    if (customerName)
        normal << *customerName;
    for (const Row& item : items)
        normal << str(item, "name");
    _prepareRtl(normal, false, W, 8);
    _prepareRtl({lTotal, lChange, lBalance}, true, W, 9);

    auto t = [W](const QString& text, ReceiptStyle style = ReceiptStyle::Normal, bool center = false) {
        return _t(text, style, W, center);
    };
    const auto strong = ReceiptStyle::Strong;

    // The row stores milliseconds since the epoch; the receipt shows them in the till's local
    // time, with English month names.
    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(sale.value(QStringLiteral("updated_at")).toLongLong()).toLocalTime();
    const QString date = QLocale(QLocale::English).toString(when, QStringLiteral("dd MMM yyyy HH:mm"));

    ReceiptLayout doc(W);
    doc.line(t(shop, ReceiptStyle::Header, true));
    if (!address.isEmpty())
        doc.line(t(address, ReceiptStyle::Normal, true));
    if (!phone.isEmpty())
        doc.line(t(lTel + phone, ReceiptStyle::Normal, true));
    doc.space(6);
    doc.row(t(lInvoice), t(str(sale, "invoice_no")));
    doc.row(t(lDate), t(date));
    // Only a missing name drops the row; an empty one still prints the label with a blank value.
    if (customerName)
        doc.row(t(lCustomer), t(*customerName));
    if (!cashier.isEmpty())
        doc.row(t(lCashier), t(cashier));
    doc.divider(0.5);
    for (const Row& item : items) {
        const double qty = num(item, "qty"), price = num(item, "price");
        doc.line(t(str(item, "name")));
        // The line amount is worked out here: 3 at 250 prints 750 beside the quantity and price.
        doc.row(t(QStringLiteral("  ") + qtyText(qty) + QStringLiteral(" x ") + money(price)), t(money(qty * price)));
    }
    doc.divider(0.5);

    const double total = num(sale, "total"), paid = num(sale, "paid");
    doc.row(t(lSubtotal), t(money(num(sale, "subtotal"))));
    if (num(sale, "discount") > 0)
        doc.row(t(lDiscount), t(u'-' + money(num(sale, "discount"))));
    if (num(sale, "tax") > 0)
        doc.row(t(taxLabel), t(money(num(sale, "tax"))));
    doc.row(t(lTotal, strong), t(money(total), strong));
    // Tendered above paid means cash was handed over with change due back. With 1000 tendered and
    // 950 paid, the receipt shows 1000 received and the sale's own change figure; otherwise a
    // single line names the payment method and the paid amount.
    if (isPositiveAmount(num(sale, "tendered") - paid)) {
        doc.row(t(lCash), t(money(num(sale, "tendered"))));
        doc.row(t(lChange, strong), t(money(num(sale, "change")), strong));
    } else {
        doc.row(t(paidLabel), t(money(paid)));
    }
    // Independent of the branch above: a total of 1000 with 600 paid adds a balance of 400.
    if (isPositiveAmount(total - paid))
        doc.row(t(lBalance, strong), t(money(total - paid), strong));
    doc.space(8);
    doc.line(t(footer, ReceiptStyle::Normal, true));

    return doc.toPdf(format.widthPt, kMargin, QStringLiteral("Receipt ") + str(sale, "invoice_no"));
}

} // namespace tovik
