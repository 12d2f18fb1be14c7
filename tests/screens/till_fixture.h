#pragma once

// A signed-in till over a real store file in a temporary support folder, with the real
// root window. Shared by the home and sell screen tests.

#include "core/db/app_db.h"
#include "core/fullscreen/sell_fullscreen.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "screens/home_screen/home_screen.h"
#include "screens/splash_screen/brand_splash.h"
#include "support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace tovik::test {

struct Till {
    TempSupportDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<KelvoraApp> root;
    QStringList staffIds;

    // One staff member per entry of `staffPerms` (comma-separated permissions).
    explicit Till(const QStringList& staffPerms = {}, QJsonObject prefs = {})
    {
        prefs.insert(QStringLiteral("user"),
                     QString::fromUtf8(QJsonDocument(sampleUser(8)).toJson(QJsonDocument::Compact)));
        {
            auto db = AppDb::open(8, QStringLiteral("till"));
            for (const QString& perms : staffPerms) {
                const QString id = newId();
                db->exec(
                    QStringLiteral("INSERT INTO staff (id, name, perms, active, updated_at) VALUES (?, ?, ?, 1, 1)"),
                    {id, QStringLiteral("Staff %1").arg(staffIds.size() + 1), perms});
                staffIds << id;
            }
        }
        writePrefsFile(AppPaths::prefsFile(), prefs);
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), QStringLiteral("tok"));
        session = loadedSession(std::move(secrets));
        // Sync passes fail at once instead of reaching out to a real service.
        session->setBaseUrl(QStringLiteral("http://127.0.0.1:9/api"));
        ctx = std::make_unique<AppContext>(*session);
        if (!staffIds.isEmpty())
            session->unlock(staffIds.first());
    }

    ~Till()
    {
        root.reset();
        setSellFullscreen(false);
        ctx->cart().clear();
    }

    KelvoraApp& show(int w, int h)
    {
        root = std::make_unique<KelvoraApp>(*ctx);
        root->resize(w, h);
        root->show();
        // The splash plays once per process; the till under test is wanted at once.
        if (auto* splash = root->findChild<BrandSplash*>())
            splash->finish();
        activate();
        settle();
        return *root;
    }

    // Keys and shortcuts reach only the active window.
    bool activate()
    {
        QElapsedTimer waited;
        waited.start();
        while (QApplication::activeWindow() != root.get() && waited.elapsed() < 3000) {
            QApplication::setActiveWindow(root.get());
            settle(10);
        }
        return QApplication::activeWindow() == root.get();
    }

    HomeScreen* home() const { return qobject_cast<HomeScreen*>(root->navigator()->firstPage()); }
    // Opens the section with this (English) label from the home screen and answers its page.
    template <typename Screen> Screen* openSection(const QString& label)
    {
        const auto visible = home()->visible();
        for (int i = 0; i < visible.size(); ++i)
            if (visible[i].label == label)
                home()->select(i);
        settle();
        return qobject_cast<Screen*>(home()->currentContent());
    }
    AppDb& db() const { return *session->db(); }

    Row addProduct(const QString& name, double price, const QString& barcode = {}, const QString& category = {})
    {
        const QString id = newId();
        Row r{{QStringLiteral("id"), id},
              {QStringLiteral("name"), name},
              {QStringLiteral("sale_price"), price},
              {QStringLiteral("barcode"), barcode},
              {QStringLiteral("category"), category}};
        db().saveProduct(r, true, 10);
        ProductQuery all;
        all.limit = 100000;
        for (const Row& p : db().products(all))
            if (p.value(QStringLiteral("id")).toString() == id)
                return p;
        return {};
    }

    // The worked bill: A 2 x 100 with 10 % off the line, B 1 x 50, tax 10 % on top; with the
    // bill discount of 10 % its total is 227.70.
    void fillWorkedBill(bool billDiscount = false)
    {
        session->setPref(QStringLiteral("tax_rate"), QStringLiteral("10"));
        const Row a = addProduct(QStringLiteral("Atta 5kg"), 100, QStringLiteral("111"));
        const Row b = addProduct(QStringLiteral("Biscuits"), 50, QStringLiteral("222"));
        CartState& cart = ctx->cart();
        cart.add(a);
        cart.add(a);
        cart.add(b);
        cart.setLineDiscount(cart.lines().first(), true, 10);
        if (billDiscount) {
            cart.setDiscountPercent(true);
            cart.setDiscount(10);
        }
    }

    static void settle(int ms = 30)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Runs `fn` on the next modal dialog of type T once it is showing (the test goes on
// inside the dialog's own event loop). Fails when none appears within two seconds.
template <typename T> void onDialog(std::function<void(T*)> fn)
{
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, fn] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            fn(d);
        } else if (waited->elapsed() > 2000) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            QFAIL("no dialog appeared");
        }
    });
    timer->start();
}

} // namespace tovik::test
