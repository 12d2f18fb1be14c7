// Buying SMS credits through the real service: packages from the operator's file, online
// payments confirmed by a fake gateway on loopback, manual transfers with a proof picture and
// the operator's approval, on SQLite and PostgreSQL.
#include "service_cases.h"
#include "support/scripted_http_server.h"

#include <QDir>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QUuid>

using namespace tovik::test;

namespace {

// This pair is written into the service's env file by initTestCase and also used by sign(), so the
// test can play the gateway. Both sides must hold the same values or every signed confirmation
// would be refused.
const QByteArray merchant = "M-100";
const QByteArray secret = "s3cret-key";

// Joins the fields with '|', takes HMAC-SHA256 of the UTF-8 text under the shared secret and gives
// it as 64 lowercase hex digits. Order and spelling count: "750.00" and "750" sign differently. A
// checkout request signs merchant, reference, amount and currency; a confirmation adds status and
// transaction id.
QString sign(const QStringList& fields)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(fields.join(u'|').toUtf8(), secret, QCryptographicHash::Sha256).toHex());
}

// 606 bytes: 4 to open, 600 of filler and 2 to close. There is no real picture inside, yet the
// service is expected to accept it, so its check cannot depend on decoding the image.
QByteArray tinyJpeg() { return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(600, 'x') + QByteArray("\xFF\xD9", 2); }

// What the operator sells: two packages and one account to pay into.
QJsonObject catalogue()
{
    // One id is text and the other a number on purpose: packagesAndAccounts expects the number 2
    // to come back as the text "2". The whole price 750 must likewise reach the gateway as
    // "750.00".
    const QJsonArray packages{
        QJsonObject{{s("id"), s("p500")}, {s("name"), s("500 SMS")}, {s("sms_count"), 500}, {s("price"), 750}},
        QJsonObject{{s("id"), 2}, {s("name"), s("2000 SMS")}, {s("sms_count"), 2000}, {s("price"), 2500.5}}};
    // Account 7 is the one manualBody() pays into. As it is the only one listed, id 8 serves as
    // the unlisted account in manualProof_data().
    const QJsonArray accounts{QJsonObject{{s("id"), 7},
                                          {s("title"), s("Meezan Bank")},
                                          {s("account_name"), s("Tovik")},
                                          {s("account_number"), s("0101-22")},
                                          {s("iban"), s("PK00MEZN0101")},
                                          {s("instructions"), s("Write your phone number")}}};
    return {{s("currency"), s("PKR")},
            {s("note"), s("Approved within a day.")},
            {s("packages"), packages},
            {s("accounts"), accounts}};
}

struct Admin {
    int code = -1;
    QString out;
};

// Runs the service binary's admin command as a separate process on the given database while the
// service itself keeps running. The approval tests therefore also check that the running service
// sees what another process wrote.
Admin admin(const QString& db, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TOVIK_SERVICE_BIN), QStringList{s("admin"), s("--db"), db} + args);
    p.waitForFinished(20000);
    // Standard output comes first and standard error after it, whatever order they were written
    // in, so a failed check can print both.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

class ServicePayments : public QObject {
    Q_OBJECT
public:
    // An empty db means a fresh SQLite file in m_dir. A non-empty skip is the reason shown when
    // the whole run is skipped.
    ServicePayments(QString db, QString skip) : m_db(std::move(db)), m_skip(std::move(skip)) {}

private:
    QString m_db;
    QString m_skip;
    // Members are destroyed in reverse order, so this directory, declared before svc, outlives it.
    // It holds the packages file, the env file, the proofs and, on SQLite, the database.
    QTemporaryDir m_dir;
    ServiceProcess svc;
    ServiceProcess bare; // no packages file, no gateway
    // Shared by all the tests, and its list of requests keeps growing. A test has to look at the
    // last request or compare with a count taken beforehand.
    ScriptedHttpServer gateway;

    // Reads the balance as the customer sees it. A missing or non-integer value gives -1, which
    // cannot be mistaken for an account with 0 credits.
    qint64 balance(const QString& token)
    {
        return svc.get(s("me"), token).json.value(s("plan")).toObject().value(s("sms_balance")).toInteger(-1);
    }

