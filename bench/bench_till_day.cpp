// A day at the till: sales through the real checkout (payment dialog, completeSale, the cart
// cleared, the pending count and a sync pass with the real SyncService against a local
// account service), on a copy of a shop built by bench_store. Prints the longest event-loop
// stall per sale, from its first scan to the end of its sync pass. Goal: p95 under one frame (16 ms), the
// same on the large shop and on a tenth of it.
//
//   bench_till_day SHOP_FOLDER [SALES]     (SHOP_FOLDER holds bench_store's pos_1.db)
//   BENCH_SLOW=MS   also lists what ran in each gap longer than MS, and the slow events
//   BENCH_BURST=1   the bill's lines and "Pay" in one burst, the dialog completed at once
#include "core/cart/cart_state.h"
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "local_service.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "screens/home_screen/home_screen.h"
#include "screens/payment_flow/checkout.h"
#include "screens/payment_flow/payment_dialog.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/splash_screen/brand_splash.h"
#include "stall_meter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace tovik;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// With BENCH_SLOW=MS: every top-level event delivery that took longer than MS, by receiver
// and event type, and the paints of each widget class, to see what runs in the long frames.
class SlowEvents {
public:
    explicit SlowEvents(double thresholdMs) : m_threshold(thresholdMs) { m_clock.start(); }
    void enter(QObject* o, QEvent* e)
    {
        // The receiver may be gone afterwards (a deferred delete): note what it was now.
        QString name = o->objectName();
        if (e->type() == QEvent::Paint && o->parent())
            name += QLatin1Char('<') + QString::fromLatin1(o->parent()->metaObject()->className()) + QLatin1Char(' ')
                    + o->parent()->objectName() + QLatin1Char('>');
        m_stack.push_back({m_clock.nsecsElapsed(), o->metaObject(), name, int(e->type())});
    }
    void leave()
    {
        const Open top = m_stack.takeLast();
        const double ms = (m_clock.nsecsElapsed() - top.startNs) / 1e6;
        auto label = [&] {
            return QStringLiteral("%1(%2) ev %3")
                .arg(QString::fromLatin1(top.meta->className()), top.name)
                .arg(top.type);
        };
        if (m_stack.isEmpty() && ms > m_threshold)
            add(m_slow, label(), ms);
        // What ran since the last turn of the loop, down to three levels deep.
        if (m_stack.size() < 3 && ms > 0.3)
            m_sinceTurn.push_back({top.startNs, int(m_stack.size()), ms, label()});
        if (top.type == QEvent::Paint || top.type == QEvent::LayoutRequest || top.type == QEvent::Timer
            || top.type == QEvent::MetaCall)
            add(m_inner, label(), ms);
    }
    // A turn of the loop after a gap of `gapMs`: a long one lists what ran in it (its gaps
    // are code run outside any event, such as the checkout's own steps between its loops).
    void turn(double gapMs)
    {
        if (gapMs > m_threshold && m_gapsShown < 400) {
            ++m_gapsShown;
            std::printf("gap %.2f ms:\n", gapMs);
            std::sort(m_sinceTurn.begin(), m_sinceTurn.end(),
                      [](const Ran& a, const Ran& b) { return a.startNs < b.startNs; });
            for (const Ran& r : std::as_const(m_sinceTurn))
                std::printf("  %*s%7.2f ms  %s\n", 2 * r.depth, "", r.ms, qPrintable(r.what));
        }
        m_sinceTurn.clear();
    }
    void print() const
    {
        for (auto it = m_slow.begin(); it != m_slow.end(); ++it)
            std::printf("slow: %5d x  max %7.2f ms  %s\n", it->count, it->max, qPrintable(it.key()));
        for (auto it = m_inner.begin(); it != m_inner.end(); ++it)
            if (it->sum > 20)
                std::printf("inner: %6d x  sum %8.1f ms  max %7.2f ms  %s\n", it->count, it->sum, it->max,
                            qPrintable(it.key()));
    }

private:
    struct Open {
        qint64 startNs;
        const QMetaObject* meta;
        QString name;
        int type;
    };
    struct Tally {
        int count = 0;
        double sum = 0;
        double max = 0;
    };
    static void add(QHash<QString, Tally>& into, const QString& what, double ms)
    {
        Tally& t = into[what];
        t.count += 1;
        t.sum += ms;
        t.max = std::max(t.max, ms);
    }
    struct Ran {
        qint64 startNs;
        int depth;
        double ms;
        QString what;
    };
    double m_threshold;
    int m_gapsShown = 0;
    QList<Ran> m_sinceTurn;
    QElapsedTimer m_clock;
    QList<Open> m_stack;
    QHash<QString, Tally> m_slow;
    QHash<QString, Tally> m_inner;
};

SlowEvents* g_slow = nullptr;

class TracingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* o, QEvent* e) override
    {
        // Only the user-interface thread's events; workers deliver theirs through here too.
        if (!g_slow || QThread::currentThread() != thread())
            return QApplication::notify(o, e);
        g_slow->enter(o, e);
        const bool out = QApplication::notify(o, e);
        g_slow->leave();
        return out;
    }
};

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // This loop is not the application's event loop, which would delete what asked for it
    // (closed messages, the last bill's rows); left alone they pile up over a day of sales.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApp app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_till_day SHOP_FOLDER [SALES]\n");
        return 2;
    }
    const QString shopFile = QDir(QString::fromLocal8Bit(argv[1])).filePath(s("pos_1.db"));
    const int sales = argc > 2 ? std::max(1, atoi(argv[2])) : 2000;
    if (!QFile::exists(shopFile)) {
        std::fprintf(stderr, "no shop at %s: run bench_store on that folder first\n", qPrintable(shopFile));
        return 2;
    }

    // A local account service with a fresh database: the first account is number 1, the shop's.
    QTemporaryDir dir;
    bench::LocalService service(dir);
    const QJsonObject reg = service.startedShop(s("bench-till"));
    if (reg.isEmpty())
        return 1;

    // The shop as a till that has synced its history: a copy, every row already sent.
    QElapsedTimer setup;
    setup.start();
    const QString copy = bench::installShop(dir, shopFile, reg);
    {
        auto db = AppDb::openFile(copy, s("bench-till"));
        db->exec(s("PRAGMA synchronous=OFF"));
        for (const char* table : {"products", "customers", "sales", "sale_items", "sale_returns", "cash_entries",
                                  "stock_moves", "sale_voids", "suppliers", "purchases", "staff", "settings"})
            db->exec(QStringLiteral("UPDATE %1 SET synced = 1 WHERE synced = 0").arg(QLatin1String(table)));
    }
    std::printf("shop copied and marked sent in %.1f s\n", setup.elapsed() / 1000.0);
    auto signedIn = bench::signedInSession(reg, service.base());
    Session& session = *signedIn;
    AppContext ctx(session);
    KelvoraApp root(ctx);
    root.resize(1366, 768);
    root.show();
    settle(100);
    auto* home = qobject_cast<HomeScreen*>(root.navigator()->firstPage());
    home->select(1); // "Sell"
    settle(100);
    auto* pos = home ? qobject_cast<PosScreen*>(home->currentContent()) : nullptr;
    if (!pos || !session.db()) {
        std::fprintf(stderr, "no sell screen\n");
        return 1;
    }
    SyncService& sync = ctx.sync();
    // The first pass (start-up) and the brand splash over the first seconds are not part of
    // the day.
    auto* splash = root.findChild<BrandSplash*>();
    for (QElapsedTimer t; t.isValid() ? t.elapsed() < 60000 : (t.start(), true);) {
        settle(20);
        if (!sync.busy() && (!splash || !splash->overlay()))
            break;
    }

    QList<Row> products;
    for (const Row& r : session.db()->select(s("SELECT * FROM products ORDER BY random() LIMIT 500")))
        products << r;
    std::unique_ptr<SlowEvents> slow;
    if (qEnvironmentVariableIsSet("BENCH_SLOW")) {
        slow = std::make_unique<SlowEvents>(qEnvironmentVariable("BENCH_SLOW").toDouble());
        g_slow = slow.get();
    }
    bench::StallMeter meter;
    if (slow)
        meter.onGap = [&slow](double ms) { slow->turn(ms); };
    QList<double> stalls, scanStalls, checkoutStalls, syncStalls;
    auto* rng = QRandomGenerator::global();
    const bool burst = qEnvironmentVariableIntValue("BENCH_BURST") == 1;
    for (int k = 0; k < sales; ++k) {
        // The bill is scanned first: each line is on screen (laid out and painted) before the
        // next, as at a real till, and the longest stall of a scan counts for the sale too.
        // BENCH_BURST=1 runs the harsher day measured before: the lines and "Pay" in one
        // burst, the dialog completed on its first turn, before it was painted.
        meter.reset();
        for (int n = 1 + int(rng->bounded(4)); n > 0; --n) {
            ctx.cart().add(products[int(rng->bounded(products.size()))]);
            if (!burst)
                settle(2);
        }
        const double inScans = burst ? 0.0 : meter.longest();
        // The cashier presses Pay; once the dialog is on screen it takes the exact amount and
        // completes.
        QTimer::singleShot(0, [burst] {
            if (auto* d = qobject_cast<PaymentDialog*>(QApplication::activeModalWidget())) {
                if (auto* print = d->findChild<QCheckBox*>(s("printBox")))
                    print->setChecked(false);
                if (burst)
                    d->complete();
                else
                    QTimer::singleShot(4, d, &PaymentDialog::complete);
            }
        });
        meter.reset();
        if (!runCheckout(ctx, pos->cartPanel())) {
            std::fprintf(stderr, "sale %d was not stored\n", k);
            return 1;
        }
        const double inCheckout = meter.longest();
        meter.reset();
        // Its sync pass runs while the next customer steps up.
        QElapsedTimer t;
        t.start();
        settle(5);
        while (sync.busy() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        scanStalls << inScans;
        checkoutStalls << inCheckout;
        syncStalls << meter.longest();
        stalls << std::max({inScans, inCheckout, meter.longest()});
        if (sync.lastError()) {
            std::fprintf(stderr, "sync failed: %s\n", qPrintable(*sync.lastError()));
            return 1;
        }
    }
    auto p95 = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.value(std::min<int>(v.size() - 1, int(0.95 * v.size())));
    };
    std::printf("p95 of the longest stall: while the bill is scanned %.2f ms, during the checkout %.2f ms, during its "
                "sync pass %.2f ms\n",
                p95(scanStalls), p95(checkoutStalls), p95(syncStalls));
    std::sort(stalls.begin(), stalls.end());
    const auto at = [&](double q) { return stalls.value(std::min<int>(stalls.size() - 1, int(q * stalls.size()))); };
    const qint64 rows = session.db()->scalar(s("SELECT COUNT(*) FROM sales")).toLongLong();
    std::printf("%d sales on a shop of %lld sales: longest event-loop stall per sale  median %6.2f ms   p95 %6.2f ms"
                "   max %6.2f ms   (goal p95 < 16 ms)   pending after %d\n",
                sales, rows, at(0.5), at(0.95), stalls.last(), sync.pending());
    g_slow = nullptr;
    if (slow)
        slow->print();
    root.close();
    AppPaths::setSupportDirForTesting({});
    return 0;
}
