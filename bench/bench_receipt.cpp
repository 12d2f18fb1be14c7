// Time to lay out a 30-line receipt and to turn it into ESC/POS bytes for an 80 mm printer.
#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_builder.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/thermal/esc_pos.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tovik;

// Each case names only the printer settings it changes; the rest stay unset on purpose.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace {

// With an even count this is the upper of the two middle values: for 20 runs, index 10, the
// eleventh smallest. An empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // An empty variable counts as unset. This has to come before the application object, which
    // picks its platform when constructed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Laying out text needs Qt's font support, which requires a QGuiApplication; no widgets are
    // used, so QApplication is not needed.
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirForTesting(dir.path());
    Session session(std::make_unique<MemorySecretStore>());
    session.load();
    session.setPref(QStringLiteral("shop_name"), QStringLiteral("Bench Mart"));
    session.setPref(QStringLiteral("shop_address"), QStringLiteral("Shop 4, Main Bazaar, Lahore"));
    // Set before paperFormat(session) is called below, since the format is worked out from the
    // session.
    session.setPrinter(PrinterChoice{.paperMm = 80});

    // The amounts agree with each other: 3000 - 50 + 120 = 3070, and 3100 tendered leaves 30
    // change.
    const Row sale{{QStringLiteral("invoice_no"), QStringLiteral("261219-A1B-042")},
                   {QStringLiteral("updated_at"), qint64(1797667500000)},
                   {QStringLiteral("cashier"), QStringLiteral("Bilal")},
                   {QStringLiteral("subtotal"), 3000.0},
                   {QStringLiteral("discount"), 50.0},
                   {QStringLiteral("tax"), 120.0},
                   {QStringLiteral("total"), 3070.0},
                   {QStringLiteral("paid"), 3070.0},
                   {QStringLiteral("tendered"), 3100.0},
                   {QStringLiteral("change"), 30.0},
                   {QStringLiteral("payment_method"), QStringLiteral("Cash")}};
    Rows items;
    // Quantities cycle through 1, 2, 3 with prices 100, 50 and 33.33, so each line comes to 100
    // and the 30 lines add up to the sale's subtotal of 3000.
    for (int i = 0; i < 30; ++i)
        items << Row{{QStringLiteral("name"), QStringLiteral("Product number %1").arg(i + 1)},
                     {QStringLiteral("qty"), 1 + i % 3},
                     {QStringLiteral("price"), 100.0 / (1 + i % 3)}};
    const PaperFormat format = paperFormat(session);

    QElapsedTimer t;
    t.start();
    // Timed apart from the loop below, because the first pass also pays for loading the fonts and
    // would distort the repeated figures.
    QByteArray pdf = buildReceipt(session, sale, items);
    const double firstBuild = t.nsecsElapsed() / 1e6;
    t.restart();
    // The encoder takes the PDF just built, so the two steps must stay in this order.
    QByteArray bytes = escPosRaster(pdf, format.dots, format.widthPt);
    const double firstEncode = t.nsecsElapsed() / 1e6;

    QList<double> build, encode;
    for (int run = 0; run < 20; ++run) {
        t.restart();
        pdf = buildReceipt(session, sale, items);
        build << t.nsecsElapsed() / 1e6;
        t.restart();
        bytes = escPosRaster(pdf, format.dots, format.widthPt);
        encode << t.nsecsElapsed() / 1e6;
    }
    std::printf("receipt with 30 lines, 80 mm (%d dots), PDF %lld bytes, ESC/POS %lld bytes\n", format.dots,
                static_cast<long long>(pdf.size()), static_cast<long long>(bytes.size()));
    std::printf("first run (fonts loaded): build %.2f ms, ESC/POS %.2f ms\n", firstBuild, firstEncode);
    // "Together" is the sum of the two medians, not the median of the per-run totals.
    std::printf("median of 20: build %.2f ms, ESC/POS %.2f ms, together %.2f ms (goal < 50 ms)\n", median(build),
                median(encode), median(build) + median(encode));
    // An empty encoding makes the process exit with 1, so a calling script can notice it.
    return bytes.isEmpty() ? 1 : 0;
}
