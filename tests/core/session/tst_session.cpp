/*
 * Drives a Session over a temporary support folder and checks what it loads, what it writes and
 * when it counts as signed in or locked. Where a test needs a starting state, it puts it into the
 * preference file, the account database or a secret store before the session is loaded. Tests that
 * look at the disk, or load a second session, call waitForSaved first, because a setter may return
 * before its file is written. Each test makes its TempSupportDir before it asks for a path or a
 * session. The display language belongs to the whole process, not to a session, so it is put back
 * after each test.
 */
#include "core/db/app_db.h"
#include "core/i18n/language.h"
#include "core/session/app_paths.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "support/test_env.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace tovik;

namespace {

// The user record is kept in the preference file as JSON text inside a string, not as a nested
// object, so it has to be turned into text first.
QString userJson(const QJsonObject& user)
{
    return QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact));
}

// Fixes the user and the token, so that a test names only the preferences it depends on.
std::unique_ptr<Session> signedInSession(const QJsonObject& extraPrefs = {})
{
    return test::signedInSession(test::sampleUser(), extraPrefs, QStringLiteral("tok-123"));
}

// Puts staff into the account's database with plain SQL, without a session. It has to run before
// the session under test is loaded, and with the id of the user that session signs in as. The int
// in each pair is the active flag, 1 or 0.
void addStaff(qint64 accountId, const QList<QPair<QString, int>>& members)
{
    auto db = AppDb::open(accountId, QStringLiteral("seed"));
    for (const auto& [name, active] : members)
        db->exec(QStringLiteral("INSERT INTO staff (id, name, active, updated_at) VALUES (?, ?, ?, 1)"),
                 {newId(), name, active});
}

