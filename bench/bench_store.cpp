// Builds a large shop in a temporary store and prints the median time of the store's main
// operations beside a floor: the same result from the leanest SQL we can write (for writes,
// the same rows inserted with plain statements in one transaction).
#include "core/cart/cart_line.h"
#include "core/db/app_db.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tovik;

namespace {

// Compares the store's operations with hand-written SQL giving the same result. main either has
// generate fill a new shop through prepared inserts in one transaction, or has load read a kept
// one, then closes the store and opens it afresh for the timings. Each block can run alone: it
// times the store and the floor with medianMs, with drain running the floor's queries, and prints
// both with line. The blocks share one connection and the shop's lists of ids. The completeSale
// block adds sales, so a kept shop grows with each run of it. The last two blocks need the store
// closed.
const QString kDevice = QStringLiteral("b7e0c1d2-3f4a-4b5c-8d6e-7f8091a2b3c4");
// TOVIK_BENCH_SCALE=10 builds a shop of a tenth of the size (to show what grows with it).
const int kScale = std::max(1, qEnvironmentVariableIntValue("TOVIK_BENCH_SCALE"));
// Whole divisions: a scale of 10 gives 2,000 products, 500 customers, 50 suppliers, 30,000 sales
// and 1,000 purchases. The categories stay at 200, so each then holds fewer products.
const int kProducts = 20000 / kScale, kCategories = 200, kCustomers = 5000 / kScale, kSuppliers = 500 / kScale;
const int kSales = 300000 / kScale, kPurchases = 10000 / kScale;
// The LL keeps sums of days in 64 bits: three years are 94,608,000,000 ms, far beyond a 32-bit
// int.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// One prepared insert, executed once per row.
class Insert {
public:
    // The statement is compiled once here and only bound and run afterwards. A statement that does
    // not fit the schema ends the program at once.
    Insert(QSqlDatabase& db, const char* sql) : m_q(db)
    {
        if (!m_q.prepare(QString::fromLatin1(sql)))
            qFatal("%s: %s", sql, qPrintable(m_q.lastError().text()));
    }
    // Values go in by position, so their order and number must follow the column list of the
    // statement.
    void operator()(std::initializer_list<QVariant> values)
    {
        int i = 0;
        for (const QVariant& v : values)
            m_q.bindValue(i++, v);
        if (!m_q.exec())
            qFatal("insert: %s", qPrintable(m_q.lastError().text()));
    }

private:
    QSqlQuery m_q;
};

// For statements without a result. A failure ends the program, since timings on a half-built shop
// would mean nothing.
void run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Rounds money to two decimals, with halves going away from zero: 12.346 becomes 12.35.
double r2(double v) { return std::round(v * 100) / 100; }

struct Product {
    QString id, name, barcode;
    double price, cost;
};

// The lists are in the order the rows were inserted. load restores that order, so an index means
// the same product in a built shop and in a reused one.
struct Shop {
    std::vector<Product> products;
    QStringList customers;
    QStringList suppliers;
};

// Brand, item and size follow from the index, and the number at the end makes the name unique.
// Index 17 takes brand 1, item 1 (17 / 16) and size 3 (17 % 7). An item lasts for 16 products and
// comes back after 320.
QString productName(int i)
{
    static const char* brands[] = {"Tapal",  "Lipton", "Nestle", "Shan",   "National",  "Dalda", "Sufi",   "Habib",
                                   "Olpers", "Knorr",  "Peek",   "Rafhan", "Mitchells", "Dawn",  "Kolson", "Ahmed"};
    static const char* items[] = {"Tea",        "Rice",         "Sugar",     "Cooking Oil", "Milk",
                                  "Salt",       "Chili Powder", "Masala",    "Soap",        "Biscuits",
                                  "Flour",      "Lentils",      "Ketchup",   "Jam",         "Noodles",
                                  "Cornflakes", "Shampoo",      "Detergent", "Honey",       "Vermicelli"};
    static const char* sizes[] = {"250g", "500g", "1kg", "2kg", "5kg", "100ml", "1L"};
    return QStringLiteral("%1 %2 %3 #%4")
        .arg(QLatin1String(brands[i % 16]), QLatin1String(items[(i / 16) % 20]), QLatin1String(sizes[i % 7]))
        .arg(i);
}

Shop generate(AppDb& store)
{
    QSqlDatabase& db = store.connection();
    // A fixed seed repeats the same draws in each build of one scale. Adding or removing a draw
    // changes everything drawn after it.
    QRandomGenerator rng(20261219);
    Shop shop;
    // Read once, so that the whole history is laid out against a single moment.
    const qint64 now = nowMs();
    const qint64 start = now - 3 * 365 * kDay;
    // Bulk load: no journal while building; the store's own settings come back afterwards.
    run(db, QStringLiteral("PRAGMA cache_size=-400000"));
    // SQLite cannot change to or from WAL inside a transaction, so the settings come before BEGIN
    // and go back after COMMIT. With the journal off there is no rollback: a build that is cut
    // short cannot be undone.
    run(db, QStringLiteral("PRAGMA journal_mode=OFF"));
    run(db, QStringLiteral("PRAGMA synchronous=OFF"));
    run(db, QStringLiteral("BEGIN"));

    Insert product(db, "INSERT INTO products (id, name, barcode, category, purchase_price, sale_price, min_stock, "
                       "updated_at, tax_rate) VALUES (?,?,?,?,?,?,?,?,?)");
    Insert move(db, "INSERT INTO stock_moves (id, product_id, qty, reason, ref_id, updated_at) VALUES (?,?,?,?,?,?)");
    for (int i = 0; i < kProducts; ++i) {
        Product p;
        p.id = newId();
        p.name = productName(i);
        // 13 digits with leading zeros, as many scanned codes are.
        p.barcode = QStringLiteral("%1").arg(qint64(i + 1) * 104729, 13, 10, QLatin1Char('0'));
        // Costs run from 20.0 to 219.9 in steps of a tenth, and the sale price is a quarter
        // higher: 100.4 becomes 125.5.
        p.cost = 20 + rng.bounded(2000) / 10.0;
        p.price = r2(p.cost * 1.25);
        // At full size each category holds 100 products. The threshold is 0 to 9, and every fifth
        // product has a tax rate of its own while the others have null.
        product({p.id, p.name, p.barcode, QStringLiteral("Category %1").arg(i % kCategories, 3, 10, QLatin1Char('0')),
                 p.cost, p.price, double(rng.bounded(10)), start,
                 i % 5 == 0 ? QVariant(QStringLiteral("5")) : QVariant()});
        // Stock is the sum of a product's moves, so the opening 500 is written as a move too.
        move({newId(), p.id, 500.0, QStringLiteral("opening"), QVariant(), start});
        shop.products.push_back(p);
    }
    Insert party(db, "INSERT INTO customers (id, name, phone, updated_at) VALUES (?,?,?,?)");
    for (int i = 0; i < kCustomers; ++i) {
        shop.customers << newId();
        party({shop.customers.last(), QStringLiteral("Customer %1").arg(i), QStringLiteral("0300%1").arg(1000000 + i),
               start});
    }
    Insert supplier(db, "INSERT INTO suppliers (id, name, phone, updated_at) VALUES (?,?,?,?)");
    for (int i = 0; i < kSuppliers; ++i) {
        shop.suppliers << newId();
        supplier({shop.suppliers.last(), QStringLiteral("Supplier %1").arg(i), QStringLiteral("0321%1").arg(100000 + i),
                  start});
    }

    Insert sale(db, "INSERT INTO sales (id, invoice_no, customer_id, subtotal, discount, total, paid, payment_method, "
                    "device_id, updated_at, tax, tax_incl, cashier) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    Insert item(db, "INSERT INTO sale_items (id, sale_id, product_id, name, qty, price, cost, updated_at, tax_rate) "
                    "VALUES (?,?,?,?,?,?,?,?,?)");
    Insert cash(db, "INSERT INTO cash_entries (id, type, category, amount, note, customer_id, ref_id, updated_at, "
                    "supplier_id) VALUES (?,?,?,?,?,?,?,?,?)");
    Insert ret(db,
               "INSERT INTO sale_returns (id, sale_id, sale_item_id, product_id, name, qty, amount, tax, disc, "
               "price_total, cost_total, credit_adj, cash, note, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    Insert voided(db, "INSERT INTO sale_voids (id, sale_id, updated_at) VALUES (?,?,?)");
    // The first entry is an empty name, so one sale in four has no cashier.
    const QStringList cashiers{QString(), QStringLiteral("Ali"), QStringLiteral("Sana"), QStringLiteral("Owais")};
    const QString nullText = QString();
    for (int s = 0; s < kSales; ++s) {
        const QString saleId = newId();
        // The sale's number plus a fraction below 1 sets its place in the period, so times rise
        // with s and rows are written in time order, as a till would write them. The last sale
        // lies at least a minute before now.
        const qint64 t = start + qint64((double(s) + rng.generateDouble()) / kSales * (now - start - 60000));
        const int n = 1 + int(rng.bounded(6));
        // One line of the sale being built: net is quantity times price before the discount. The
        // pointer stays valid because the product list no longer grows at this point.
        struct L {
            const Product* p;
            double qty, net;
            QString id;
        };
        std::vector<L> lines;
        double subtotal = 0;
        for (int k = 0; k < n; ++k) {
            // The same product may be drawn for two lines; each line has its own id.
            const Product& p = shop.products[rng.bounded(kProducts)];
            const double qty = 1 + rng.bounded(3);
            lines.push_back({&p, qty, qty * p.price, newId()});
            subtotal += qty * p.price;
        }
        // One sale in ten gets 5 % off, and the tax of 17 % applies to what is left. A subtotal of
        // 1000 gives a discount of 50, a tax of 161.50 and a total of 1111.50.
        const double discount = rng.bounded(10) == 0 ? r2(subtotal * 0.05) : 0.0;
        const double tax = r2((subtotal - discount) * 0.17);
        const double total = subtotal - discount + tax;
        const bool withCustomer = rng.bounded(4) == 0;
        const QVariant customer = withCustomer ? QVariant(shop.customers[rng.bounded(kCustomers)]) : QVariant(nullText);
        // Two in five of the sales with a customer are paid at 0 to 79 % only. As one sale in four
        // has a customer, about one in ten leaves credit open.
        const double paid = withCustomer && rng.bounded(5) < 2 ? r2(total * rng.bounded(80) / 100.0) : total;
        // Three digits are the least width: s = 41 gives 042 and s = 999 gives 1000. At full size
        // about 274 sales fall on a day, so a number does not return within the same day.
        const QString invoice = QStringLiteral("%1-B7E-%2")
                                    .arg(QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyMMdd")))
                                    .arg(s % 1000 + 1, 3, 10, QLatin1Char('0'));
        sale({saleId, invoice, customer, subtotal, discount, total, paid, QStringLiteral("cash"), kDevice, t, tax, 0,
              cashiers[s % 4]});
        for (const L& l : lines) {
            item({l.id, saleId, l.p->id, l.p->name, l.qty, l.net / l.qty, l.p->cost, t, QStringLiteral("17.0")});
            // What is sold leaves the stock, so the quantity is negative.
            move({newId(), l.p->id, -l.qty, QStringLiteral("sale"), saleId, t});
        }
        // Only money received gets a cash entry; a sale wholly on credit has none.
        if (paid > 0)
            cash({newId(), QStringLiteral("in"), QStringLiteral("sale"), paid,
                  QString(QStringLiteral("Invoice ") + invoice), QVariant(nullText), saleId, t, QVariant(nullText)});
        // Of 100 sales about two have a return and one is voided. The branches exclude each other,
        // so no sale has both.
        const int fate = int(rng.bounded(100));
        if (fate < 2) { // one unit of the first line comes back
            const L& l = lines.front();
            // Up to nine days after the sale, but never later than a second before now.
            const qint64 rt = std::min(now - 1000, t + qint64(rng.bounded(10)) * kDay);
            // The unit carries its share of the sale's discount. With a subtotal of 1000, a
            // discount of 50 and a unit price of 200, the share is 10, the tax 32.30 and the
            // amount given back 222.30.
            const double gross = l.net / l.qty, disc = subtotal > 0 ? discount * gross / subtotal : 0;
            const double rtax = r2((gross - disc) * 0.17), amount = r2(gross - disc + rtax);
            // A return first lowers what the customer still owes, and only the rest is paid out. A
            // single unit sold for 117.00 with 46.80 paid leaves 70.20 due: the credit is 70.20
            // and the cash 46.80.
            const double due = std::max(0.0, total - paid), credit = std::min(due, amount);
            ret({newId(), saleId, l.id, l.p->id, l.p->name, 1.0, amount, rtax, r2(disc), r2(gross), l.p->cost, credit,
                 amount - credit, QString(), rt});
            move({newId(), l.p->id, 1.0, QStringLiteral("return"), saleId, rt});
            // Below half a cent the difference is only a rounding remainder and gets no cash
            // entry.
            if (amount - credit > 0.004)
                cash({newId(), QStringLiteral("out"), QStringLiteral("refund"), amount - credit,
                      QStringLiteral("Return"), QVariant(nullText), saleId, rt, QVariant(nullText)});
        } else if (fate < 3) { // voided
            // Ten minutes after the sale, again kept before now.
            const qint64 vt = std::min(now - 1000, t + 600000);
            voided({AppDb::voidId(saleId), saleId, vt});
            // Each line goes back into stock in full and the money paid goes out again, so stock
            // and cash end where they were before the sale.
            for (const L& l : lines)
                move({AppDb::voidId(saleId, l.id), l.p->id, l.qty, QStringLiteral("void"), saleId, vt});
            if (paid > 0)
                cash({AppDb::voidId(saleId, QStringLiteral("refund")), QStringLiteral("out"), QStringLiteral("refund"),
                      paid, QString(QStringLiteral("Void invoice ") + invoice), QVariant(nullText), saleId, vt,
                      QVariant(nullText)});
        }
    }

    Insert purchase(db, "INSERT INTO purchases (id, supplier_id, product_id, qty, cost, total, paid, note, updated_at) "
                        "VALUES (?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < kPurchases; ++i) {
        // Buys 10 to 99 units at the product's cost; one purchase in three is paid by half, which
        // leaves a balance with the supplier. Unlike the sales, purchases are not written in time
        // order.
        const Product& p = shop.products[rng.bounded(kProducts)];
        const QString id = newId();
        const qint64 t = start + qint64(rng.generateDouble() * (now - start));
        const double qty = 10 + rng.bounded(90), total = qty * p.cost;
        const double paid = rng.bounded(3) == 0 ? r2(total / 2) : total;
        const QString sup = shop.suppliers[rng.bounded(kSuppliers)];
        purchase({id, sup, p.id, qty, p.cost, total, paid, QString(), t});
        move({newId(), p.id, qty, QStringLiteral("purchase"), id, t});
        cash({newId(), QStringLiteral("out"), QStringLiteral("purchase"), paid, QStringLiteral("Stock purchase"),
              QVariant(nullText), id, t, sup});
    }
    // Amounts of 100 to 5,099 are drawn without a look at what the customer owes, so a balance may
    // fall below zero.
    for (int i = 0; i < 20000 / kScale; ++i) {
        const qint64 t = start + qint64(rng.generateDouble() * (now - start));
        cash({newId(), QStringLiteral("in"), QStringLiteral("credit_received"), double(100 + rng.bounded(5000)),
              QString(), shop.customers[rng.bounded(kCustomers)], QVariant(nullText), t, QVariant(nullText)});
    }
    for (int i = 0; i < 3000 / kScale; ++i) {
        const qint64 t = start + qint64(rng.generateDouble() * (now - start));
        cash({newId(), QStringLiteral("out"), QStringLiteral("supplier_payment"), double(500 + rng.bounded(20000)),
              QString(), QVariant(nullText), QVariant(nullText), t, shop.suppliers[rng.bounded(kSuppliers)]});
    }
    // At full size this makes 3,285 entries; each third one is a salary, the others are expenses.
    for (int i = 0; i < 3 * 365 * 3 / kScale; ++i) {
        const qint64 t = start + qint64(rng.generateDouble() * (now - start));
        cash({newId(), QStringLiteral("out"), i % 3 ? QStringLiteral("expense") : QStringLiteral("salary"),
              double(100 + rng.bounded(3000)), QString(), QVariant(nullText), QVariant(nullText), t,
              QVariant(nullText)});
    }
    run(db, QStringLiteral("COMMIT"));
    run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    run(db, QStringLiteral("PRAGMA synchronous=FULL"));
    // No ANALYZE here: the store gathers its own statistics (PRAGMA optimize), as a shop's does.
    return shop;
}

// Rebuilds the in-memory lists from a kept file. Ordering by rowid gives the order of insertion,
// which the fixed indexes used below rely on.
Shop load(AppDb& db)
{
    Shop shop;
    for (const Row& r : db.select(QStringLiteral("SELECT id, name, barcode, sale_price, purchase_price FROM products "
                                                 "ORDER BY rowid")))
        shop.products.push_back({r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("name")).toString(),
                                 r.value(QStringLiteral("barcode")).toString(),
                                 num0(r.value(QStringLiteral("sale_price"))),
                                 num0(r.value(QStringLiteral("purchase_price")))});
    for (const Row& r : db.select(QStringLiteral("SELECT id FROM customers ORDER BY rowid")))
        shop.customers << r.value(QStringLiteral("id")).toString();
    for (const Row& r : db.select(QStringLiteral("SELECT id FROM suppliers ORDER BY rowid")))
        shop.suppliers << r.value(QStringLiteral("id")).toString();
    return shop;
}

// Times each round on its own and takes the middle one, so a slow first round with cold caches
// hardly matters. The round number goes to the operation, which can use other data each time.
// There must be at least one round; an even count gives the upper middle.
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

// Runs a statement and touches every value, as a caller reading the result would.
int drain(QSqlDatabase& db, const QString& sql, const QVariantList& args = {})
{
    QSqlQuery q(db);
    // Rows are not kept once they have been passed, so a large result is not held in memory as a
    // whole.
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    int n = 0;
    while (q.next()) {
        for (int i = 0, c = q.record().count(); i < c; ++i)
            q.value(i);
        ++n;
    }
    return n;
}

// A ratio of 2 means the store takes twice as long as the floor. A goal of 0 means there is none:
// a dash is printed and nothing can be missed. A time equal to the goal counts as missed.
void line(const char* name, double ms, double floorMs, double goal)
{
    std::printf("%-28s %9.3f ms   floor %9.3f ms   ratio %5.2f   goal %s%s\n", name, ms, floorMs, ms / floorMs,
                goal > 0 ? qPrintable(QStringLiteral("< %1 ms").arg(goal)) : "-",
                goal > 0 && ms >= goal ? "  MISSED" : "");
    // Shows each result as soon as it is measured, also when the output goes to a file or a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // bench_store [FOLDER [NAME...]]: with a folder the shop is kept there and reused by the next run.
    QTemporaryDir tmp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(folder);
    AppDb::setDatabaseFolder(folder);
    // Has to be asked before the store is opened, because afterwards the file exists in either
    // case.
    const bool reuse = QFile::exists(QDir(folder).filePath(AppDb::fileNameFor(1)));
    QElapsedTimer clock;
    clock.start();
    Shop shop;
    {
        // This store closes at the end of the block, so the timings below do not start with the
        // cache that building or loading has filled.
        std::unique_ptr<AppDb> db = AppDb::open(1, kDevice);
        // A shop kept from an older build gets what it lacks before anything is timed.
        db->finishBuilds();
        if (reuse)
            shop = load(*db);
        else
            shop = generate(*db);
    }
    std::printf("%s the shop in %.1f s (%d products, %d customers, %d sales)\n", reuse ? "loaded" : "built",
                clock.elapsed() / 1000.0, kProducts, kCustomers, kSales);

    std::unique_ptr<AppDb> db = AppDb::open(1, kDevice);
    // The floor runs on the store's own connection, so both sides have the same settings and share
    // one page cache.
    QSqlDatabase& c = db->connection();
    QRandomGenerator rng(7);
    const int runs = 21;
    // bench_store FOLDER NAME...: only the named operations.
    const QStringList only = app.arguments().mid(2);
    auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };

    // productByBarcode: codes typed without their leading zeros.
    if (wanted("productByBarcode")) {
        // 7919 is a prime that does not divide 20,000, so at full size the 201 rounds ask for 201
        // different products.
        auto code = [&](int i) { return shop.products[(i * 7919) % kProducts].barcode; };
        const double ms = medianMs(201, [&](int i) {
            // Going through a number drops the leading zeros: product 0 is stored as 0000000104729
            // and asked for as 104729. The floor gets the stored form and needs only one exact
            // lookup.
            if (!db->productByBarcode(QString::number(code(i).toLongLong())))
                qFatal("barcode not found");
        });
        const double fl = medianMs(201, [&](int i) {
            drain(
                c,
                QStringLiteral("SELECT p.*, (SELECT SUM(qty) FROM stock_moves WHERE product_id = p.id) FROM products p "
                               "WHERE p.barcode = ?"),
                {code(i)});
        });
        line("productByBarcode", ms, fl, 1);
    }
    // products: a three-letter search.
    if (wanted("products")) {
        const double ms = medianMs(runs, [&](int) {
            ProductQuery q;
            q.search = QStringLiteral("ric");
            db->products(q);
        });
        // In the generated names only the item Rice matches, which at full size is 1,008 products.
        // The LIMIT therefore cuts the list, but all matches must be sorted by name before it can.
        const double fl = medianMs(runs, [&](int) {
            drain(c, QStringLiteral("SELECT p.*, (SELECT SUM(qty) FROM stock_moves WHERE product_id = p.id) AS qty "
                                    "FROM products p WHERE p.deleted = 0 AND (p.name LIKE '%ric%' OR "
                                    "p.barcode LIKE '%ric%' OR p.category LIKE '%ric%') "
                                    "ORDER BY p.name COLLATE NOCASE LIMIT 300"));
        });
        line("products (search 'ric')", ms, fl, 10);
    }
    // completeSale with five lines, against the same rows written by plain inserts.
    if (wanted("completeSale")) {
        QList<CartLine> lines;
        for (int k = 0; k < 5; ++k) {
            const Product& p = shop.products[rng.bounded(kProducts)];
            CartLine l;
            l.product = Row{{QStringLiteral("id"), p.id},
                            {QStringLiteral("name"), p.name},
                            {QStringLiteral("purchase_price"), p.cost},
                            {QStringLiteral("taxable"), 1}};
            l.price = p.price;
            l.qty = 2;
            lines << l;
        }
        // Each round stores a real sale of five lines with two units each, and the rows stay in
        // the shop.
        const double ms = medianMs(runs, [&](int) {
            db->completeSale(QString(), QString(), lines, QStringLiteral("cash"), false, 0, 1e6, 17);
        });
        // The floor's four statements are prepared before its timing starts, so its rounds pay
        // only for binding, writing and the commit.
        Insert sale(c,
                    "INSERT INTO sales (id, invoice_no, customer_id, subtotal, discount, total, paid, payment_method, "
                    "device_id, updated_at, synced, tax, tax_incl, cashier) VALUES (?,?,?,?,?,?,?,?,?,?,0,?,?,?)");
        Insert item(c, "INSERT INTO sale_items (id, sale_id, product_id, name, qty, price, cost, updated_at, synced, "
                       "tax_rate) VALUES (?,?,?,?,?,?,?,?,0,?)");
        Insert move(c, "INSERT INTO stock_moves (id, product_id, qty, reason, ref_id, updated_at, synced) "
                       "VALUES (?,?,?,?,?,?,0)");
        Insert cash(c, "INSERT INTO cash_entries (id, type, category, amount, note, customer_id, ref_id, updated_at, "
                       "synced) VALUES (?,?,?,?,?,?,?,?,0)");
        const double fl = medianMs(runs, [&](int i) {
            const QString id = newId();
            const qint64 t = nowMs();
            // Takes the write lock at the start. The 12 rows that follow (a sale, five items, five
            // moves and a cash entry) share one commit, so they pay for the disk once.
            run(c, QStringLiteral("BEGIN IMMEDIATE"));
            // The sums are fixed (1000 plus a tax of 170) and do not follow the lines, since only
            // the writing is measured.
            sale({id, QStringLiteral("floor-%1").arg(i), QVariant(QString()), 1000.0, 0.0, 1170.0, 1170.0,
                  QStringLiteral("cash"), kDevice, t, 170.0, 0, QString()});
            for (const CartLine& l : lines) {
                item({newId(), id, l.product.value(QStringLiteral("id")), l.product.value(QStringLiteral("name")),
                      l.qty, l.price, 1.0, t, QStringLiteral("17.0")});
                move({newId(), l.product.value(QStringLiteral("id")), -l.qty, QStringLiteral("sale"), id, t});
            }
            cash({newId(), QStringLiteral("in"), QStringLiteral("sale"), 1170.0, QStringLiteral("Invoice"),
                  QVariant(QString()), id, t});
            run(c, QStringLiteral("COMMIT"));
        });
        line("completeSale (5 lines)", ms, fl, 10);
    }
    // customers: everyone with their balance.
    if (wanted("customers")) {
        const double ms = medianMs(runs, [&](int) { db->customers(); });
        const double fl = medianMs(runs, [&](int) {
            // The leanest form measured: the list, then one grouped pass per sum over covering
            // indexes (what credit sales left open, less voided credit sales, credit returned
            // and payments).
            drain(c, QStringLiteral("SELECT c.* FROM customers c WHERE c.deleted = 0 ORDER BY c.name COLLATE NOCASE"));
            // INDEXED BY makes the statement fail if that index cannot be used. drain then ends
            // the program, so the floor cannot slip to a slower plan unnoticed.
            drain(c, QStringLiteral("SELECT customer_id, SUM(total - paid) FROM sales INDEXED BY ix_sales_credit "
                                    "WHERE customer_id > '' AND total != paid GROUP BY customer_id"));
            // In SQLite a CROSS JOIN keeps the left table as the outer loop. The few voids are
            // walked and each looks up its sale, so the large sales table is not read through.
            drain(c, QStringLiteral("SELECT s.customer_id, SUM(s.total - s.paid) FROM sale_voids v CROSS JOIN sales s "
                                    "INDEXED BY ix_sales_credit_id ON s.id = v.sale_id WHERE s.total != s.paid "
                                    "GROUP BY s.customer_id"));
            drain(c, QStringLiteral("SELECT s.customer_id, SUM(r.credit_adj) FROM sale_returns r CROSS JOIN sales s "
                                    "INDEXED BY ix_sales_credit_id ON s.id = r.sale_id WHERE r.credit_adj != 0 AND "
                                    "s.total != s.paid GROUP BY s.customer_id"));
            drain(c, QStringLiteral("SELECT customer_id, SUM(amount) FROM cash_entries INDEXED BY ix_cash_customer "
                                    "WHERE customer_id > '' AND category = 'credit_received' GROUP BY customer_id"));
        });
        line("customers (all, balances)", ms, fl, 100);
    }
    // customerLedger of a customer with many sales.
    if (wanted("customerLedger")) {
        // A fixed customer makes runs comparable; the shop needs at least 43 customers for it.
        const QString cust = shop.customers[42];
        const double ms = medianMs(runs, [&](int) { db->customerLedger(cust); });
        // Three sources make up the ledger: sales not fully paid and not voided, payments
        // received, and credit given back by returns. UNION ALL keeps two entries that happen to
        // be equal.
        const double fl = medianMs(runs, [&](int) {
            drain(
                c,
                QStringLiteral("SELECT updated_at AS ts, invoice_no, total - paid FROM sales s WHERE customer_id = ? "
                               "AND total != paid AND total > paid AND NOT EXISTS (SELECT 1 FROM sale_voids v "
                               "WHERE v.sale_id = s.id) UNION ALL SELECT updated_at, '', amount FROM cash_entries "
                               "WHERE customer_id = ? AND category = 'credit_received' UNION ALL SELECT r.updated_at, "
                               "r.name, r.credit_adj FROM sale_returns r JOIN sales s ON s.id = r.sale_id WHERE "
                               "s.customer_id = ? AND r.credit_adj > 0 ORDER BY ts DESC"),
                {cust, cust, cust});
        });
        line("customerLedger", ms, fl, 0);
    }
    // report over today, this month and this year.
    if (wanted("report")) {
        const QDate today = QDate::currentDate();
        // The last millisecond of today, because the floor's BETWEEN includes both ends. Counting
        // back from the start of tomorrow is also right on days of 23 or 25 hours.
        const qint64 end = today.addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
        // The latest 15 February that is not after today: on 10 February it is last year's, on the
        // 15th it is today.
        const QDate feb15(
            today.month() > 2 || (today.month() == 2 && today.day() >= 15) ? today.year() : today.year() - 1, 2, 15);
        const struct {
            const char* name;
            QDate from;
            QString totals; // the bucket of running totals the period covers, if any
        } periods[] = {{"report (today)", today, QString()},
                       {"report (this month)", QDate(today.year(), today.month(), 1),
                        today.toString(QStringLiteral("'M'yyyy-MM"))},
                       {"report (this year)", QDate(today.year(), 1, 1), today.toString(QStringLiteral("'Y'yyyy"))},
                       // Periods that are not whole months: the floor reads their rows.
                       {"report (last 7 days)", today.addDays(-6), QString()},
                       {"report (last 30 days)", today.addDays(-29), QString()},
                       {"report (last 90 days)", today.addDays(-89), QString()},
                       {"report (15 Feb to today)", feb15, QString()},
                       {"report (all time)", QDate(1970, 1, 2), QString()}};
        // The leanest SQL for the sales and lines of a stretch of time, row by row.
        auto rowsFloor = [&](qint64 from, qint64 to) {
            const QVariantList range{from, to};
            // What is owed is total less paid, less the credit that returns took back. Tax times
            // tax_incl counts the tax only where that flag is 1.
            drain(c,
                  QStringLiteral("SELECT cashier, COUNT(*), SUM(total), SUM(discount), SUM(total - paid - "
                                 "COALESCE((SELECT SUM(credit_adj) FROM sale_returns r WHERE r.sale_id = s.id), 0)), "
                                 "SUM(tax), SUM(tax * tax_incl) FROM sales s WHERE updated_at BETWEEN ? AND ? AND "
                                 "id NOT IN (SELECT sale_id FROM sale_voids) GROUP BY cashier"),
                  range);
            // The inner SUM works per product and the outer one, over the window, across all
            // products. It is computed before the LIMIT, so each of the ten rows carries the
            // profit of the whole period.
            drain(
                c,
                QStringLiteral("SELECT i.product_id, i.name, SUM(i.qty), SUM(i.qty * i.price), "
                               "SUM(i.qty * (i.price - i.cost)) AS pr, SUM(SUM(i.qty * (i.price - i.cost))) OVER () "
                               "FROM sales s JOIN sale_items i ON i.sale_id = s.id WHERE s.updated_at BETWEEN ? AND ? "
                               "AND s.id NOT IN (SELECT sale_id FROM sale_voids) GROUP BY i.product_id, i.name "
                               "ORDER BY 3 DESC LIMIT 10"),
                range);
        };
        auto returnsAndExpensesFloor = [&](qint64 from, qint64 to) {
            const QVariantList range{from, to};
            // Returns belong to the day they happened, not to the day of their sale; returns of
            // voided sales are left out.
            drain(c,
                  QStringLiteral(
                      "SELECT r.product_id, SUM(r.qty), SUM(r.price_total), SUM(r.amount), SUM(r.tax), "
                      "SUM(r.disc), SUM(r.price_total - r.cost_total), SUM(r.tax * s.tax_incl) FROM "
                      "sale_returns r CROSS JOIN sales s ON s.id = r.sale_id WHERE r.updated_at BETWEEN ? AND ? "
                      "AND r.sale_id NOT IN (SELECT sale_id FROM sale_voids) GROUP BY r.product_id"),
                  range);
            drain(c,
                  QStringLiteral("SELECT SUM(amount) FROM cash_entries WHERE updated_at BETWEEN ? AND ? "
                                 "AND type = 'out' AND category = 'expense'"),
                  range);
        };
        // With a month's or year's totals in the file, the leanest SQL reads them, and the rows
        // outside their bounds one by one; credit taken back by returns is summed from the returns.
        auto totalsFloor = [&](const QString& label, qint64 from, qint64 to) {
            const std::optional<Row> b =
                db->selectOne(QStringLiteral("SELECT min_t, max_t FROM totals_periods WHERE period = ?"), {label});
            const qint64 lo = b->value(QStringLiteral("min_t")).toLongLong(),
                         hi = b->value(QStringLiteral("max_t")).toLongLong();
            drain(c,
                  QStringLiteral("SELECT cashier, n, total, discount, owed, tax, tax_in_price FROM totals_sales "
                                 "WHERE period = ?"),
                  {label});
            drain(c,
                  QStringLiteral("SELECT k.product_id, k.name, t.qty, t.revenue, t.profit FROM totals_lines t JOIN "
                                 "totals_keys k ON k.k = t.k WHERE t.period = ? "
                                 "ORDER BY qty DESC LIMIT 10"),
                  {label});
            // The list above stops at ten products, so the profit of the whole period needs a sum
            // of its own.
            drain(c, QStringLiteral("SELECT SUM(profit) FROM totals_lines WHERE period = ?"), {label});
            drain(c,
                  QStringLiteral("SELECT SUM(r.credit_adj) FROM sale_returns r CROSS JOIN sales s ON s.id = r.sale_id "
                                 "WHERE r.credit_adj != 0 AND s.updated_at BETWEEN ? AND ?"),
                  {from, to});
            // The steps of one millisecond keep rows inside the bounds from being counted twice.
            // With from 100, to 900 and bounds of 200 and 700, the rows of 100 to 199 and of 701
            // to 900 are read singly.
            if (lo > from)
                rowsFloor(from, lo - 1);
            if (hi < to)
                rowsFloor(hi + 1, to);
            returnsAndExpensesFloor(from, to);
        };
        for (const auto& p : periods) {
            const qint64 from = p.from.startOfDay().toMSecsSinceEpoch();
            const double ms = medianMs(runs, [&](int) { db->report(from, end); });
            const double fl = medianMs(runs, [&](int) {
                if (p.totals.isEmpty()) {
                    rowsFloor(from, end);
                    returnsAndExpensesFloor(from, end);
                } else {
                    totalsFloor(p.totals, from, end);
                }
            });
            // Periods without a bucket that begin more than six days ago have a goal of 50 ms, the
            // others 100 ms. The last seven days begin exactly six days ago and so get 100.
            line(p.name, ms, fl, p.totals.isEmpty() && p.from < today.addDays(-6) ? 50 : 100);
        }
    }
    // dailySeries: the last seven days.
    if (wanted("dailySeries")) {
        const double ms = medianMs(runs, [&](int) { db->dailySeries(); });
        // Today and the six days before it make seven.
        const qint64 from = QDate::currentDate().addDays(-6).startOfDay().toMSecsSinceEpoch();
        const double fl = medianMs(runs, [&](int) {
            // The time is stored in milliseconds, while unixepoch expects seconds. Turning it into
            // local time before taking the date puts a late sale on the shop's own day.
            drain(
                c,
                QStringLiteral("SELECT date(s.updated_at / 1000, 'unixepoch', 'localtime') AS dy, SUM(s.total), "
                               "SUM(s.discount), SUM(s.tax * s.tax_incl), SUM((SELECT SUM(i.qty * (i.price - i.cost)) "
                               "FROM sale_items i WHERE i.sale_id = s.id)) FROM sales s WHERE s.updated_at >= ? "
                               "AND s.id NOT IN (SELECT sale_id FROM sale_voids) GROUP BY dy"),
                {from});
            // Returns are grouped in a query of their own, by their own day. Joined to the sales
            // above, they would repeat a sale's total once for each return.
            drain(c,
                  QStringLiteral("SELECT date(r.updated_at / 1000, 'unixepoch', 'localtime') AS dy, SUM(r.amount), "
                                 "SUM(r.disc), SUM(r.price_total - r.cost_total), SUM(r.tax * s.tax_incl) FROM "
                                 "sale_returns r JOIN sales s ON s.id = r.sale_id WHERE r.updated_at >= ? AND "
                                 "r.sale_id NOT IN (SELECT sale_id FROM sale_voids) GROUP BY dy"),
                  {from});
        });
        line("dailySeries", ms, fl, 100);
    }
    // stockValue over every product.
    if (wanted("stockValue")) {
        const double ms = medianMs(5, [&](int) { db->stockValue(); });
        const double fl = medianMs(5, [&](int) {
            // With two arguments MAX is a plain function here, so a stock of -3 counts as 0 and
            // takes nothing off the value. The moves are summed in one grouped pass, and products
            // without moves drop out in the join.
            drain(c, QStringLiteral(
                         "SELECT SUM(MAX(q, 0) * cost), SUM(MAX(q, 0) * price) FROM (SELECT p.purchase_price "
                         "AS cost, p.sale_price AS price, m.q FROM products p JOIN (SELECT product_id, SUM(qty) "
                         "AS q FROM stock_moves GROUP BY product_id) m ON m.product_id = p.id "
                         "WHERE p.deleted = 0)"));
        });
        line("stockValue", ms, fl, 20);
    }
    // The low-stock list: products at or below their threshold.
    if (wanted("lowStock")) {
        const double ms = medianMs(runs, [&](int) { db->products(ProductQuery(QString(), QString(), true)); });
        const double fl = medianMs(5, [&](int) {
            // A product without moves has no sum and counts as 0, so it is listed even with a
            // threshold of 0.
            drain(c, QStringLiteral("SELECT * FROM (SELECT p.*, (SELECT SUM(qty) FROM stock_moves m WHERE "
                                    "m.product_id = p.id) AS q FROM products p WHERE p.deleted = 0) WHERE "
                                    "COALESCE(q, 0) <= min_stock ORDER BY name COLLATE NOCASE LIMIT 300"));
        });
        line("low stock", ms, fl, 20);
    }
    // The cash book of today: the opening balance is everything before it.
    if (wanted("cashSummary")) {
        const qint64 from = QDate::currentDate().startOfDay().toMSecsSinceEpoch();
        const qint64 to = QDate::currentDate().addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
        const double ms = medianMs(runs, [&](int) { db->cashSummary(from, to); });
        const double fl = medianMs(runs, [&](int) {
            // Money in counts as plus and money out as minus. The strict comparison leaves the
            // first millisecond of today to the second query, so no entry is in both.
            drain(c,
                  QStringLiteral("SELECT SUM(CASE WHEN type = 'in' THEN amount ELSE -amount END) FROM cash_entries "
                                 "WHERE updated_at < ?"),
                  {from});
            drain(c,
                  QStringLiteral("SELECT SUM(CASE WHEN type = 'in' THEN amount ELSE 0 END), SUM(CASE WHEN type = "
                                 "'out' THEN amount ELSE 0 END) FROM cash_entries WHERE updated_at BETWEEN ? AND ?"),
                  {from, to});
        });
        line("cashSummary (today)", ms, fl, 20);
    }
    // suppliers with balances (not a listed goal; shows the supplier indexes at work).
    if (wanted("suppliers")) {
        const double ms = medianMs(runs, [&](int) { db->suppliers(); });
        const double fl = medianMs(runs, [&](int) {
            // Purchases and payments are each summed per supplier before the join. Joined row by
            // row, three purchases and two payments would make six rows and count each amount
            // several times.
            drain(c,
                  QStringLiteral("SELECT u.*, COALESCE(p.v, 0) - COALESCE(e.v, 0) FROM suppliers u LEFT JOIN (SELECT "
                                 "supplier_id AS k, SUM(total - paid) AS v FROM purchases GROUP BY supplier_id) p ON "
                                 "p.k = u.id LEFT JOIN (SELECT supplier_id AS k, SUM(amount) AS v FROM cash_entries "
                                 "WHERE category = 'supplier_payment' GROUP BY supplier_id) e ON e.k = u.id "
                                 "WHERE u.deleted = 0 ORDER BY u.name COLLATE NOCASE"));
        });
        line("suppliers (balances)", ms, fl, 0);
    }
    // The connection taken above belongs to this store, so nothing below may use it. Closing the
    // last connection also brings the write-ahead log into the main file, which makes a copy of
    // that one file complete.
    db.reset();
    // Opening the existing file, against a bare open that reads the version.
    if (wanted("open")) {
        // Closing the store is part of the time here, as closing the connection is in the floor.
        const double ms = medianMs(runs, [&](int) { AppDb::open(1, kDevice).reset(); });
        const QString path = QDir(folder).filePath(AppDb::fileNameFor(1));
        const double fl = medianMs(runs, [&](int i) {
            // Each round registers its connection under a new name. The block below ends before
            // removeDatabase, so the connection object is gone by then.
            const QString name = QStringLiteral("floor%1").arg(i);
            {
                QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                raw.setDatabaseName(path);
                raw.open();
                // SQLite reads the file only when a statement needs it, so without this query the
                // bare open would hardly touch the disk.
                drain(raw, QStringLiteral("PRAGMA user_version"));
                raw.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        line("AppDb.open (existing file)", ms, fl, 0);
    }
    // The first open of an older file: the open returns (the window can show) with only the
    // schema steps done; the derived totals and the speed indexes are built after it on the
    // builder's thread, while a write of the till (here a bare write lock, taken again and
    // again) waits at most one step. Each kind timed once, on a copy.
    if (wanted("openOlder")) {
        const QString path = QDir(folder).filePath(AppDb::fileNameFor(1));
        const QString older = QDir(folder).filePath(AppDb::fileNameFor(2));
        struct Kind {
            const char* name;
            const char* drops; // the objects of the current file an older build did not have
            bool monthsOnly;
        };
        const Kind kinds[] = {{"a file of the previous build",
                               "(type = 'table' AND name IN ('totals_stock', 'totals_cash')) OR (type = 'trigger' AND "
                               "(name LIKE 'trg_stock_%' OR name LIKE 'trg_cash_%')) OR name = 'ix_sales_invoice'",
                               true},
                              {"a file without any derived table",
                               "(type = 'table' AND (name LIKE 'totals_%' OR name = 'derived_marks')) OR type = "
                               "'trigger' OR (type = 'index' AND name LIKE 'ix_%' AND name NOT IN "
                               "('ix_products_barcode', 'ix_sales_time', 'ix_items_sale', 'ix_cash_time', "
                               "'ix_moves_product', 'ix_voids_sale', 'ix_purchases_supplier', 'ix_returns_sale'))",
                               false}};
        // The log and shared-memory files must go too, or SQLite could take them as belonging to
        // the next copy of the same name.
        auto removeOlder = [&] {
            for (const char* end : {"", "-wal", "-shm"})
                QFile::remove(older + QLatin1String(end));
        };
        for (const Kind& kind : kinds) {
            removeOlder();
            // QFile::copy does not overwrite, so the old copy has to be removed first.
            QFile::copy(path, older);
            {
                QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
                raw.setDatabaseName(older);
                raw.open();
                // The names are read to the end before the first DROP, since SQLite refuses to
                // drop a table while a statement is still reading. Dropping a table takes its
                // triggers and indexes with it, hence the IF EXISTS for names already gone.
                QStringList drops;
                QSqlQuery q(raw);
                q.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE ") + QLatin1String(kind.drops));
                while (q.next())
                    drops << QStringLiteral("DROP %1 IF EXISTS %2")
                                 .arg(q.value(0).toString().toUpper(), q.value(1).toString());
                for (const QString& d : drops)
                    run(raw, d);
                // The trigger comes back under its old name with a body that does nothing, so
                // looking for the name alone would not tell the two apart.
                if (kind.monthsOnly) {
                    // Month and year totals, kept by triggers without day rows.
                    run(raw, QStringLiteral("DELETE FROM totals_sales WHERE period LIKE 'D%'"));
                    run(raw, QStringLiteral("DELETE FROM totals_periods WHERE period LIKE 'D%'"));
                    run(raw, QStringLiteral("DROP TRIGGER trg_totals_sales_ins"));
                    run(raw, QStringLiteral("CREATE TRIGGER trg_totals_sales_ins AFTER INSERT ON sales BEGIN "
                                            "SELECT 1; END"));
                }
                // Rewrites the file without the pages the drops have freed, so the copy does not
                // keep the size of what it no longer holds.
                run(raw, QStringLiteral("VACUUM"));
                raw.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("older"));
            // One clock for both figures: the time until the open returns and the time until
            // everything is built, so the second includes the first.
            QElapsedTimer t;
            t.start();
            std::unique_ptr<AppDb> first = AppDb::open(2, kDevice);
            const double openMs = t.nsecsElapsed() / 1e6;
            first->startBuilds();
            // A till's write meanwhile: the longest wait for the write lock.
            double longestWait = 0;
            int refused = 0;
            // An error also ends the loop, as builds may then stay pending; it is looked at after
            // the loop.
            while (first->buildsPending() && first->buildError().isEmpty()) {
                QElapsedTimer w;
                w.start();
                // A lock held past the busy time-out fails here, as a sale would.
                try {
                    AppDb::Transaction tx(*first); // rolled back
                } catch (const DbError&) {
                    ++refused;
                }
                // Covers the wait for the lock and the rollback, and refused attempts as well.
                longestWait = std::max(longestWait, w.nsecsElapsed() / 1e6);
                // No event loop runs here, so events queued for this thread are delivered by hand
                // in each round.
                QCoreApplication::processEvents();
                QThread::msleep(5); // about a scan's pace
            }
            const double builtMs = t.nsecsElapsed() / 1e6;
            if (!first->buildError().isEmpty())
                qFatal("build failed: %s", qPrintable(first->buildError()));
            first.reset();
            // With the builds done and the store closed, this shows what later opens of the same
            // file cost.
            const double next = medianMs(3, [&](int) { AppDb::open(2, kDevice).reset(); });
            std::printf("first open of %s: window after %.0f ms, all built after %.1f s (a write waited "
                        "at most %.0f ms, %d refused); next open %.1f ms\n",
                        kind.name, openMs, builtMs / 1000.0, longestWait, refused, next);
            std::fflush(stdout);
        }
        // Leaves only the shop itself in a kept folder.
        removeOlder();
    }
    return 0;
}
