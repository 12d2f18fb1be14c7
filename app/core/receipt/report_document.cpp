/*
 * Lays out a period's report as a one-page PDF for the receipt roll. It reads the nested maps of
 * the record, translates the labels, has right-to-left texts drawn as pictures, and then fills a
 * ReceiptLayout from top to bottom. The pictures must be prepared before the layout is built,
 * because the pieces made for it are expected to find them in the shared cache. Nothing is painted
 * until toPdf() runs at the end, when the height of the content is known.
 */
#include "core/receipt/report_document.h"

#include "core/db/db_util.h"
#include "core/format/money_tolerance.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"
#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_builder.h"
#include "core/receipt/receipt_theme.h"
#include "core/session/session.h"

#include <QDateTime>
#include <QLocale>

namespace tovik {
namespace {

constexpr double kMargin = 8;

// A figure is fetched by key and converted by num0(), so callers need not care which numeric type
// the record holds.
double num(const QVariantMap& m, const char* key) { return num0(m.value(QString::fromLatin1(key))); }

} // namespace

QByteArray buildReportPdf(const Session& session, const QString& periodText, const QVariantMap& data)
{
    // Called for its side effect: the fonts are registered before any text is measured.
    receiptTheme();
    const PaperFormat format = paperFormat(session);
    // Content width is the paper less a margin on both sides: 200 pt of paper would leave 184. The
    // same W goes to the layout and to the picture cache key, so the two must not differ.
    const double W = format.widthPt - 2 * kMargin;
    const QVariantMap report = data.value(QStringLiteral("report")).toMap();
    const QVariantMap stock = data.value(QStringLiteral("stock")).toMap();
    const QList<QVariant> top = report.value(QStringLiteral("top")).toList();
    const QList<QVariant> cashiers = report.value(QStringLiteral("by_cashier")).toList();
    const QList<QVariant> low = data.value(QStringLiteral("low")).toList();
    const QString currency = session.currency();

    // Every label in the display language; Urdu ones become pictures on the page.
    struct Figure {
        QString label;
        double value;
    };
    QList<Figure> figures{
        {tr(QStringLiteral("Sales")), num(report, "sales")},
        {tr(QStringLiteral("Gross profit")), num(report, "gross_profit")},
        {tr(QStringLiteral("Expenses")), num(report, "expenses")},
        {tr(QStringLiteral("Net profit")), num(report, "net_profit")},
        {tr(QStringLiteral("Discounts given")), num(report, "discount")},
        {tr(QStringLiteral("Sold on credit")), num(report, "credit")},
    };
    // Tax and returns are listed only when there is something to show; the figures above appear
    // even at zero.
    if (num(report, "tax") > 0)
        figures << Figure{tr(session.taxName() + QStringLiteral(" collected")), num(report, "tax")};
    if (isPositiveAmount(num(report, "returns")))
        figures << Figure{tr(QStringLiteral("Returned (already deducted)")), num(report, "returns")};

    const QString shop = session.shopName();
    // The low stock heading contains its count, so the whole text, such as "Low stock (3)", is
    // what gets translated and drawn.
    const QString lReports = tr(QStringLiteral("Reports")), lBills = tr(QStringLiteral("Bills")),
                  lCurrency = tr(QStringLiteral("Currency")), lByCashier = tr(QStringLiteral("Sales by cashier")),
                  lInventory = tr(QStringLiteral("Inventory")), lAtCost = tr(QStringLiteral("Stock value at cost")),
                  lAtSale = tr(QStringLiteral("Stock value at sale price")),
                  lTop = tr(QStringLiteral("Top selling products")),
                  lNoTop = tr(QStringLiteral("No sales in this period")),
                  lLow = tr(QStringLiteral("Low stock (") + QString::number(low.size()) + u')');
    // Collects the texts printed in the normal style. A label or name added to the page below
    // belongs here too if it can hold Arabic script.
    QStringList normal{periodText, lBills, lCurrency, lAtCost, lAtSale, lNoTop};
    for (const Figure& f : figures)
        normal << f.label;
    // Cashier names go through tr() here and again when their row is built; both must produce the
    // same string, since the text is part of the cache key. Product names are used untranslated in
    // both places.
    for (const QVariant& v : cashiers)
        normal << tr(v.toMap().value(QStringLiteral("cashier")).toString());
    for (const QVariant& v : top)
        normal << v.toMap().value(QStringLiteral("name")).toString();
    for (const QVariant& v : low)
        normal << v.toMap().value(QStringLiteral("name")).toString();
    // One call for each combination of weight and size: 13 bold for the shop, 8 regular for
    // ordinary text, 9 bold for headings. A picture is found only under the size, weight and width
    // it was prepared with, so a text moved to another style has to move between these calls as
    // well.
    _prepareRtl({shop}, true, W, 13);
    _prepareRtl(normal, false, W, 8);
    _prepareRtl({lReports, lByCashier, lInventory, lTop, lLow}, true, W, 9);

    const auto t = [W](const QString& text, ReceiptStyle style = ReceiptStyle::Normal, bool center = false) {
        return _t(text, style, W, center);
    };
    const auto strong = ReceiptStyle::Strong;
    const QString printed =
        QLocale(QLocale::English).toString(QDateTime::currentDateTime(), QStringLiteral("dd MMM yyyy HH:mm"));

    ReceiptLayout doc(W);
    doc.line(t(shop, ReceiptStyle::Header, true));
    doc.line(t(lReports, strong, true));
    doc.line(t(periodText, ReceiptStyle::Normal, true));
    doc.line(t(printed, ReceiptStyle::Normal, true));
    doc.space(6);
    doc.row(t(lCurrency), t(currency));
    doc.row(t(lBills), t(QString::number(report.value(QStringLiteral("count")).toLongLong())));
    for (const Figure& f : figures)
        doc.row(t(f.label), t(money(f.value)));
    if (!cashiers.isEmpty()) {
        doc.divider(0.5);
        doc.line(t(lByCashier, strong));
        for (const QVariant& v : cashiers) {
            const QVariantMap c = v.toMap();
            // The left side names the cashier; the right side joins the count and the total with
            // two spaces, so 12 sales come out as "12  " followed by the money text.
            doc.row(t(tr(c.value(QStringLiteral("cashier")).toString())),
                    t(QString::number(qint64(num(c, "n"))) + QStringLiteral("  ") + money(num(c, "total"))));
        }
    }
    doc.divider(0.5);
    doc.line(t(lInventory, strong));
    doc.row(t(lAtCost), t(money(num(stock, "cost"))));
    doc.row(t(lAtSale), t(money(num(stock, "retail"))));
    doc.divider(0.5);
    doc.line(t(lTop, strong));
    if (top.isEmpty())
        doc.line(t(lNoTop));
    for (const QVariant& v : top) {
        const QVariantMap r = v.toMap();
        // A product takes two blocks: its name on a full-width line, where a long one has room,
        // then an indented row with quantity and profit on the left and revenue on the right.
        doc.line(t(r.value(QStringLiteral("name")).toString()));
        doc.row(t(QStringLiteral("  ") + qtyText(num(r, "qty")) + QStringLiteral(" / ") + money(num(r, "profit"))),
                t(money(num(r, "revenue"))));
    }
    doc.divider(0.5);
    doc.line(t(lLow, strong));
    for (const QVariant& v : low) {
        const QVariantMap p = v.toMap();
        doc.row(t(p.value(QStringLiteral("name")).toString()),
                t(qtyText(num(p, "qty")) + u' ' + p.value(QStringLiteral("unit")).toString()));
    }
    // The page gets the full paper width again, with the margin that was taken off W at the start.
    return doc.toPdf(format.widthPt, kMargin, QStringLiteral("Report ") + periodText);
}

} // namespace tovik