    // A complete manual purchase that the service accepts when the proof is good; tests then spoil
    // one field at a time. The default transaction id is used by several tests, and for both
    // payments in approvalAddsOnce(), so they rely on the service taking the same id for more than
    // one payment.
    QJsonObject manualBody(const QByteArray& proof, const QString& txn = s("TX-12345"))
    {
        return {{s("sms_package_id"), s("p500")},
                {s("method"), s("manual")},
                {s("account_id"), 7},
                {s("txn_id"), txn},
                {s("payer_name"), s("Ali")},
                {s("payer_account"), s("03001112222")},
                {s("note"), s("paid at noon")},
                {s("proof"), QString::fromLatin1(proof.toBase64())}};
    }

    // Builds the gateway's call with a signature over the values passed in, so a wrong amount is
    // still correctly signed. The message is outside the signature and is sent with every status,
    // even "paid".
    QJsonObject confirmation(const QString& reference, const QString& amount, const QString& status,
                             bool goodSignature = true)
    {
        const QStringList fields{QString::fromLatin1(merchant), reference, amount, s("PKR"), status, s("PF-1")};
        QJsonObject c{{s("merchant_id"), QString::fromLatin1(merchant)},
                      {s("reference"), reference},
                      {s("amount"), amount},
                      {s("currency"), s("PKR")},
                      {s("status"), status},
                      {s("transaction_id"), s("PF-1")},
                      {s("message"), s("Card declined")},
                      {s("signature"), goodSignature ? sign(fields) : sign(fields).replace(0, 2, s("00"))}};
        return c;
    }

private slots:
    void initTestCase()
    {
        // A skip inside initTestCase makes Qt Test skip all the test functions, and no service is
        // started.
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFile packages(m_dir.filePath(s("packages.json")));
        QVERIFY(packages.open(QIODevice::WriteOnly));
        packages.write(QJsonDocument(catalogue()).toJson());
        // Closing flushes the file. Both files must be complete on disk before svc.start(),
        // because another process reads them.
        packages.close();
        QFile env(m_dir.filePath(s("service.env")));
        QVERIFY(env.open(QIODevice::WriteOnly));
        // The tests post confirmations straight to the service, so nothing has to be reachable at
        // the notify address.
        env.write("TOVIK_PAYFAST_MERCHANT_ID=" + merchant + "\nTOVIK_PAYFAST_SECRET=" + secret
                  + "\nTOVIK_PAYFAST_API_URL=" + gateway.baseUrl().toUtf8()
                  + "/checkout\nTOVIK_PAYFAST_NOTIFY_URL=https://tovik.example/api/payments/payfast/notify\n");
        env.close();
        // The path has to match the API URL given to the service above. Each checkout gets this
        // same answer, which onlineConfirmation() expects to be handed on unchanged.
        gateway.onJson(s("/api/checkout"), 200, "{\"checkout_url\": \"https://pay.example/c/42\"}");
        const QString db = m_db.isEmpty() ? s("sqlite:") + m_dir.filePath(s("accounts.db")) : m_db;
        QVERIFY(svc.start(db, {s("--otp"), QString(), s("--sms-packages"), packages.fileName(), s("--env-file"),
                               env.fileName(), s("--proof-dir"), m_dir.filePath(s("proofs"))}));
        QVERIFY(bare.start({}, {s("--otp"), QString()}));
    }

