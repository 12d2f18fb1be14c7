// The sales history and the cash book on the large shop of bench_store, with one busy day
// of 2,000 sales added: the day's reads (on the store's worker thread), the lookup of a sale by
// its invoice number, what a returned sale's dialog reads, and the list of 2,000 sales on screen (model reset plus
// first frame, then frames while scrolling). Each figure beside a floor: the leanest SQL for the same rows, or an empty
// frame of the same list.
//
// bench_history FOLDER: FOLDER holds (or gets, through bench_store) the large shop; it is
// copied, so the shop itself is never changed.

#include "core/cart/cart_line.h"
#include "core/db/app_db.h"
#include "core/db/store_worker.h"
#include "core/format/date_format.h"
#include "screens/sales_screen/sale_delegate.h"
#include "screens/sales_screen/sale_list_model.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tovik;

namespace {

const QString kDevice = QStringLiteral("b7e0c1d2-3f4a-4b5c-8d6e-7f8091a2b3c4");
constexpr int kBusySales = 2000;

double medianMs(int runs, const std::function<void(int)>& op)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        op(i);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int drain(QSqlDatabase& db, const QString& sql, const QVariantList& args = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec())
        qFatal("%s", qPrintable(sql));
    int n = 0;
    while (q.next()) {
        for (int i = 0, c = q.record().count(); i < c; ++i)
            q.value(i);
        ++n;
    }
    return n;
}

// Posts a job to the store's worker and waits, in the event loop, for its answer.
QVariant onWorker(AppDb& db, StoreWorker::Job job)
{
    QEventLoop loop;
    QVariant out;
    db.worker().post(std::move(job), [&](const QVariant& value, const QString& error) {
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        out = value;
        loop.quit();
    });
    loop.exec();
    return out;
}

