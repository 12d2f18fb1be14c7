// The first start on an older shop file: the window and its first screen come at once, a strip
// says the reports are being prepared and how far, the till sells meanwhile, and the strip goes
// by itself when the build is done. Pictures go to $TOVIK_SCREENSHOT_DIR when it is set.
#include "core/cart/cart_line.h"
#include "core/db/derived_builder.h"
#include "core/i18n/translate.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/build_banner.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/home_screen/home_screen.h"
#include "screens/shots.h"
#include "screens/splash_screen/brand_splash.h"
#include "screens/ui/text.h"
#include "support/app_fonts_for_tests.h"
#include "support/test_env.h"

#include <QApplication>
#include <QJsonDocument>
#include <QtTest>

#include <condition_variable>
#include <mutex>

using namespace tovik;

namespace {

// Holds the builder's thread before its steps; `allow` lets that many more through.
class Gate {
public:
    Gate()
    {
        DerivedBuilder::setStepGate([this](const std::function<bool()>& stopping) {
            std::unique_lock lock(m_mutex);
            // A store closed meanwhile lets its builder go.
            while (!m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_open || m_allowed > 0; }))
                if (stopping())
                    return;
            if (m_allowed > 0)
                --m_allowed;
        });
    }
    ~Gate()
    {
        open();
        DerivedBuilder::setStepGate(nullptr);
    }
    void allow(int steps)
    {
        std::lock_guard lock(m_mutex);
        m_allowed += steps;
        m_wake.notify_all();
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_allowed = 0;
    bool m_open = false;
};

CartLine lineOf(const Row& product, double qty)
{
    CartLine l = CartLine::fromProduct(product);
    l.qty = qty;
    return l;
}

// A signed-in till whose store file was written by a build without the derived totals.
struct OlderTill {
    test::TempSupportDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<KelvoraApp> root;
    Row tea;
    int sales = 0;

    explicit OlderTill(QJsonObject prefs)
    {
        prefs.insert(QStringLiteral("user"),
                     QString::fromUtf8(QJsonDocument(test::sampleUser(8)).toJson(QJsonDocument::Compact)));
        {
            auto db = AppDb::open(8, QStringLiteral("till"));
            db->setNowFunction([] { return QDateTime::currentMSecsSinceEpoch() - 40LL * 24 * 3600 * 1000; });
            for (int i = 0; i < 30; ++i) {
                const Row p{{QStringLiteral("id"), newId()},
                            {QStringLiteral("name"), QStringLiteral("Tapal Danedar %1").arg(i)},
                            {QStringLiteral("sale_price"), 480 + i}};
                db->saveProduct(p, true, 50);
                tea = *db->selectOne(QStringLiteral("SELECT * FROM products WHERE id = ?"),
                                     {p.value(QStringLiteral("id"))});
                for (int k = 0; k < 5; ++k, ++sales)
                    db->completeSale({}, {}, {lineOf(tea, 1 + k)}, QStringLiteral("cash"), false, 0, 1e6, 0);
            }
            QStringList drops;
            for (const Row& r : db->select(QStringLiteral(
                     "SELECT type, name FROM sqlite_master WHERE (type = 'table' AND (name LIKE 'totals_%' OR name = "
                     "'derived_marks')) OR type = 'trigger' OR name IN ('ix_items_time', 'ix_sales_invoice')")))
                drops << QStringLiteral("DROP %1 %2")
                             .arg(r.value(QStringLiteral("type")).toString().toUpper(),
                                  r.value(QStringLiteral("name")).toString());
            for (const QString& d : drops)
                db->exec(d);
        }
        test::writePrefsFile(AppPaths::prefsFile(), prefs);
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), QStringLiteral("tok"));
        session = test::loadedSession(std::move(secrets));
        session->setBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        ctx = std::make_unique<AppContext>(*session);
    }

    ~OlderTill() { close(); }

    void close()
    {
        root.reset();
        ctx.reset();
        session.reset();
    }

    void show(int w, int h)
    {
        root = std::make_unique<KelvoraApp>(*ctx);
        root->resize(w, h);
        root->show();
        if (auto* splash = root->findChild<BrandSplash*>())
            splash->finish();
        QApplication::setActiveWindow(root.get());
        QTRY_VERIFY(QApplication::activeWindow() == root.get());
        QTest::qWait(200);
    }

    BuildBanner* banner() const { return root->findChild<BuildBanner*>(); }
    QString bannerTitle() const { return root->findChild<Text*>(QStringLiteral("BuildBannerTitle"))->text(); }
};

} // namespace