// Finds the copies set aside from damaged preferences: the file's own name, a dot and anything
// after it. The live file does not match, since nothing follows its name.
QStringList asideFiles()
{
    return QDir(AppPaths::supportDir())
        .entryList({QString::fromLatin1(PrefStore::kFileName) + QStringLiteral(".*")}, QDir::Files);
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, failed ones too. Without it,
    // Urdu set by one test would still be on when a later one expects English.
    void cleanup() { setCurrentLanguage(QStringLiteral("en")); }

    void freshInstallationDefaults()
    {
        test::TempSupportDir dir;
        auto s = test::loadedSession();
        QVERIFY(!s->signedIn());
        // The lock is separate from the sign-in: with nobody signed in, the till is still not
        // locked.
        QVERIFY(s->unlocked());
        QCOMPARE(s->lang(), QStringLiteral("en"));
        QCOMPARE(currentLanguage(), QStringLiteral("en"));
        QCOMPARE(s->themeChoice(), QStringLiteral("system"));
        QCOMPARE(s->shopName(), QStringLiteral("My Shop"));
        QCOMPARE(s->shopAddress(), QString());
        QCOMPARE(s->shopPhone(), QString());
        QCOMPARE(s->receiptFooter(), QStringLiteral("Thank you for shopping!"));
        QCOMPARE(s->currency(), QStringLiteral("PKR"));
        QCOMPARE(s->taxName(), QStringLiteral("GST"));
        QCOMPARE(s->taxRate(), 0.0);
        QVERIFY(!s->taxInclusive());
        QCOMPARE(s->ownerPinHash(), QString());
        QVERIFY(!s->autoPrint());
        QCOMPARE(s->printerMode(), QStringLiteral("dialog"));
        QCOMPARE(s->paperMm(), 80);
        QCOMPARE(s->labelMode(), QStringLiteral("dialog"));
        QCOMPARE(s->labelLang(), QStringLiteral("tspl"));
        QCOMPARE(s->labelWidthMm(), 50.0);
        QCOMPARE(s->labelHeightMm(), 30.0);
        QVERIFY(s->labelShowName());
        QVERIFY(s->labelShowPrice());
        // A grid that was never chosen is an empty optional, not a default size, so a caller can
        // tell the two apart.
        QVERIFY(!s->sellGrid().has_value());
        QVERIFY(!s->productsGrid().has_value());
        QCOMPARE(s->operatorName(), QStringLiteral("Owner"));
        QCOMPARE(s->smsBalance(), 0);
        // Only the ending is pinned, so the check holds whatever host the session starts with.
        QVERIFY(s->baseUrl().endsWith(QLatin1String("/api")));
    }

    void deviceUidIsMadeOnceAndKept()
    {
        test::TempSupportDir dir;
        QString first;
        {
            auto s = test::loadedSession();
            first = s->deviceUid();
            QCOMPARE(first.size(), 36);
            QCOMPARE(s->deviceUid(), first);
            // The uid must be in the file before this session goes, or the next one would find
            // none and make another.
            QVERIFY(s->prefs().waitForSaved());
        }
        auto again = test::loadedSession();
        QCOMPARE(again->deviceUid(), first);
        QVERIFY(again->deviceName().contains(QLatin1String(" - ")));
    }

    // With no shop_name or shop_phone preference, both values come from the signed-in user's
    // record. Once shop_name is set, it wins over the record.
    void shopNameAndPhoneFallBackToTheUserRecord()
    {
        test::TempSupportDir dir;
        auto s = signedInSession();
        QCOMPARE(s->shopName(), QStringLiteral("Asad General Store"));
        QCOMPARE(s->shopPhone(), QStringLiteral("03001234567"));
        s->setPref(QStringLiteral("shop_name"), QStringLiteral("Asad Mart"));
        QCOMPARE(s->shopName(), QStringLiteral("Asad Mart"));
    }

    // The rate is read as a number with a decimal point: "17.5" gives 17.5, while "17,5", blank
    // text and letters give 0 rather than a part of the number. For tax_inclusive, "1" means yes;
    // "0", "yes" and "true" all mean no.
    void taxPreferences_data()
    {
        QTest::addColumn<QJsonValue>("rate");
        QTest::addColumn<QJsonValue>("inclusive");
        QTest::addColumn<double>("wantRate");
        QTest::addColumn<bool>("wantInclusive");
        QTest::newRow("17.5 and 1") << QJsonValue(QStringLiteral("17.5")) << QJsonValue(QStringLiteral("1")) << 17.5
                                    << true;
        QTest::newRow("not a number") << QJsonValue(QStringLiteral("abc")) << QJsonValue(QStringLiteral("0")) << 0.0
                                      << false;
        QTest::newRow("blank and yes") << QJsonValue(QStringLiteral(" ")) << QJsonValue(QStringLiteral("yes")) << 0.0
                                       << false;
        // Undefined marks a key that is to be left out of the file altogether.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined) << 0.0
                                << false;
        QTest::newRow("comma decimal") << QJsonValue(QStringLiteral("17,5")) << QJsonValue(QStringLiteral("true"))
                                       << 0.0 << false;
    }

    void taxPreferences()
    {
        QFETCH(QJsonValue, rate);
        QFETCH(QJsonValue, inclusive);
        QFETCH(double, wantRate);
        QFETCH(bool, wantInclusive);
        test::TempSupportDir dir;
        QJsonObject prefs;
        if (!rate.isUndefined())
            prefs.insert(QStringLiteral("tax_rate"), rate);
        if (!inclusive.isUndefined())
            prefs.insert(QStringLiteral("tax_inclusive"), inclusive);
        // The file has to be there before the session is loaded, since the values are read from it
        // then.
        test::writePrefsFile(AppPaths::prefsFile(), prefs);
        auto s = test::loadedSession();
        QCOMPARE(s->taxRate(), wantRate);
        QCOMPARE(s->taxInclusive(), wantInclusive);
    }

    // Setting one shared value fills the whole settings row, not just its own column. Only
    // tax_rate is set here, yet the row also gets the currency default PKR, the default footer,
    // and the shop name and phone from the user record.
    void sharedSettingWritesTheWholeRow()
    {
        test::TempSupportDir dir;
        auto s = signedInSession();
        QVERIFY(s->signedIn());
        // Both spies start after the sign-in, so signals sent while loading are not counted.
        QSignalSpy changes(s->db(), &AppDb::changed);
        QSignalSpy notified(s.get(), &Session::changed);
        s->setPref(QStringLiteral("tax_rate"), QStringLiteral("17"));
        // However many columns are filled, one setPref makes one database change and one
        // notification.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(notified.count(), 1);
        const Row row = *s->db()->settingsRow();
        QCOMPARE(row.value(QStringLiteral("tax_rate")).toString(), QStringLiteral("17"));
        QCOMPARE(row.value(QStringLiteral("currency")).toString(), QStringLiteral("PKR"));
        QCOMPARE(row.value(QStringLiteral("shop_name")).toString(), QStringLiteral("Asad General Store"));
        QCOMPARE(row.value(QStringLiteral("shop_phone")).toString(), QStringLiteral("03001234567"));
        QCOMPARE(row.value(QStringLiteral("receipt_footer")).toString(), QStringLiteral("Thank you for shopping!"));
        // The tax name is stored as it was set, here empty, although taxName() shows GST for a
        // till that has none. The row carries the setting, not that display default.
        QCOMPARE(row.value(QStringLiteral("tax_name")).toString(), QString());
        // A null value also turns into an empty string, so the line above cannot tell NULL or a
        // missing column from empty text. This check can.
        QVERIFY(!row.value(QStringLiteral("tax_name")).isNull());
        QCOMPARE(row.value(QStringLiteral("owner_pin_hash")).toString(), QString());
        // A change made on the till leaves the row marked as not synced.
        QCOMPARE(row.value(QStringLiteral("synced")).toInt(), 0);
        // These are the values that go into the row together, so a shared setting added or dropped
        // changes this number.
        QCOMPARE(s->_sharedValues().keys().size(), 9);
    }

    // Theme and auto_print belong to this till alone. Each still notifies once, hence two signals,
    // but no settings row is made and the database reports no change.
    void localSettingLeavesTheRowAlone()
    {
        test::TempSupportDir dir;
        auto s = signedInSession();
        QSignalSpy changes(s->db(), &AppDb::changed);
        QSignalSpy notified(s.get(), &Session::changed);
        s->setPref(QStringLiteral("theme"), QStringLiteral("dark"));
        s->setPref(QStringLiteral("auto_print"), true);
        QVERIFY(!s->db()->settingsRow());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(notified.count(), 2);
        QCOMPARE(s->themeChoice(), QStringLiteral("dark"));
        QVERIFY(s->autoPrint());
        QVERIFY(s->prefs().waitForSaved());
        const QJsonObject onDisk = test::readPrefsFile(AppPaths::prefsFile());
        // A bool is stored as a JSON true, not as text, unlike tax_inclusive, which is read from
        // "1".
        QCOMPARE(onDisk.value(QStringLiteral("auto_print")), QJsonValue(true));
        QCOMPARE(onDisk.value(QStringLiteral("theme")), QJsonValue(QStringLiteral("dark")));
    }

    // Takes the settings row over into the preferences. Of the three columns, shop_name is equal
    // already and the empty shop_phone is passed over, so only tax_rate changes, and the whole
    // pass sends one signal.
    void settingsFromTheStore()
    {
        test::TempSupportDir dir;
        auto s = signedInSession({{QStringLiteral("shop_phone"), QStringLiteral("042-111")},
                                  {QStringLiteral("shop_name"), QStringLiteral("Same Name")}});
        s->db()->saveSettings({{QStringLiteral("shop_name"), QStringLiteral("Same Name")},
                               {QStringLiteral("shop_phone"), QString()},
                               {QStringLiteral("tax_rate"), QStringLiteral("5")}});
        // Made after saveSettings, so that only what applySettingsFromDb sends is counted.
        QSignalSpy notified(s.get(), &Session::changed);
        s->applySettingsFromDb();
        QCOMPARE(notified.count(), 1);
        QCOMPARE(s->shopPhone(), QStringLiteral("042-111")); // empty never clears
        QCOMPARE(s->taxRate(), 5.0);

        // Nothing differs now: no write, no notification.
        s->applySettingsFromDb();
        QCOMPARE(notified.count(), 1);
    }

    // Fields left out of the braces stay unset, and an unset field leaves the stored choice alone.
    // Giving only paperMm turns 80 into 58 and keeps the mode "direct" and the name "EPSON".
    void printerChoicesStoreOnlyWhatIsGiven()
    {
        test::TempSupportDir dir;
        test::writePrefsFile(AppPaths::prefsFile(), {{QStringLiteral("printer_mode"), QStringLiteral("direct")},
                                                     {QStringLiteral("printer_name"), QStringLiteral("EPSON")}});
        auto s = test::loadedSession();
        QSignalSpy notified(s.get(), &Session::changed);
        s->setPrinter({.paperMm = 58});
        QCOMPARE(s->paperMm(), 58);
        QCOMPARE(s->printerMode(), QStringLiteral("direct"));
        QCOMPARE(s->printerName(), QStringLiteral("EPSON"));
        // An empty choice changes no setting but still notifies, which makes the count 2.
        s->setPrinter({});
        QCOMPARE(notified.count(), 2);
        // Height and showName are not given, so they keep their defaults of 30 mm and shown.
        s->setLabelPrinter({.lang = QStringLiteral("escpos"), .w = 38.5, .showPrice = false});
        QCOMPARE(s->labelLang(), QStringLiteral("escpos"));
        QCOMPARE(s->labelWidthMm(), 38.5);
        QCOMPARE(s->labelHeightMm(), 30.0);
        QVERIFY(!s->labelShowPrice());
        QVERIFY(s->labelShowName());
    }

    void setLangChangesTheDisplayLanguage()
    {
        test::TempSupportDir dir;
        auto s = test::loadedSession();
        s->setLang(QStringLiteral("ur"));
        QVERIFY(isUrdu());
        QVERIFY(s->prefs().waitForSaved());
        // Without this, the last check would pass on the language setLang left behind and prove
        // nothing about what the second session loaded.
        setCurrentLanguage(QStringLiteral("en"));
        auto again = test::loadedSession();
        QCOMPARE(again->lang(), QStringLiteral("ur"));
        QVERIFY(isUrdu());
    }

    // Only active members count. Flags 1, 1, 0 give a staff of two and a locked till; flags 0, 0
    // give the same result as no staff at all, an unlocked one.
    void staffDecidesTheLock_data()
    {
        QTest::addColumn<QList<int>>("activeFlags");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("staffCount");
        QTest::newRow("no staff") << QList<int>{} << false << 0;
        QTest::newRow("two active, one inactive") << QList<int>{1, 1, 0} << true << 2;
        QTest::newRow("only inactive") << QList<int>{0, 0} << false << 0;
    }

    void staffDecidesTheLock()
    {
        QFETCH(QList<int>, activeFlags);
        QFETCH(bool, locked);
        QFETCH(int, staffCount);
        test::TempSupportDir dir;
        QList<QPair<QString, int>> members;
        for (int i = 0; i < activeFlags.size(); ++i)
            members.append({QStringLiteral("Member %1").arg(i), activeFlags[i]});
        // The id must be that of the sample user, or the session would open another account's
        // database and find no staff in it.
        addStaff(42, members);
        auto s = signedInSession();
        QVERIFY(s->signedIn());
        QCOMPARE(s->hasStaff(), staffCount > 0);
        QCOMPARE(s->staff().size(), staffCount);
        QCOMPARE(s->unlocked(), !locked);
    }

    // A token alone is not enough to sign in: without a user record there is no account id, so no
    // database is opened. The token is left in the store, not deleted.
    void tokenWithoutUserStartsSignedOut()
    {
        test::TempSupportDir dir;
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), QStringLiteral("stale"));
        // The store belongs to the session from here on and the local pointer is empty, so the
        // token is written before this and read back through s->secrets().
        auto s = test::loadedSession(std::move(secrets));
        QVERIFY(!s->signedIn());
        QVERIFY(!s->db());
        QCOMPARE(s->secrets().read(QStringLiteral("token")), std::optional<QString>(QStringLiteral("stale")));
    }

    // A token found in the preference file still signs the till in, but it is moved: it must turn
    // up in the credential store and be gone from the file.
    void tokenInTheFileMovesToTheCredentialStore()
    {
        test::TempSupportDir dir;
        test::writePrefsFile(AppPaths::prefsFile(), {{QStringLiteral("token"), QStringLiteral("old-token")},
                                                     {QStringLiteral("user"), userJson(test::sampleUser())}});
        auto s = test::loadedSession();
        QVERIFY(s->signedIn());
        QCOMPARE(s->token(), std::optional<QString>(QStringLiteral("old-token")));
        QCOMPARE(s->secrets().read(QStringLiteral("token")), std::optional<QString>(QStringLiteral("old-token")));
        QVERIFY(s->prefs().waitForSaved());
        // The raw bytes are searched rather than one key, so a token left anywhere in the file
        // would be found.
        QFile f(AppPaths::prefsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("old-token"));
    }

    // A preference file that is not valid JSON is not picked over for usable parts: "ur" can be
    // read in it, yet the language falls back to English. The till starts signed out with a
    // problem to report, and the file is kept under another name.
    void damagedPreferencesAreKeptAside()
    {
        test::TempSupportDir dir;
        // Opening a file for writing does not make its folder, so the folder has to exist first.
        QDir().mkpath(AppPaths::supportDir());
        {
            QFile f(AppPaths::prefsFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"tovik.lang\": \"ur\", truncated");
        }
        auto s = test::loadedSession();
        QVERIFY(!s->signedIn());
        QCOMPARE(s->lang(), QStringLiteral("en"));
        QVERIFY(!s->loadProblem().isEmpty());
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(AppPaths::supportDir()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, so nothing of the damaged text is lost.
        QCOMPARE(kept.readAll(), QByteArray("{\"tovik.lang\": \"ur\", truncated"));
        // A later write makes a fresh, readable file instead.
        s->setLang(QStringLiteral("ur"));
        QVERIFY(s->prefs().waitForSaved());
        QCOMPARE(test::readPrefsFile(AppPaths::prefsFile()).value(QStringLiteral("lang")).toString(),
                 QStringLiteral("ur"));
    }

    // The id must be a whole JSON number. Digits in quotes are refused, and 4.5 is refused rather
    // than cut to 4.
    void damagedUserRecordSignsOut_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("not JSON") << QStringLiteral("{\"id\": 4");
        QTest::newRow("not an object") << QStringLiteral("[42]");
        QTest::newRow("no id") << QStringLiteral("{\"name\": \"Asad\"}");
        QTest::newRow("text id") << QStringLiteral("{\"id\": \"42\"}");
        QTest::newRow("fractional id") << QStringLiteral("{\"id\": 4.5}");
    }

    // Here the file itself is valid and only the user record inside it is bad. The token is
    // present, so the record alone is what keeps the till signed out.
    void damagedUserRecordSignsOut()
    {
        QFETCH(QString, user);
        test::TempSupportDir dir;
        test::writePrefsFile(AppPaths::prefsFile(), {{QStringLiteral("user"), user},
                                                     {QStringLiteral("printer_name"), QStringLiteral("EPSON")}});
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->write(QStringLiteral("token"), QStringLiteral("tok"));
        auto s = test::loadedSession(std::move(secrets));
        QVERIFY(!s->signedIn());
        QVERIFY(!s->loadProblem().isEmpty());
        QCOMPARE(s->printerName(), QStringLiteral("EPSON")); // the rest of the settings stay
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(AppPaths::supportDir()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Inside the file the record is a JSON string, so its quotes are escaped: {"id": 4 stands
        // there as {\"id\": 4. The same replacement is made here before searching; the [42] row
        // has no quotes and stays as it is.
        QVERIFY(kept.readAll().contains(user.toUtf8().replace("\"", "\\\"")));
    }

    // The plan is kept as JSON text, like the user record. smsBalance() takes its 37 from
    // sms_balance in it, where a till without a plan gives 0.
    void planIsRestored()
    {
        test::TempSupportDir dir;
        auto s =
            signedInSession({{QStringLiteral("plan"), QStringLiteral("{\"sms_balance\": 37, \"name\": \"Basic\"}")}});
        QCOMPARE(s->smsBalance(), 37);
        QCOMPARE(s->accountRecord().value(QStringLiteral("name")).toString(), QStringLiteral("Basic"));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
