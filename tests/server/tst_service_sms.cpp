// Paid SMS through the real service: credits taken by segments, refusals that take nothing,
// retries sent once, concurrent sends that never overspend and a provider that refuses.
#include "service_cases.h"
#include "support/scripted_http_server.h"

#include <QProcess>

using namespace tovik::test;

namespace {

// A letter outside the GSM 7-bit alphabet, so a single one turns the whole text into a Unicode
// message with room for 70 characters in one part instead of 160.
const QString urduLetter = QString::fromUtf8("\u0628"); // ب

// An empty key leaves request_key out of the body altogether, so such a send is not tied to an
// earlier one. The phone is in local form on purpose: the cases check how it comes out the other
// end.
QJsonObject smsBody(const QString& text, const QString& key = {})
{
    QJsonObject body{{s("kind"), s("credit_reminder")}, {s("phone"), s("0300-1234567")}, {s("text"), text}};
    if (!key.isEmpty())
        body.insert(s("request_key"), key);
    return body;
}

} // namespace

// Runs the same cases over SQLite or PostgreSQL, depending on the constructor arguments. Since `a`
// and `b` are separate processes that share only the database, a result seen through the other
// instance must have been stored there and not just kept in memory.
class ServiceSms : public QObject {
    Q_OBJECT
public:
    // An empty `db` selects a SQLite file in m_dir; a `skip` that is not empty is the reason shown
    // when the whole run is skipped.
    ServiceSms(QString db, QString skip) : m_db(std::move(db)), m_skip(std::move(skip)) {}

private:
    QString m_db;
    QString m_skip;
    // Holds the SQLite file and sms.env. Members are destroyed in reverse order, so keep it above
    // the processes: the directory is then removed after they are gone.
    QTemporaryDir m_dir;
    ServiceProcess a;
    ServiceProcess b;        // a second instance over the same database
    ServiceProcess provider; // paid SMS go to the fake provider below
    ScriptedHttpServer gateway;

    // A new account holding `credits`, signed in on `via`; answers its token.
    QString accountWith(qint64 credits, ServiceProcess& via, QString* phoneOut = nullptr)
    {
        // An account of its own for each call lets the cases share one database without changing
        // one another's balance.
        const QString phone = uniquePhone();
        const QString token = via.tokenFor(phone);
        if (credits > 0) {
            // Credits are added by running the service binary as an admin command on the database
            // that `via` is already serving. A failure here only warns; the case then fails on the
            // balance it compares.
            QProcess admin;
            admin.start(QStringLiteral(TOVIK_SERVICE_BIN),
                        {s("admin"), s("--db"), via.db(), s("credits"), s("add"), phone, QString::number(credits)});
            if (!admin.waitForFinished(20000) || admin.exitCode() != 0)
                qWarning() << "admin credits failed:" << admin.readAllStandardError();
        }
        if (phoneOut)
            *phoneOut = phone;
        return token;
    }

    qint64 balance(ServiceProcess& via, const QString& token)
    {
        // The fallback of -1 matches no expected balance, so a failed request or a missing field
        // cannot pass for an account with 0 credits.
        return via.get(s("me"), token).json.value(s("plan")).toObject().value(s("sms_balance")).toInteger(-1);
    }

    qsizetype smsCount(ServiceProcess& via) const
    {
        // Counts the SMS entries whose code is empty, each comparison adding 0 or 1. The total
        // includes what earlier cases sent through the same instance, so callers compare it with a
        // count taken beforehand.
        qsizetype n = 0;
        for (const QJsonObject& m : via.messages())
            n += m.value(s("channel")).toString() == s("sms") && m.value(s("code")).toString().isEmpty();
        return n;
    }

private slots:
    void initTestCase()
    {
        // A skip inside initTestCase makes Qt Test skip the test functions of the object too, so
        // no service is started for them.
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        // Worked out once and passed to all three processes: the checks across instances mean
        // nothing unless they use the same database.
        const QString db = m_db.isEmpty() ? s("sqlite:") + m_dir.filePath(s("shared.db")) : m_db;
        QVERIFY(a.start(db, {s("--otp"), QString()}));
        QVERIFY(b.start(db, {s("--otp"), QString()}));
        QFile env(m_dir.filePath(s("sms.env")));
        QVERIFY(env.open(QIODevice::WriteOnly));
        // The comment line and the quotes around the key also exercise the env file reader: the
        // provider case expects "Bearer k-123", without quotes.
        env.write("# the provider\nTOVIK_SMS_GATEWAY_URL=" + gateway.baseUrl().toUtf8()
                  + "/send\nTOVIK_SMS_GATEWAY_KEY=\"k-123\"\nTOVIK_SMS_SENDER=TOVIK\n");
        // Closing writes out the buffered text, which has to be on disk before the process below
        // reads the file.
        env.close();
        QVERIFY(provider.start(db, {s("--otp"), QString(), s("--env-file"), env.fileName()}));
    }