class TestFirstOpen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        captureSystemPalette();
        test::useAppFonts();
    }

    void theWindowComesBeforeTheBuildEnds_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                QTest::addRow("%s-%s", theme, lang) << QString::fromLatin1(theme) << QString::fromLatin1(lang);
    }

    void theWindowComesBeforeTheBuildEnds()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        Gate gate;
        OlderTill till({{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        AppDb& db = *till.session->db();
        QVERIFY(db.buildsPending());
        till.show(1280, 720);
        // The first screen is up while the build waits at its first step.
        auto* home = qobject_cast<HomeScreen*>(till.root->navigator()->firstPage());
        QVERIFY(home && home->isVisible());
        QVERIFY(till.banner()->isVisible());
        QVERIFY(!db.derivedReady("report"));
        const QString tag = theme + u'-' + lang;
        QCOMPARE(till.bannerTitle(), tovik::tr(QStringLiteral("Preparing reports… ") + isolate(QStringLiteral("0%"))));
        if (lang == QLatin1String("ur"))
            QVERIFY(till.bannerTitle().startsWith(QStringLiteral("رپورٹیں")));
        test::saveShot(till.root.get(), QStringLiteral("first-open-%1-wide").arg(tag));

        // A sale while it builds is counted once: by the build or by the triggers, not both.
        const qint64 dayStart = QDate::currentDate().startOfDay().toMSecsSinceEpoch();
        db.completeSale({}, {}, {lineOf(till.tea, 2)}, QStringLiteral("cash"), false, 0, 1e6, 0);
        gate.allow(1);
        QTRY_VERIFY(db.buildPercent() > 0);
        QVERIFY(till.banner()->isVisible());
        till.root->resize(600, 900);
        QTest::qWait(200);
        test::saveShot(till.root.get(), QStringLiteral("first-open-%1-narrow").arg(tag));

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!till.banner()->isVisible(), 30000);
        QVERIFY(db.derivedReady("report"));
        QCOMPARE(db.report(0, std::numeric_limits<qint64>::max()).value(QStringLiteral("count")).toInt(),
                 till.sales + 1);
        QCOMPARE(db.report(dayStart, dayStart + 24LL * 3600 * 1000 - 1).value(QStringLiteral("count")).toInt(), 1);
        applyTheme(false);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // A till closed while it builds: nothing hangs, and the next start goes on from there.
    void closingHalfWayResumesAtTheNextStart()
    {
        Gate gate;
        OlderTill till{QJsonObject{}};
        till.show(1280, 720);
        // Two indexes and the sales' totals; the lines, stock and cash book are left.
        gate.allow(3);
        QTRY_VERIFY(till.session->db()->buildPercent() > 0);
        const QString path = till.session->db()->filePath();
        till.close(); // the step under way finishes; what is left waits in the file
        auto db = AppDb::openFile(path, QStringLiteral("till"));
        QVERIFY(db->buildsPending());
        db->finishBuilds();
        QVERIFY(db->derivedReady("report"));
        QCOMPARE(db->report(0, std::numeric_limits<qint64>::max()).value(QStringLiteral("count")).toInt(), 150);
    }
};

QTEST_MAIN(TestFirstOpen)
#include "tst_first_open.moc"