    void packagesAndAccounts()
    {
        const QString token = svc.tokenFor(uniquePhone());
        const Reply p = svc.get(s("sms/packages"), token);
        QVERIFY(p.ok());
        QCOMPARE(p.json.value(s("currency")).toString(), s("PKR"));
        QCOMPARE(p.json.value(s("payfast")).toBool(), true);
        const QJsonArray list = p.json.value(s("packages")).toArray();
        QCOMPARE(list.size(), 2);
        // Comparing the whole object also catches extra fields leaking out of the operator's file.
        QCOMPARE(
            list[0].toObject(),
            QJsonObject({{s("id"), s("p500")}, {s("name"), s("500 SMS")}, {s("sms_count"), 500}, {s("price"), 750}}));
        QCOMPARE(list[1].toObject().value(s("id")).toString(), s("2"));
        QCOMPARE(list[1].toObject().value(s("price")).toDouble(), 2500.5);
        const Reply a = svc.get(s("payments/accounts"), token);
        QCOMPARE(a.json.value(s("note")).toString(), s("Approved within a day."));
        QCOMPARE(a.json.value(s("accounts")).toArray()[0].toObject().value(s("iban")).toString(), s("PK00MEZN0101"));

        const QString other = bare.tokenFor(uniquePhone());
        const Reply none = bare.get(s("sms/packages"), other);
        QCOMPARE(none.json.value(s("packages")).toArray().size(), 0);
        // The default is true, so an answer without the field fails here instead of passing as
        // false.
        QCOMPARE(none.json.value(s("payfast")).toBool(true), false);
        // The same package id is on sale at svc, so the refusal comes from this service's own
        // empty catalogue.
        QCOMPARE(bare.post(s("payments/create"), {{s("sms_package_id"), s("p500")}, {s("method"), s("payfast")}}, other)
                     .error(),
                 s("unknown_package"));
        QCOMPARE(svc.get(s("sms/packages")).status, 401);
    }

