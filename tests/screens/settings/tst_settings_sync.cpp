// A change made on one till's settings screen reaches the shop's other till through the real
// account service: the shared shop settings do, this device's own settings do not.
#include "core/session/app_paths.h"
#include "core/sync/sync_service.h"
#include "screens/settings_screen/choice_strip.h"
#include "screens/settings_screen/settings_dialogs.h"
#include "server/service_harness.h"
#include "settings_fixture.h"

#include <QLineEdit>
#include <QtTest>

using namespace tovik;

// Runs one service process and signs two tills in to the same account, each with its own device
// token. Till B is a bare session with its own SyncService, while till A is a full settings screen
// driven through its rows. Edits on A are sent by A's sync, and only then does B sync and get
// compared. The checks cover both sides: shared values must arrive on B, and device values must
// differ between the two.
class TestSettingsSync : public QObject {
    Q_OBJECT

private slots:
    void sharedSettingsReachTheOtherTill()
    {
        test::ServiceProcess service;
        QVERIFY(service.start());
        QString base = service.base();
        // Drops the last character, since setBaseUrl() is given an address with no slash at its
        // end.
        base.chop(1);
        const QString phone = QStringLiteral("0300-4441234");
        const QString tokenA = service.tokenFor(phone, QStringLiteral("till-a"));
        test::Reply signInB = service.login(phone, QStringLiteral("secret1"), QStringLiteral("till-b"));
        // The login may answer with a request for a code instead of a token. The last code sent
        // then completes it, and the verify reply replaces the first one, so the token below is
        // read the same way in both cases.
        if (signInB.json.value(QStringLiteral("otp_required")).toBool())
            signInB = service.post(QStringLiteral("auth/login/verify"),
                                   {{QStringLiteral("request_id"), signInB.json.value(QStringLiteral("request_id"))},
                                    {QStringLiteral("code"), service.lastCode()}});
        const QString tokenB = signInB.json.value(QStringLiteral("token")).toString();
        QVERIFY(!tokenA.isEmpty() && !tokenB.isEmpty());

        // Till B: its own folder, store and preferences.
        QTemporaryDir dirB;
        // These paths are static, not held by a session, so they must point at B's folder before
        // its session is made, and B is made before till A.
        AppPaths::setSupportDirForTesting(dirB.path());
        QDir().mkpath(AppPaths::databasesDir());
        AppDb::setDatabaseFolder(AppPaths::databasesDir());
        auto b = test::signedInSession(test::sampleUser(8), {}, tokenB);
        b->setBaseUrl(base);
        SyncService syncB(*b);

        // Till A, with the settings screen on show.
        test::SettingsTill a;
        a.session->storeToken(tokenA);
        a.session->setBaseUrl(base);
        // Registers the handler first, then opens the dialog by activating the row. setText()
        // replaces the old value, Return submits it, and the wait makes sure one dialog is gone
        // before the next edit starts.
        const auto edit = [&a](const char* row, const QString& typed) {
            test::onDialog<EditTextDialog>([typed](EditTextDialog* d) {
                d->field()->setText(typed);
                QTest::keyClick(d->field(), Qt::Key_Return);
            });
            emit a.row(QLatin1String(row))->activated();
            QTRY_VERIFY(!QApplication::activeModalWidget());
        };
        edit("taxRateRow", QStringLiteral("16"));
        edit("taxNameRow", QStringLiteral("VAT"));
        edit("shopNameRow", QStringLiteral("Asad Traders"));
        emit a.row(QStringLiteral("taxInclusiveRow"))->activated();
        // Moves A's paper from 80 to 58, and the next line turns auto print on; B must still show
        // 80 and off at the end.
        emit a.row(QStringLiteral("paperWidthRow"))->activated();
        emit a.row(QStringLiteral("autoPrintRow"))->activated();
        a.screen()->themeStrip()->button(2)->click();
        a.settle();

        SyncService& syncA = a.ctx->sync();
        syncA.syncNow();
        // A has to finish sending before B asks, or B could sync against a service that lacks the
        // edits.
        QTRY_VERIFY_WITH_TIMEOUT(!syncA.busy(), 30000);
        QVERIFY2(!syncA.lastError(), qPrintable(syncA.lastError().value_or(QString())));
        syncB.syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!syncB.busy(), 30000);
        QVERIFY2(!syncB.lastError(), qPrintable(syncB.lastError().value_or(QString())));

        QCOMPARE(b->taxRate(), 16.0);
        // The typed "16" is stored as the text "16.0", while taxRate() gives it as a number.
        QCOMPARE(b->prefs().getString(QStringLiteral("tax_rate")), std::optional<QString>(QStringLiteral("16.0")));
        QCOMPARE(b->taxName(), QStringLiteral("VAT"));
        QCOMPARE(b->shopName(), QStringLiteral("Asad Traders"));
        QVERIFY(b->taxInclusive());
        // This device's own choices stay on till A.
        QCOMPARE(b->themeChoice(), QStringLiteral("system"));
        QCOMPARE(b->paperMm(), 80);
        QVERIFY(!b->autoPrint());
        QCOMPARE(a.session->paperMm(), 58);
        QVERIFY(a.session->autoPrint());
        b.reset();
    }
};

QTEST_MAIN(TestSettingsSync)
#include "tst_settings_sync.moc"
