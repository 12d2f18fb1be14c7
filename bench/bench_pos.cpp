// The till on a 20,000-product shop: time from a scanned code's Enter to the cart line painted,
// and from a typed search letter to the refreshed product grid painted. Goal: one frame.
//
//   bench_pos [SHOP_FOLDER]   with bench_store's folder, on that shop and its three years of
//                             history (a copy); without, on a catalogue of its own.

#include "core/cart/cart_state.h"
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "screens/home_screen/home_screen.h"
#include "screens/pos_screen/cart_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_list_model.h"
#include "screens/splash_screen/brand_splash.h"
#include "screens/ui/db_view.h"
#include "stall_meter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tovik;

namespace {

constexpr int kProducts = 20000;
constexpr int kRounds = 300;

const char* kWords[] = {"Atta",  "Basmati", "Chai",  "Daal",    "Elaichi", "Falooda", "Ghee",
                        "Haldi", "Imli",    "Jam",   "Ketchup", "Lassi",   "Masoor",  "Namak",
                        "Oats",  "Paneer",  "Qorma", "Rooh",    "Sooji",   "Tang"};

void writePrefs(const QString& path)
{
    const QJsonObject user{{QStringLiteral("id"), 77.0},
                           {QStringLiteral("name"), QStringLiteral("Bench")},
                           {QStringLiteral("shop_name"), QStringLiteral("Bench Mart")}};
    QJsonObject out;
    out.insert(PrefStore::storedKey(QStringLiteral("user")),
               QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QJsonDocument(out).toJson());
}

void fillShop()
{
    auto db = AppDb::open(77, QStringLiteral("bench"));
    // Set-up only: the per-commit flush of the real store would make this take minutes.
    db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
    for (int i = 0; i < kProducts; ++i) {
        const QString name = QStringLiteral("%1 %2 %3g")
                                 .arg(QString::fromLatin1(kWords[i % 20]), QString::fromLatin1(kWords[(i / 20) % 20]))
                                 .arg(50 + i % 950);
        db->saveProduct({{QStringLiteral("name"), name},
                         {QStringLiteral("barcode"), QStringLiteral("00%1").arg(890000000 + i)},
                         {QStringLiteral("category"), QString::fromLatin1(kWords[i % 7])},
                         {QStringLiteral("sale_price"), 10.0 + i % 500}},
                        true, i % 3 == 0 ? 0 : 12);
    }
}

struct Figures {
    QList<double> ms;
    void print(const char* what) const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        const auto at = [&](double q) { return s.value(std::min<int>(s.size() - 1, int(q * s.size()))); };
        std::printf("%-40s median %6.2f ms   p95 %6.2f ms   max %6.2f ms   (%lld runs, goal 16 ms)\n", what, at(0.5),
                    at(0.95), s.isEmpty() ? 0.0 : s.last(), static_cast<long long>(s.size()));
    }
};

void key(QWidget* w, int k, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// Notes when the first paint inside a watched widget happens.
class PaintWatch : public QObject {
public:
    QWidget* root = nullptr;
    QElapsedTimer* clock = nullptr;
    double firstMs = -1;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (firstMs < 0 && clock && e->type() == QEvent::Paint) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && (w == root || root->isAncestorOf(w)))
                firstMs = clock->nsecsElapsed() / 1e6;
        }
        return false;
    }
};

void drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // As the application's event loop would: what asked to be deleted is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirForTesting(dir.path() + QStringLiteral("/support"));
    QDir().mkpath(AppPaths::databasesDir());
    AppDb::setDatabaseFolder(AppPaths::databasesDir());
    writePrefs(AppPaths::prefsFile());

    QElapsedTimer setup;
    setup.start();
    const QString history =
        argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("pos_1.db")) : QString();
    if (!history.isEmpty()) {
        if (!QFile::copy(history, QDir(AppPaths::databasesDir()).filePath(AppDb::fileNameFor(77)))) {
            std::fprintf(stderr, "no shop at %s: run bench_store on that folder first\n", qPrintable(history));
            return 2;
        }
        std::printf("shop with its history copied in %.1f s\n", setup.elapsed() / 1000.0);
    } else {
        fillShop();
        std::printf("shop of %d products written in %.1f s\n", kProducts, setup.elapsed() / 1000.0);
    }

    auto secrets = std::make_unique<MemorySecretStore>();
    secrets->write(QStringLiteral("token"), QStringLiteral("bench"));
    Session session(std::move(secrets));
    session.load();
    session.setBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
    AppContext ctx(session);
    KelvoraApp root(ctx);
    root.resize(1366, 768);
    root.show();
    drain();
    // The brand splash over the first seconds is not the till at work.
    if (auto* splash = root.findChild<BrandSplash*>()) {
        while (splash->overlay())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    auto* home = qobject_cast<HomeScreen*>(root.navigator()->firstPage());
    home->select(1); // "Sell"
    drain();
    auto* pos = qobject_cast<PosScreen*>(home->currentContent());
    if (!pos) {
        std::fprintf(stderr, "no sell screen\n");
        return 1;
    }
    QLineEdit* search = pos->searchField();
    auto* rng = QRandomGenerator::global();
    QStringList codes;
    for (const Row& r : session.db()->select(
             QStringLiteral("SELECT barcode FROM products WHERE barcode != '' ORDER BY random() LIMIT 1000")))
        codes << r.value(QStringLiteral("barcode")).toString();
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        QElapsedTimer q;
        ProductQuery pq;
        const Rows rows = session.db()->products(pq);
        q.start();
        for (int i = 0; i < 20; ++i) {
            pos->productModel()->setRows(rows);
            QCoreApplication::processEvents();
        }
        std::printf("model reset + layout + paint %.2f ms\n", q.nsecsElapsed() / 1e6 / 20);
        q.restart();
        const int n = qEnvironmentVariableIntValue("BENCH_PARTS");
        for (int i = 0; i < n; ++i)
            pos->productView()->viewport()->repaint();
        std::printf("grid repaint %.2f ms\n", q.nsecsElapsed() / 1e6 / n);
        if (n > 100)
            return 0;
        q.restart();
        for (int i = 0; i < 20; ++i)
            session.db()->products(pq);
        std::printf("empty query %.2f ms\n", q.nsecsElapsed() / 1e6 / 20);
    }

    // Scan: the code is in the field (as the scanner typed it), then Enter.
    bench::StallMeter meter;
    Figures scan;
    Figures settled;
    Figures scanStall;
    PaintWatch watch;
    watch.root = pos->cartPanel();
    app.installEventFilter(&watch);
    for (int r = 0; r < kRounds; ++r) {
        if (r % 25 == 0)
            ctx.cart().clear(); // bills of up to 25 lines
        search->setText(codes[int(rng->bounded(codes.size()))]);
        drain();
        const int before = int(ctx.cart().lines().size());
        const double qtyBefore = ctx.cart().itemCount();
        QElapsedTimer t;
        watch.firstMs = -1;
        watch.clock = &t;
        t.start();
        meter.reset();
        key(search, Qt::Key_Return, QStringLiteral("\r"));
        // The line is painted first; the grid's rerun for the emptied field follows.
        while (watch.firstMs < 0 && t.elapsed() < 2000)
            QCoreApplication::processEvents();
        const double ms = watch.firstMs;
        // Until the grid's answer for the emptied field is in and painted.
        while (pos->productQuery()->isLoading() && t.elapsed() < 2000)
            QCoreApplication::processEvents();
        drain();
        settled.ms << t.nsecsElapsed() / 1e6;
        scanStall.ms << meter.longest();
        watch.clock = nullptr;
        if (ctx.cart().itemCount() <= qtyBefore || ctx.cart().lines().size() < before) {
            std::fprintf(stderr, "scan %d added nothing\n", r);
            return 1;
        }
        scan.ms << ms;
    }

    // Search: each typed letter to the grid refreshed with the new result and painted.
    int resets = 0;
    PaintWatch grid;
    // The first paint in the sell screen after the new result is in: the grid, or the
    // "nothing found" page.
    grid.root = pos;
    QElapsedTimer* typing = nullptr;
    QObject::connect(pos->productQuery(), &DbView::updated, [&] {
        ++resets;
        if (typing) {
            grid.firstMs = -1;
            grid.clock = typing;
        }
    });
    app.installEventFilter(&grid);
    auto typeWord = [&](const QString& word, Figures& into, Figures& stallsInto) {
        search->clear();
        while (pos->productQuery()->isLoading())
            QCoreApplication::processEvents();
        drain();
        for (const QChar c : word) {
            const int seen = resets;
            QElapsedTimer t;
            grid.firstMs = -1;
            grid.clock = nullptr;
            typing = &t;
            t.start();
            meter.reset();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(search, &press);
            while (resets == seen && t.elapsed() < 2000)
                QCoreApplication::processEvents();
            const double answered = t.nsecsElapsed() / 1e6;
            // The repaint the answer asked for, if it changed anything on screen (an answer
            // equal to the last one leaves the grid as it is: nothing to paint).
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            into.ms << (grid.firstMs < 0 ? answered : grid.firstMs);
            stallsInto.ms << meter.longest();
            grid.clock = nullptr;
            typing = nullptr;
        }
    };
    Figures type, words, none, typeStall, wordsStall, noneStall;
    const QString letters = QStringLiteral("abcdeghiklmnoprstu");
    for (int r = 0; r < kRounds; ++r)
        typeWord(QString(letters[rng->bounded(int(letters.size()))]), type, typeStall);
    const QStringList many{QStringLiteral("rice"), QStringLiteral("tea"), QStringLiteral("tapal"),
                           QStringLiteral("oil 1"), QStringLiteral("masala")};
    for (int r = 0; r < kRounds / 10; ++r)
        typeWord(many[r % many.size()], words, wordsStall);
    for (int r = 0; r < kRounds / 10; ++r)
        typeWord(QStringLiteral("zqxw"), none, noneStall);

    // Enter on a code no product has, and on a name that leaves one product: both are read
    // at once on the screen's thread (the field must be settled before the next scan lands).
    Figures unknown, named;
    auto enterText = [&](const QString& text, Figures& into) {
        search->setText(text);
        while (pos->productQuery()->isLoading())
            QCoreApplication::processEvents();
        drain();
        meter.reset();
        key(search, Qt::Key_Return, QStringLiteral("\r"));
        drain();
        into.ms << meter.longest();
    };
    for (int r = 0; r < kRounds / 10; ++r)
        enterText(QStringLiteral("99%1").arg(r + 7000000), unknown);
    QStringList names;
    for (const Row& row : session.db()->select(
             QStringLiteral("SELECT name FROM products WHERE deleted = 0 ORDER BY random() LIMIT 300"))) {
        ProductQuery q(row.value(QStringLiteral("name")).toString());
        q.limit = 2;
        if (names.size() < 30 && session.db()->products(q).size() == 1)
            names << q.search;
    }
    for (const QString& n : std::as_const(names))
        enterText(n, named);

    scan.print("scan Enter -> cart line painted");
    settled.print("scan Enter -> grid rerun done too");
    type.print("search letter -> grid painted");
    words.print("each letter of a word -> grid painted");
    none.print("each letter of a no-match -> painted");
    std::printf("(%lld names of one product)\n", static_cast<long long>(names.size()));
    std::printf("longest event-loop stall (the screen frozen), from the key to the grid painted:\n");
    scanStall.print("  scan Enter");
    typeStall.print("  search letter");
    wordsStall.print("  each letter of a word");
    noneStall.print("  each letter of a no-match");
    unknown.print("  Enter on an unknown code");
    named.print("  Enter on a name of one product");
    AppPaths::setSupportDirForTesting({});
    return 0;
}
