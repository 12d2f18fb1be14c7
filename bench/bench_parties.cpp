// The parties' screens on the large shop of bench_store: how long the customer list takes
// from the query on a reader connection to a laid-out list, and the ledgers, suppliers, stock
// in and low-stock reads behind the other pages, each beside a floor (the same rows read with
// the plainest SQL, or for the list the query alone).
//
// bench_parties [FOLDER]: the shop bench_store keeps in FOLDER; built there by bench_store
// first when missing.
#include "core/db/app_db.h"
#include "screens/customers_screen/row_list.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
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

double medianMs(int runs, const std::function<void()>& op)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        op();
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

void line(const char* name, double ms, double floorMs, double goal)
{
    std::printf("%-30s %9.3f ms   floor %9.3f ms   ratio %5.2f   goal %s%s\n", name, ms, floorMs, ms / floorMs,
                goal > 0 ? qPrintable(QStringLiteral("< %1 ms").arg(goal)) : "-",
                goal > 0 && ms >= goal ? "  MISSED" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(folder);
    AppDb::setDatabaseFolder(folder);
    const QString file = QDir(folder).filePath(AppDb::fileNameFor(1));
    if (!QFile::exists(file)) {
        std::printf("building the shop with bench_store (a few minutes)\n");
        std::fflush(stdout);
        const QString builder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_store"));
        if (QProcess::execute(builder, {folder, QStringLiteral("none")}) != 0 || !QFile::exists(file)) {
            std::printf("could not build the shop\n");
            return 1;
        }
    }
    std::unique_ptr<AppDb> db = AppDb::open(1, kDevice);
    QSqlDatabase& c = db->connection();
    const int runs = 21;

    // The customer list as the screen gets it: a reader connection, every customer with a
    // balance, the rows in the model and the list view laid out.
    {
        RowListModel model;
        RowDelegate delegate([](const Row& r) {
            RowLook look;
            look.title = r.value(QStringLiteral("name")).toString();
            look.subtitle = r.value(QStringLiteral("phone")).toString();
            look.trailing = r.value(QStringLiteral("balance")).toString();
            return look;
        });
        QListView* view = makeRowListView(&model, &delegate, nullptr);
        view->resize(1000, 640);
        view->show();
        int listed = 0;
        const double ms = medianMs(runs, [&] {
            auto reader = AppDb::openReader(file);
            const Rows rows = reader->customers();
            model.setRows(rows);
            view->doItemsLayout();
            view->viewport()->repaint();
            listed = int(rows.size());
        });
        const double fl = medianMs(runs, [&] { db->customers(); });
        std::printf("%d customers listed\n", listed);
        line("customer list on screen", ms, fl, 100);
        delete view;
    }

    const QString busiest =
        db->scalar(QStringLiteral("SELECT customer_id FROM sales WHERE customer_id > '' AND total > paid "
                                  "GROUP BY customer_id ORDER BY COUNT(*) DESC LIMIT 1"))
            .toString();
    {
        int rows = 0;
        const double ms = medianMs(runs, [&] { rows = int(db->customerLedger(busiest).size()); });
        const double fl = medianMs(runs, [&] {
            // The credit sales and payments alone, through the covering indexes.
            drain(c,
                  QStringLiteral("SELECT id, total - paid FROM sales INDEXED BY ix_sales_credit "
                                 "WHERE customer_id = ? AND total != paid AND total > paid"),
                  {busiest});
            drain(c,
                  QStringLiteral("SELECT amount FROM cash_entries INDEXED BY ix_cash_customer WHERE customer_id = ? "
                                 "AND category = 'credit_received'"),
                  {busiest});
        });
        std::printf("busiest customer: %d ledger rows\n", rows);
        line("customerLedger (busiest)", ms, fl, 50);
    }
    {
        const double ms = medianMs(runs, [&] { db->suppliers(); });
        const double fl = medianMs(runs, [&] {
            // The list, then one grouped pass per sum.
            drain(c, QStringLiteral("SELECT * FROM suppliers WHERE deleted = 0 ORDER BY name COLLATE NOCASE"));
            drain(c, QStringLiteral("SELECT supplier_id, SUM(total - paid) FROM purchases GROUP BY supplier_id"));
            drain(c, QStringLiteral("SELECT supplier_id, SUM(amount) FROM cash_entries WHERE category = "
                                    "'supplier_payment' GROUP BY supplier_id"));
        });
        line("suppliers with balances", ms, fl, 100);
    }
    const QString supplier =
        db->scalar(QStringLiteral("SELECT supplier_id FROM purchases WHERE supplier_id > '' GROUP BY supplier_id "
                                  "ORDER BY COUNT(*) DESC LIMIT 1"))
            .toString();
    {
        const double ms = medianMs(runs, [&] { db->supplierLedger(supplier); });
        const double fl = medianMs(runs, [&] {
            drain(c, QStringLiteral("SELECT updated_at, qty, total - paid FROM purchases WHERE supplier_id = ?"),
                  {supplier});
        });
        line("supplierLedger (busiest)", ms, fl, 50);
    }
    {
        const double ms = medianMs(runs, [&] { db->purchaseHistory(); });
        const double fl = medianMs(
            runs, [&] { drain(c, QStringLiteral("SELECT * FROM purchases ORDER BY updated_at DESC LIMIT 200")); });
        line("purchaseHistory", ms, fl, 100);
    }
    {
        ProductQuery low;
        low.lowOnly = true;
        low.limit = 500;
        const double ms = medianMs(runs, [&] { db->products(low); });
        ProductQuery first;
        first.limit = 500;
        const double fl = medianMs(runs, [&] { db->products(first); });
        // Read once on a worker when the order opens; the low-stock query is the store's own.
        line("low-stock order preload", ms, fl, 0);
    }
    return 0;
}