    // The answer column is the HTTP status of the notify call; state is what the customer later
    // reads from payments/status. The two differ for a declined payment: the call is accepted with
    // 200 but the payment stays pending.
    void onlineConfirmation_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("goodSignature");
        QTest::addColumn<int>("answer");
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QString>("state");
        QTest::newRow("paid") << s("750.00") << s("paid") << true << 200 << qint64(500) << s("paid");
        QTest::newRow("wrong signature") << s("750.00") << s("paid") << false << 403 << qint64(0) << s("pending");
        // The signature is valid for 7.50, so only a comparison with the 750.00 that was asked for
        // can refuse it.
        QTest::newRow("wrong amount") << s("7.50") << s("paid") << true << 400 << qint64(0) << s("pending");
        QTest::newRow("declined") << s("750.00") << s("failed") << true << 200 << qint64(0) << s("pending");
    }

    void onlineConfirmation()
    {
        QFETCH(QString, amount);
        QFETCH(QString, status);
        QFETCH(bool, goodSignature);
        QFETCH(int, answer);
        QFETCH(qint64, credits);
        QFETCH(QString, state);
        const QString token = svc.tokenFor(uniquePhone());
        const Reply created =
            svc.post(s("payments/create"), {{s("sms_package_id"), s("p500")}, {s("method"), s("payfast")}}, token);
        QVERIFY2(created.ok(), qPrintable(created.message()));
        QCOMPARE(created.json.value(s("checkout_url")).toString(), s("https://pay.example/c/42"));
        const QString reference = created.json.value(s("reference")).toString();
        // The gateway was asked for exactly this payment, signed.
        const QJsonObject asked = QJsonDocument::fromJson(gateway.requestsTo(s("/api/checkout")).last().body).object();
        QCOMPARE(asked.value(s("reference")).toString(), reference);
        QCOMPARE(asked.value(s("amount")).toString(), s("750.00"));
        // Only four fields are signed here, since status and transaction id do not exist before
        // the customer pays.
        QCOMPARE(asked.value(s("signature")).toString(),
                 sign({QString::fromLatin1(merchant), reference, s("750.00"), s("PKR")}));

        // The gateway confirms, and retries its call as gateways do.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(
                svc.post(s("payments/payfast/notify"), confirmation(reference, amount, status, goodSignature)).status,
                answer);
        // Two accepted confirmations must still give 500 credits, not 1000.
        QCOMPARE(balance(token), credits);
        QUrlQuery q;
        q.addQueryItem(s("reference"), reference);
        const Reply st = svc.get(s("payments/status"), token, q);
        QCOMPARE(st.json.value(s("status")).toString(), state);
        // The message "Card declined" was sent in each case, but it may show up as the note only
        // when the payment failed.
        QCOMPARE(st.json.value(s("note")).toString(), status == s("failed") ? s("Card declined") : QString());
    }

    void manualProof_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("jpeg") << manualBody(tinyJpeg()) << 200 << QString();
        QTest::newRow("png") << manualBody(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(600, 'x')) << 400
                             << s("invalid_proof");
        QJsonObject garbled = manualBody({});
        // The bad text is put in afterwards because manualBody() encodes whatever it gets, which
        // would turn it into valid base64.
        garbled.insert(s("proof"), s("@@@@"));
        QTest::newRow("not base64") << garbled << 400 << s("invalid_proof");
        // The picture has 606 + 3145728 + 2 = 3146336 bytes and opens and closes like the accepted
        // one, so size is the only reason to refuse it. As base64 it is 4195116 characters, and a
        // request that long must still get this named error.
        QTest::newRow("too large") << manualBody(tinyJpeg() + QByteArray(3 * 1024 * 1024, 'x') + "\xFF\xD9") << 413
                                   << s("proof_too_large");
        QTest::newRow("no proof") << manualBody({}) << 400 << s("invalid_input");
        // Five characters with the spaces but three without, so padding must not help a short id
        // through.
        QTest::newRow("short transaction id") << manualBody(tinyJpeg(), s(" T12 ")) << 400 << s("invalid_input");
        QJsonObject wrongAccount = manualBody(tinyJpeg());
        wrongAccount.insert(s("account_id"), 8);
        QTest::newRow("unlisted account") << wrongAccount << 400 << s("invalid_input");
    }

    void manualProof()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, answer);
        QFETCH(QString, error);
        const QString token = svc.tokenFor(uniquePhone());
        // Earlier rows may have left files here, so only the difference counts. A directory that
        // does not exist yet lists as 0 files.
        const qsizetype before = QDir(m_dir.filePath(s("proofs"))).entryList(QDir::Files).size();
        const Reply r = svc.post(s("payments/create"), body, token);
        QCOMPARE(r.status, answer);
        QCOMPARE(r.error(), error);
        const QStringList proofs = QDir(m_dir.filePath(s("proofs"))).entryList(QDir::Files);
        // The comparison adds 1 for an accepted purchase and 0 otherwise: a refused one must leave
        // no picture behind.
        QCOMPARE(proofs.size(), before + (answer == 200));
        if (answer != 200)
            return;
        QCOMPARE(r.json.value(s("amount")).toDouble(), 750.0);
        QCOMPARE(r.json.value(s("currency")).toString(), s("PKR"));
        const QString reference = r.json.value(s("reference")).toString();
        QFile proof(m_dir.filePath(s("proofs/") + reference + s(".jpg")));
        QVERIFY(proof.open(QIODevice::ReadOnly));
        QCOMPARE(proof.readAll(), tinyJpeg());
        // Sending a proof gives no credits; they come only with the operator's approval.
        QCOMPARE(balance(token), 0);
    }

    // Follows two payments of one account, the first approved and the second rejected. A decision
    // is final: any later approve or reject exits with 2 and the balance stays at 500.
    void approvalAddsOnce()
    {
        QString phone = uniquePhone();
        const QString token = svc.tokenFor(phone);
        const QString reference =
            svc.post(s("payments/create"), manualBody(tinyJpeg()), token).json.value(s("reference")).toString();
        QVERIFY(!reference.isEmpty());
        const Admin listed = admin(svc.db(), {s("payments"), s("list")});
        QCOMPARE(listed.code, 0);
        QVERIFY2(listed.out.contains(reference) && listed.out.contains(s("TX-12345")), qPrintable(listed.out));
        QCOMPARE(admin(svc.db(), {s("payments"), s("approve"), reference, s("--by"), s("Sana")}).code, 0);
        QCOMPARE(balance(token), 500);
        QCOMPARE(admin(svc.db(), {s("payments"), s("approve"), reference}).code, 2);
        QCOMPARE(admin(svc.db(), {s("payments"), s("reject"), reference, s("--note"), s("late")}).code, 2);
        QCOMPARE(balance(token), 500);
        // The payment is decided by now, so the list is asked for with --all; the name comes from
        // --by in the first approval.
        QVERIFY(admin(svc.db(), {s("payments"), s("list"), s("--all")}).out.contains(s("decided by Sana")));

        const QString second =
            svc.post(s("payments/create"), manualBody(tinyJpeg()), token).json.value(s("reference")).toString();
        QCOMPARE(admin(svc.db(), {s("payments"), s("reject"), second}).code, 2); // a note is required
        // This succeeds only because the refused attempt without a note left the payment pending.
        QCOMPARE(admin(svc.db(), {s("payments"), s("reject"), second, s("--note"), s("No such transfer")}).code, 0);
        QUrlQuery q;
        q.addQueryItem(s("reference"), second);
        const Reply st = svc.get(s("payments/status"), token, q);
        QCOMPARE(st.json.value(s("status")).toString(), s("rejected"));
        QCOMPARE(st.json.value(s("note")).toString(), s("No such transfer"));
        QCOMPARE(admin(svc.db(), {s("payments"), s("approve"), second}).code, 2);
        QCOMPARE(balance(token), 500);
    }

    // A purchase whose answer was lost and that the till sent again is one payment: the repeat
    // gets the first reference, and the gateway is asked once.
    void repeatedPurchaseIsOne_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("manual transfer") << s("manual");
        QTest::newRow("online") << s("payfast");
    }

    void repeatedPurchaseIsOne()
    {
        QFETCH(QString, method);
        const QString token = svc.tokenFor(uniquePhone());
        // The time in milliseconds makes the id distinct, so the count in the admin list below is
        // not disturbed by payments from other tests in the same database.
        const QString txn = s("TX-R-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QJsonObject body = method == s("manual")
                                     ? manualBody(tinyJpeg(), txn)
                                     : QJsonObject{{s("sms_package_id"), s("p500")}, {s("method"), s("payfast")}};
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::Id128);
        const qsizetype asked = gateway.requestsTo(s("/api/checkout")).size();
        const Reply first = svc.postKeyed(s("payments/create"), body, key, token);
        QVERIFY2(first.ok(), qPrintable(first.message()));
        const Reply again = svc.postKeyed(s("payments/create"), body, key, token);
        // The whole answer is compared, so the reference and any other field must be those of the
        // first request.
        QCOMPARE(again.json, first.json);
        if (method == s("manual"))
            QCOMPARE(admin(svc.db(), {s("payments"), s("list")}).out.count(txn), 1);
        else
            QCOMPARE(gateway.requestsTo(s("/api/checkout")).size(), asked + 1);
    }

    void anotherAccountsReferenceRevealsNothing()
    {
        const QString owner = svc.tokenFor(uniquePhone());
        const QString stranger = svc.tokenFor(uniquePhone());
        const QString reference =
            svc.post(s("payments/create"), manualBody(tinyJpeg()), owner).json.value(s("reference")).toString();
        QUrlQuery theirs;
        theirs.addQueryItem(s("reference"), reference);
        QUrlQuery none;
        none.addQueryItem(s("reference"), s("SMS-NOSUCHREF"));
        const Reply peek = svc.get(s("payments/status"), stranger, theirs);
        const Reply missing = svc.get(s("payments/status"), stranger, none);
        QCOMPARE(peek.status, 404);
        // A stranger gets the same body for a real reference as for an invented one, so the answer
        // does not tell that the payment exists.
        QCOMPARE(peek.json, missing.json);
        // The owner can read the same reference, which shows that the 404 above came from who
        // asked and not from a bad reference.
        QCOMPARE(svc.get(s("payments/status"), owner, theirs).json.value(s("status")).toString(), s("pending"));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    {
        // The inner block destroys the SQLite fixture, with its services and directory, before the
        // PostgreSQL one is built.
        ServicePayments onSqlite({}, {});
        failures += QTest::qExec(&onSqlite, argc, argv);
    }
    const QString pg = qEnvironmentVariable("TOVIK_TEST_PG");
    // Without a server the run still takes place, and the report shows it as skipped with this
    // reason.
    ServicePayments onPostgres(pg, pg.isEmpty() ? s("TOVIK_TEST_PG is not set: no PostgreSQL server to test against "
                                                    "(scripts/test starts one)")
                                                : QString());
    // qExec returns the number of failed tests, so the sum is 0 only if both runs passed or were
    // skipped.
    failures += QTest::qExec(&onPostgres, argc, argv);
    return failures;
}

#include "tst_service_payments.moc"
