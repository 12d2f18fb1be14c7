// The products screen on a 20,000-product shop: time from a typed search letter to the
// refreshed, painted grid, and per step of scrolling through the list. Goal: one frame.

#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "screens/home_screen/home_screen.h"
#include "screens/products_screen/product_rows_model.h"
#include "screens/products_screen/products_screen.h"
#include "screens/ui/db_view.h"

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
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tovik;

namespace {

constexpr int kProducts = 20000;
// Caps both loops in main: the letters typed per view and the scroll steps per view.
constexpr int kRounds = 200;

// fillShop indexes this table with a hard-coded modulus of 20, so removing a word without changing
// that would read past the end. The first seven words double as the categories.
const char* kWords[] = {"Atta",  "Basmati", "Chai",  "Daal",    "Elaichi", "Falooda", "Ghee",
                        "Haldi", "Imli",    "Jam",   "Ketchup", "Lassi",   "Masoor",  "Namak",
                        "Oats",  "Paneer",  "Qorma", "Rooh",    "Sooji",   "Tang"};

// Must run before session.load(). The id 77 matches the one fillShop opens the database under,
// which ties the signed-in user to the filled shop.
void writePrefs(const QString& path)
{
    const QJsonObject user{{QStringLiteral("id"), 77.0},
                           {QStringLiteral("name"), QStringLiteral("Bench")},
                           {QStringLiteral("shop_name"), QStringLiteral("Bench Mart")}};
    QJsonObject out;
    // The user goes in as compact JSON text inside a string value, not as a nested object.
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
        // For i = 45 the words are kWords[5] and kWords[2] and the weight is 50 + 45, giving
        // "Falooda Chai 95g". Word pairs repeat after 400 products and weights after 950, so whole
        // names repeat after 7,600; the barcodes, built from i itself, stay unique.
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

// Takes the list by value because it sorts it. A quantile is the element at int(q * size), capped
// at the last: with 200 runs the median is index 100 and p95 index 190. An empty list gives index
// -1, for which value() returns 0.
void print(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms.value(std::min<int>(ms.size() - 1, int(q * ms.size()))); };
    std::printf("%-34s median %6.2f ms   p95 %6.2f ms   max %6.2f ms   (%lld runs, goal 16 ms)\n", what, at(0.5),
                at(0.95), ms.isEmpty() ? 0.0 : ms.last(), static_cast<long long>(ms.size()));
}

// sendEvent delivers straight to the widget and returns once it is handled, so neither keyboard
// focus nor the window system plays a part in the timing.
void key(QWidget* w, int k, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// Handling one event can post others, hence several passes. It does not wait for work still
// running elsewhere, so the typing loop checks isLoading() first.
void drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when the platform plugin is
    // chosen. A value given from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setSupportDirForTesting(dir.path() + QStringLiteral("/support"));
    QDir().mkpath(AppPaths::databasesDir());
    AppDb::setDatabaseFolder(AppPaths::databasesDir());
    writePrefs(AppPaths::prefsFile());
    fillShop();

    auto secrets = std::make_unique<MemorySecretStore>();
    secrets->write(QStringLiteral("token"), QStringLiteral("bench"));
    // Locals are destroyed in reverse order: the window goes before the context, the context
    // before the session, and the temporary folder after them all.
    Session session(std::move(secrets));
    session.load();
    session.setBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
    AppContext ctx(session);
    KelvoraApp root(ctx);
    root.resize(1366, 768);
    root.show();
    drain();
    auto* home = qobject_cast<HomeScreen*>(root.navigator()->firstPage());
    // select() takes a position in this list, so the screen is found by name rather than by a
    // fixed number.
    const auto visible = home->visible();
    for (int i = 0; i < visible.size(); ++i)
        if (visible[i].screen == QLatin1String("ProductsScreen"))
            home->select(i);
    drain();
    auto* screen = qobject_cast<ProductsScreen*>(home->currentContent());
    if (!screen) {
        std::fprintf(stderr, "no products screen\n");
        return 1;
    }
    QLineEdit* search = screen->searchField();
    auto* rng = QRandomGenerator::global();
    int resets = 0;
    // The list is read beside the screen: an answer is in when the view has it (an answer
    // equal to the last one changes no row and resets nothing).
    QObject::connect(screen->productQuery(), &DbView::updated, [&] { ++resets; });
    const QString letters = QStringLiteral("abcdeghiklmnoprstu");
    for (bool grid : {true, false}) {
        screen->_setGrid(grid);
        drain();
        QList<double> typed, floor;
        for (int r = 0; r < kRounds; ++r) {
            // The emptied field's own answer must be in before the clock starts, or it would raise
            // the counter and pass for the answer to the next letter.
            search->clear();
            while (screen->productQuery()->isLoading())
                QCoreApplication::processEvents();
            drain();
            const QChar c = letters[rng->bounded(int(letters.size()))];
            // Read before the key is sent, so an answer that arrives while the key is being
            // handled still counts.
            const int seen = resets;
            QElapsedTimer t;
            t.start();
            // Relies on the letters being lowercase a to z: 'c' is 2 past 'a' and gives Qt::Key_C.
            key(search, Qt::Key_A + (c.unicode() - 'a'), QString(c));
            // After two seconds the wait gives up and the run is still recorded, so a missing
            // answer shows as a sample of about 2000 ms instead of a hang.
            while (resets == seen && t.elapsed() < 2000)
                QCoreApplication::processEvents();
            QCoreApplication::processEvents(); // paint the new list
            typed << t.nsecsElapsed() / 1e6;
            // The same letter and row limit, read directly on this thread. The gap between this
            // and the typed time is what the screen adds.
            t.restart();
            session.db()->products(ProductQuery(QString(c), QString(), false, ProductsScreen::kLimit));
            floor << t.nsecsElapsed() / 1e6;
        }
        print(grid ? "type a letter, grid" : "type a letter, list", typed);
        print("  floor: the store query alone", floor);
        search->clear();
        drain();
        QScrollBar* bar = screen->productView()->verticalScrollBar();
        QList<double> scroll;
        // Moves 120 scroll bar units at a time and stops at the end of the list or after 200
        // steps, whichever comes first. The maximum is read again at each step, so a range that
        // changes meanwhile is respected.
        for (int v = bar->minimum(); v <= bar->maximum() && scroll.size() < kRounds; v += 120) {
            QElapsedTimer t;
            t.start();
            bar->setValue(v);
            QCoreApplication::processEvents();
            scroll << t.nsecsElapsed() / 1e6;
        }
        print(grid ? "scroll a step, grid" : "scroll a step, list", scroll);
    }
    return 0;
}