    // Plain text fits 160 characters in one part, but only 153 in each part of a longer message:
    // 307 is 2 x 153 + 1 and so takes 3. With an Urdu letter the limits are 70 and 67, so 71
    // characters take 2.
    void sendTakesCreditsBySegment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        QTest::newRow("short plain") << s("Dear Ali, please pay.") << 1;
        QTest::newRow("160 plain") << QString(160, u'a') << 1;
        QTest::newRow("161 plain") << QString(161, u'a') << 2;
        QTest::newRow("307 plain") << QString(307, u'a') << 3;
        QTest::newRow("70 with one Urdu letter") << QString(69, u'a') + urduLetter << 1;
        QTest::newRow("71 with one Urdu letter") << QString(70, u'a') + urduLetter << 2;
        QTest::newRow("emoji counts once") << QString(68, u'a') + QString::fromUtf8("\U0001F600\U0001F600") << 1;
    }

    void sendTakesCreditsBySegment()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        const QString token = accountWith(10, a);
        const qsizetype before = smsCount(a);
        const Reply r = a.post(s("sms/send"), smsBody(text), token);
        QVERIFY2(r.ok(), qPrintable(r.message()));
        QCOMPARE(r.json.value(s("balance")).toInteger(), 10 - parts);
        // Read through `b` although `a` did the sending, which shows that the debit reached the
        // shared database.
        QCOMPARE(balance(b, token), 10 - parts);
        QCOMPARE(smsCount(a), before + 1);
        const QJsonObject sent = a.messages().last();
        // The local number arrives in international form: the dash goes and the leading 0 becomes
        // 92.
        QCOMPARE(sent.value(s("to")).toString(), s("923001234567"));
        QCOMPARE(sent.value(s("text")).toString(), text);
    }

    // The rows answered with 400 hold enough credits for their text, so only the bad input can be
    // the cause. "short by one" needs 2 parts and has 1 credit: the message must be refused whole,
    // not sent in part.
    void refusalsTakeNothing_data()
    {
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("no credits") << qint64(0) << smsBody(s("Hello")) << 402 << s("no_sms_credits")
                                    << s("You have no SMS credits.");
        QTest::newRow("short by one") << qint64(1) << smsBody(QString(161, u'a')) << 402 << s("no_sms_credits")
                                      << s("Not enough SMS credits for this message.");
        QJsonObject kind = smsBody(s("Hello"));
        // insert replaces the value that smsBody set, leaving the rest of the body valid.
        kind.insert(s("kind"), s("advert"));
        QTest::newRow("unknown kind") << qint64(5) << kind << 400 << s("invalid_input") << s("Unknown kind of message");
        QJsonObject phone = smsBody(s("Hello"));
        phone.insert(s("phone"), s("call me"));
        QTest::newRow("bad phone") << qint64(5) << phone << 400 << s("invalid_phone")
                                   << s("Enter a valid mobile number");
        QTest::newRow("blank text") << qint64(5) << smsBody(s("   ")) << 400 << s("invalid_input")
                                    << s("The message is empty");
        // 641 plain characters would take 5 parts (4 x 153 is 612), far fewer than the 50 credits
        // held, so it is the length limit that refuses.
        QTest::newRow("too long") << qint64(50) << smsBody(QString(641, u'a')) << 400 << s("invalid_input")
                                  << s("The message is too long");
    }

    void refusalsTakeNothing()
    {
        QFETCH(qint64, credits);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, message);
        const QString token = accountWith(credits, a);
        const qsizetype before = smsCount(a);
        const Reply r = a.post(s("sms/send"), body, token);
        QCOMPARE(r.status, status);
        QCOMPARE(r.error(), error);
        QCOMPARE(r.message(), message);
        QCOMPARE(balance(a, token), credits);
        QCOMPARE(smsCount(a), before);
        // The same endpoint without a token, with a valid body, so that only the missing sign-in
        // can explain the 401.
        QCOMPARE(a.post(s("sms/send"), smsBody(s("Hello"))).status, 401);
    }

    void retriedRequestIsSentOnce()
    {
        const QString token = accountWith(5, a);
        // Summed over both instances, because a second copy could have gone out through either.
        const qsizetype before = smsCount(a) + smsCount(b);
        const QJsonObject body = smsBody(s("Your balance is PKR 1,500."), s("till-key-1"));
        // The first answer was lost on the way back; the till asks again, here through the other instance.
        QVERIFY(a.post(s("sms/send"), body, token).ok());
        const Reply again = b.post(s("sms/send"), body, token);
        QVERIFY(again.ok());
        // 5 credits less one part. A retry that was charged again would answer 3.
        QCOMPARE(again.json.value(s("balance")).toInteger(), 4);
        QCOMPARE(smsCount(a) + smsCount(b), before + 1);
        // The same key of another account is another request.
        const QString other = accountWith(5, a);
        QVERIFY(a.post(s("sms/send"), body, other).ok());
        QCOMPARE(balance(a, other), 4);
        QCOMPARE(smsCount(a) + smsCount(b), before + 2);
    }

    // Eight sends of one part each compete for 3 credits, so 3 must pass and 5 must be refused.
    // They alternate between two processes, so a lock inside one of them would not be enough to
    // keep the balance from going below zero.
    void concurrentSendsNeverOverspend()
    {
        const QString token = accountWith(3, a);
        const qsizetype before = smsCount(a) + smsCount(b);
        QNetworkAccessManager net;
        int pending = 0;
        int sent = 0;
        int refused = 0;
        for (int i = 0; i < 8; ++i) {
            QNetworkRequest request(QUrl((i % 2 ? a : b).base() + s("sms/send")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            // No request key is given, so none of the eight can be taken for a retry of another.
            QNetworkReply* reply = net.post(request, QJsonDocument(smsBody(s("Hello %1").arg(i))).toJson());
            ++pending;
            // The handlers run in this thread's event loop while the wait below turns it, so the
            // counters need no lock.
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // Any other status adds to neither counter, and the comparisons with 3 and 5 then
                // fail.
                sent += status == 200;
                refused += status == 402;
                --pending;
                reply->deleteLater();
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(pending, 0, 60000);
        QCOMPARE(sent, 3);
        QCOMPARE(refused, 5);
        QCOMPARE(balance(a, token), 0);
        QCOMPARE(smsCount(a) + smsCount(b), before + 3);
    }

    // The third row is refused although its HTTP status is 200: the body has to be looked at as
    // well.
    void providerAcceptsOrRefunds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << 200 << QByteArray("{\"id\":\"m1\"}") << true;
        QTest::newRow("server error") << 500 << QByteArray("{}") << false;
        QTest::newRow("refused in the body") << 200 << QByteArray("{\"ok\":false,\"error\":\"blocked\"}") << false;
        QTest::newRow("bad key") << 401 << QByteArray("{}") << false;
    }

    void providerAcceptsOrRefunds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        gateway.onJson(s("/api/send"), status, answer);
        const QString token = accountWith(4, provider);
        // The gateway keeps the requests of earlier rows, so only the increase counts.
        const qsizetype seen = gateway.requestsTo(s("/api/send")).size();
        // 101 characters with an Urdu letter take 2 parts (67 + 34), hence 4 - 2 = 2 credits left
        // when accepted and all 4 when refused. The row's name in the key keeps the rows' requests
        // apart.
        const QJsonObject body =
            smsBody(QString(100, u'a') + urduLetter, s("k-") + QString::fromLatin1(QTest::currentDataTag()));
        const Reply r = provider.post(s("sms/send"), body, token);
        QCOMPARE(r.ok(), accepted);
        QCOMPARE(balance(provider, token), accepted ? 2 : 4);
        const auto calls = gateway.requestsTo(s("/api/send"));
        QCOMPARE(calls.size(), seen + 1);
        QCOMPARE(calls.last().headers.value("authorization"), QByteArray("Bearer k-123"));
        const QJsonObject sent = QJsonDocument::fromJson(calls.last().body).object();
        // The provider is given the number with a plus sign, unlike the entry in messages()
        // checked above.
        QCOMPARE(sent.value(s("to")).toString(), s("+923001234567"));
        QCOMPARE(sent.value(s("from")).toString(), s("TOVIK"));
        QCOMPARE(sent.value(s("text")).toString(), body.value(s("text")).toString());
        if (!accepted) {
            // Whatever the provider answered, be it 500, 401 or a refusal inside a 200, our caller
            // sees the same 502.
            QCOMPARE(r.status, 502);
            QCOMPARE(r.error(), s("sms_failed"));
        }
        // Asking again answers the same outcome and never calls the provider a second time.
        const Reply again = provider.post(s("sms/send"), body, token);
        QCOMPARE(again.ok(), accepted);
        QCOMPARE(gateway.requestsTo(s("/api/send")).size(), seen + 1);
        QCOMPARE(balance(provider, token), accepted ? 2 : 4);
    }
};

// Runs the cases twice and returns the sum of failures, so the exit code is 0 only when both runs
// pass. The inner block destroys the SQLite object, with its processes, before the PostgreSQL run
// begins. Without TOVIK_TEST_PG the second run is skipped with the reason given.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    {
        ServiceSms onSqlite({}, {});
        failures += QTest::qExec(&onSqlite, argc, argv);
    }
    const QString pg = qEnvironmentVariable("TOVIK_TEST_PG");
    ServiceSms onPostgres(pg, pg.isEmpty() ? s("TOVIK_TEST_PG is not set: no PostgreSQL server to test against "
                                               "(scripts/test starts one)")
                                           : QString());
    failures += QTest::qExec(&onPostgres, argc, argv);
    return failures;
}

#include "tst_service_sms.moc"