void line(const char* name, double ms, double floorMs, double goal)
{
    std::printf("%-30s %9.3f ms   floor %9.3f ms   ratio %6.2f   goal %s%s\n", name, ms, floorMs, ms / floorMs,
                goal > 0 ? qPrintable(QStringLiteral("< %1 ms").arg(goal)) : "-",
                goal > 0 && ms >= goal ? "  MISSED" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_history FOLDER (the large shop of bench_store)\n");
        return 2;
    }
    const QString shopFolder = QString::fromLocal8Bit(argv[1]);
    const QString shopFile = QDir(shopFolder).filePath(AppDb::fileNameFor(1));
    if (!QFile::exists(shopFile)) {
        std::printf("building the large shop with bench_store (a few minutes)\n");
        const QString store = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_store"));
        if (QProcess::execute(store, {shopFolder, QStringLiteral("productByBarcode")}) != 0)
            qFatal("bench_store failed");
    }
    {
        // Fold the shop's journal into its file so the copy is whole.
        AppDb::setDatabaseFolder(shopFolder);
        auto shop = AppDb::open(1, kDevice);
        shop->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QTemporaryDir tmp;
    AppDb::setDatabaseFolder(tmp.path());
    if (!QFile::copy(shopFile, QDir(tmp.path()).filePath(AppDb::fileNameFor(1))))
        qFatal("cannot copy the shop");
    std::unique_ptr<AppDb> db = AppDb::open(1, kDevice);

    // The busy day: tomorrow, 2,000 sales of three lines each, a tenth of them on credit,
    // some returned and some voided, as the till writes them.
    const QDate busy = QDate::currentDate().addDays(1);
    const DayRange range = dayRange(busy);
    const Rows products = db->products(ProductQuery(QString(), QString(), false, 300));
    const Rows customers = db->select(QStringLiteral("SELECT id FROM customers LIMIT 50"));
    db->exec(QStringLiteral("PRAGMA synchronous=OFF")); // set-up only
    QStringList invoices, returned;
    for (int s = 0; s < kBusySales; ++s) {
        QList<CartLine> lines;
        for (int k = 0; k < 3; ++k) {
            CartLine l = CartLine::fromProduct(products.at((s * 7 + k * 13) % products.size()));
            l.qty = 1 + (s + k) % 3;
            lines << l;
        }
        const qint64 t = range.start + qint64(s) * (range.end - range.start) / kBusySales;
        db->setNowFunction([t] { return t; });
        const bool credit = s % 10 == 0;
        const Row sale = db->completeSale(
            QString(), credit ? customers.at(s % customers.size()).value(QStringLiteral("id")).toString() : QString(),
            lines, QStringLiteral("Cash"), false, 0, credit ? 10 : 1e9, 0);
        const QString id = sale.value(QStringLiteral("id")).toString();
        invoices << sale.value(QStringLiteral("invoice_no")).toString();
        if (s % 25 == 0) {
            const Row item = db->saleItems(id).value(0);
            const QString itemId = item.value(QStringLiteral("id")).toString();
            db->returnItems(id, {{itemId, 1}}, QString(), true);
            returned << id;
            if (s % 100 == 0)
                // Another till took the same unit back while offline: a sale undone twice.
                db->applyPulled(QStringLiteral("sale_returns"),
                                {Row{{QStringLiteral("id"), newId()},
                                     {QStringLiteral("sale_id"), id},
                                     {QStringLiteral("sale_item_id"), itemId},
                                     {QStringLiteral("product_id"), item.value(QStringLiteral("product_id"))},
                                     {QStringLiteral("name"), item.value(QStringLiteral("name"))},
                                     {QStringLiteral("qty"), 1.0},
                                     {QStringLiteral("amount"), item.value(QStringLiteral("price"))},
                                     {QStringLiteral("price_total"), item.value(QStringLiteral("price"))},
                                     {QStringLiteral("cash"), item.value(QStringLiteral("price"))},
                                     {QStringLiteral("updated_at"), t + 1000}}});
        }
        if (s % 40 == 1)
            db->voidSale(id);
    }
    db->setNowFunction({});
    std::printf("added a day of %d sales\n", kBusySales);
    const int runs = 15;

    // The day's list, as the screen reads it: `sales` on the store's worker, until its answer
    // is back on the window's thread.
    {
        const double ms = medianMs(runs, [&](int) {
            const QVariant rows =
                onWorker(*db, [range](AppDb& w) { return QVariant::fromValue(w.sales(range.start, range.end)); });
            if (rows.value<Rows>().size() != kBusySales)
                qFatal("the busy day is not whole");
        });
        const double fl = medianMs(runs, [&](int) {
            drain(db->connection(), QStringLiteral("SELECT * FROM sales WHERE updated_at BETWEEN ? AND ?"),
                  {range.start, range.end});
        });
        line("sales of a 2,000-sale day", ms, fl, 50);
    }
    // The cash book's day: balances, entries, categories and the day's takings.
    {
        const double ms = medianMs(runs, [&](int) {
            onWorker(*db, [range](AppDb& w) {
                w.cashSummary(range.start, range.end);
                w.cashEntries(range.start, range.end);
                w.cashByCategory(range.start, range.end);
                return QVariant(dayTakings(w.sales(range.start, range.end)).count);
            });
        });
        // The same figures in plain SQL: the balance before the day, the day's entries, its sums by
        // direction and category, and its sales.
        const double fl = medianMs(runs, [&](int) {
            QSqlDatabase& c = db->connection();
            drain(c,
                  QStringLiteral("SELECT SUM(CASE WHEN type = 'in' THEN amount ELSE -amount END) FROM cash_entries "
                                 "WHERE updated_at < ?"),
                  {range.start});
            drain(c, QStringLiteral("SELECT * FROM cash_entries WHERE updated_at BETWEEN ? AND ?"),
                  {range.start, range.end});
            drain(
                c,
                QStringLiteral("SELECT type, category, SUM(amount) FROM cash_entries WHERE updated_at BETWEEN ? AND ? "
                               "GROUP BY type, category"),
                {range.start, range.end});
            drain(c, QStringLiteral("SELECT total, paid FROM sales WHERE updated_at BETWEEN ? AND ?"),
                  {range.start, range.end});
        });
        line("cash book of that day", ms, fl, 0);
    }
    // A sale by the number on its receipt, typed in lower case: on the window's thread.
    {
        const double ms = medianMs(201, [&](int i) {
            if (!db->saleByInvoice(invoices.at((i * 97) % invoices.size()).toLower()))
                qFatal("invoice not found");
        });
        const double fl = medianMs(201, [&](int i) {
            drain(db->connection(), QStringLiteral("SELECT id FROM sales WHERE invoice_no = ?"),
                  {invoices.at((i * 97) % invoices.size())});
        });
        line("saleByInvoice", ms, fl, 2);
    }
    // What the sale dialog reads for a returned sale on the window's thread: its lines, its
    // returns and what went back in all (a fifth of these were undone on two tills). The floor
    // is the lines and the returns alone.
    {
        const double ms = medianMs(201, [&](int i) {
            const QString id = returned.at((i * 7) % returned.size());
            db->saleItems(id);
            db->saleReturns(id);
            db->saleUndone(id);
        });
        const double fl = medianMs(201, [&](int i) {
            const QString id = returned.at((i * 7) % returned.size());
            drain(db->connection(), QStringLiteral("SELECT * FROM sale_items WHERE sale_id = ?"), {id});
            drain(db->connection(), QStringLiteral("SELECT * FROM sale_returns WHERE sale_id = ?"), {id});
        });
        line("a returned sale's dialog reads", ms, fl, 2);
    }
    // The list on screen: 2,000 rows into the model and the first frame; then a frame per
    // page while scrolling. The floor is a frame of the same list left unchanged.
    {
        const Rows day = db->sales(range.start, range.end);
        SaleListModel model;
        QListView view;
        view.setModel(&model);
        view.setItemDelegate(new SaleDelegate(&view));
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel); // as the screen scrolls
        view.resize(1000, 640);
        view.show();
        QCoreApplication::processEvents();
        QPixmap frame(view.viewport()->size());
        const double open = medianMs(runs, [&](int) {
            model.setRows(day);
            QCoreApplication::processEvents(); // the view lays its rows out on the next turn
            view.viewport()->render(&frame);
        });
        const double still = medianMs(runs, [&](int) { view.viewport()->render(&frame); });
        line("open the day (2,000 rows)", open, still, 16);
        QScrollBar* bar = view.verticalScrollBar();
        if (bar->maximum() < 100 * SaleDelegate::kRowH)
            qFatal("the list is not laid out");
        const double scroll = medianMs(101, [&](int i) {
            bar->setValue((i * bar->pageStep()) % bar->maximum());
            QCoreApplication::processEvents();
            view.viewport()->render(&frame);
        });
        line("scroll frame", scroll, still, 16);
    }
    return 0;
}
