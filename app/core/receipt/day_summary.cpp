/*
 * Lays out one day's cash figures as a receipt-width PDF. The fixed texts are translated first,
 * then the right-to-left ones are prepared as pictures, and only then are the lines added to a
 * ReceiptLayout, which measures and paints them in toPdf. The figures are printed as they arrive
 * in the summary; nothing here adds them up or checks that they balance.
 */
#include "core/receipt/day_summary.h"

#include "core/db/cash_categories.h"
#include "core/format/number_format.h"
#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_builder.h"
#include "core/receipt/receipt_theme.h"
#include "core/session/session.h"

#include <QLocale>

namespace tovik {
namespace {

constexpr double kMargin = 8;

} // namespace

QByteArray buildDaySummary(const Session& session, const DaySummary& s)
{
    receiptTheme();
    const PaperFormat format = paperFormat(session);
    const double W = format.widthPt - 2 * kMargin;
    const QString cur = session.currency();
    const QString shop = session.shopName();
    const QLocale english(QLocale::English);

    const QString lTitle = tr(QStringLiteral("Day summary")), lOpening = tr(QStringLiteral("Opening balance")),
                  lIn = tr(QStringLiteral("Cash in")), lOut = tr(QStringLiteral("Cash out")),
                  lClosing = tr(QStringLiteral("Closing balance")), lSales = tr(QStringLiteral("Sales")),
                  lTakings = tr(QStringLiteral("Takings")), lAmounts = tr(QStringLiteral("Amounts in ") + cur);
    const QString printed =
        tr(QStringLiteral("Printed ") + isolate(english.toString(s.printedAt, QStringLiteral("dd MMM yyyy HH:mm"))));
    // Runs parallel to s.byCategory, so the loop below can pick a row's label by the same index.
    // The indent is added after the lookup, because the bare English label is the key.
    QStringList categories;
    for (const Row& r : s.byCategory)
        categories << QStringLiteral("  ") + tr(cashCategoryLabel(r.value(QStringLiteral("category")).toString()));

    // The bold flag, width and size given here must match what _t looks up for the style each text
    // is drawn in: 13 bold for Header, 8 regular for Normal, 9 bold for Strong. On a mismatch the
    // picture is not found and the text is drawn as PDF text instead.
    _prepareRtl({shop}, true, W, 13);
    _prepareRtl(QStringList{lOpening, lSales, lTakings, printed, lAmounts} + categories, false, W, 8);
    _prepareRtl({lTitle, lIn, lOut, lClosing}, true, W, 9);

    auto t = [W](const QString& text, ReceiptStyle style = ReceiptStyle::Normal, bool center = false) {
        return _t(text, style, W, center);
    };
    const auto strong = ReceiptStyle::Strong;

    ReceiptLayout doc(W);
    // In Urdu a row reads from the right: the label there, its amount at the left edge.
    const bool rtl = isUrdu();
    const auto row = [&doc, rtl](const ReceiptPiece& label, const ReceiptPiece& value) {
        rtl ? doc.row(value, label) : doc.row(label, value);
    };
    doc.line(t(shop, ReceiptStyle::Header, true));
    doc.line(t(lTitle, strong, true));
    doc.line(t(english.toString(s.day, QStringLiteral("ddd, dd MMM yyyy")), ReceiptStyle::Normal, true));
    doc.line(t(lAmounts, ReceiptStyle::Normal, true));
    doc.space(6);
    doc.divider(0.5);
    row(t(lOpening), t(money(s.opening)));
    doc.divider(0.5);
    // Two passes over the same rows, one per direction, so each total stands above its own
    // categories.
    for (const bool in : {true, false}) {
        row(t(in ? lIn : lOut, strong),
            t((in ? QStringLiteral("+") : QStringLiteral("-")) + money(in ? s.in : s.out), strong));
        for (int i = 0; i < s.byCategory.size(); ++i) {
            const Row& r = s.byCategory.at(i);
            // Only the exact type "in" counts as money in; a row with another type is listed under
            // cash out.
            if ((r.value(QStringLiteral("type")).toString() == QLatin1String("in")) != in)
                continue;
            row(t(categories.at(i)), t(money(num0(r.value(QStringLiteral("amount"))))));
        }
        doc.space(3);
    }
    doc.divider(0.5);
    row(t(lClosing, strong), t(money(s.closing), strong));
    doc.divider(0.5);
    row(t(lSales), t(QString::number(s.salesCount)));
    row(t(lTakings), t(money(s.takings)));
    doc.space(8);
    doc.line(t(printed, ReceiptStyle::Normal, true));
    return doc.toPdf(format.widthPt, kMargin, QStringLiteral("Day summary ") + s.day.toString(Qt::ISODate));
}

} // namespace tovik
