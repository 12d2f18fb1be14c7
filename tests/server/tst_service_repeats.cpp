// What the service keeps of the first answers to keyed requests, on its SQLite file: sealed,
// kept a day, run again when the first was cut off, and waited for while it runs.
#include "service_harness.h"

#include <QDateTime>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

using namespace tovik::test;

namespace {

QByteArray newKey() { return QUuid::createUuid().toByteArray(QUuid::Id128); }

QString uniquePhone()
{
    static quint32 next = QRandomGenerator::global()->bounded(1000000u, 8000000u);
    return QStringLiteral("0303%1").arg(next++, 7, 10, QLatin1Char('0'));
}

// An SMS provider that takes each message and answers only when told to.
class HeldProvider : public QObject {
public:
    HeldProvider()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_held << socket;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->setProperty("seen", true); });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/send").arg(m_server.serverPort()); }
    int taken() const
    {
        int n = 0;
        for (QTcpSocket* socket : m_held)
            n += socket->property("seen").toBool();
        return n;
    }
    void answerAll()
    {
        for (QTcpSocket* socket : m_held) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                          "Connection: close\r\n\r\n{\"ok\":true}");
            socket->disconnectFromHost();
        }
    }

private:
    QTcpServer m_server;
    QList<QTcpSocket*> m_held;
};

} // namespace

class ServiceRepeats : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    HeldProvider m_provider;
    ServiceProcess svc; // every code on; paid SMS go to the held provider
    QSqlDatabase m_file;

    QSqlQuery sql(const QString& text, const QVariantList& args = {})
    {
        QSqlQuery q(m_file);
        q.prepare(text);
        for (const QVariant& a : args)
            q.addBindValue(a);
        if (!q.exec())
            qWarning() << "test query failed:" << text;
        return q;
    }

    QString m_envFile;

    qint64 scalar(const QString& text, const QVariantList& args = {})
    {
        QSqlQuery q = sql(text, args);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    Reply newDeviceSignIn(const QString& phone, const QByteArray& key)
    {
        return svc.postKeyed(s("auth/login"),
                             {{s("phone"), phone}, {s("password"), s("secret1")}, {s("device_uid"), s("d2")}}, key);
    }

private slots:
    void initTestCase()
    {
        QFile env(m_dir.filePath(s("sms.env")));
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.write("TOVIK_SMS_GATEWAY_URL=" + m_provider.url().toUtf8() + "\nTOVIK_SMS_GATEWAY_KEY=k\n");
        env.close();
        m_envFile = env.fileName();
        QVERIFY(svc.start({}, {s("--env-file"), m_envFile}));
        m_file = QSqlDatabase::addDatabase(s("QSQLITE"), s("service-file"));
        m_file.setDatabaseName(svc.db().mid(7));
        QVERIFY(m_file.open());
    }

    // Sign-in answers carry tokens: the file holds neither them nor the key nor what was sent.
    void keptAnswersAreSealed()
    {
        const QString phone = uniquePhone();
        const QByteArray registerKey = newKey();
        const QByteArray verifyKey = newKey();
        const Reply challenge = svc.postKeyed(s("auth/register"), registrationBody(phone), registerKey);
        QVERIFY(challenge.ok());
        const QString code = svc.lastCode();
        const Reply signedIn =
            svc.postKeyed(s("auth/register/verify"),
                          {{s("request_id"), challenge.json.value(s("request_id"))}, {s("code"), code}}, verifyKey);
        const QString token = signedIn.json.value(s("token")).toString();
        QVERIFY(!token.isEmpty());
        QSqlQuery rows = sql(s("SELECT lookup, body_digest, status, answer FROM request_answers"));
        int seen = 0;
        while (rows.next()) {
            ++seen;
            QCOMPARE(rows.value(2).toInt(), 200);
            const QString all = rows.value(0).toString() + rows.value(1).toString() + rows.value(3).toString();
            for (const QString& secret : {token, QString::fromLatin1(registerKey), QString::fromLatin1(verifyKey),
                                          challenge.json.value(s("request_id")).toString(), phone, s("secret1"), code})
                QVERIFY2(!all.contains(secret), qPrintable(secret));
        }
        QVERIFY(seen >= 2);
    }

    // After a day the key is forgotten (and the row dropped): its request runs as a new one.
    void answersAreKeptADay()
    {
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone, s("secret1"), s("d1")).ok());
        const QByteArray key = newKey();
        const Reply first = newDeviceSignIn(phone, key);
        QVERIFY(first.ok());
        QCOMPARE(newDeviceSignIn(phone, key).json, first.json);
        sql(s("UPDATE request_answers SET created_at = created_at - ?"), {qint64(25) * 3600 * 1000});
        const qsizetype before = svc.messages().size();
        const Reply later = newDeviceSignIn(phone, key);
        QVERIFY(later.ok());
        QVERIFY(later.json.value(s("request_id")) != first.json.value(s("request_id")));
        QCOMPARE(svc.messages().size(), before + 1);
        QSqlQuery old = sql(s("SELECT COUNT(*) FROM request_answers WHERE created_at < ?"),
                            {QDateTime::currentMSecsSinceEpoch() - qint64(24) * 3600 * 1000});
        QVERIFY(old.next());
        QCOMPARE(old.value(0).toInt(), 0);
    }

    // A first request cut off while running (the process ended) leaves its row; once that row is
    // clearly abandoned the repeat runs.
    void abandonedRequestRunsAgain()
    {
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone, s("secret1"), s("d1")).ok());
        const QByteArray key = newKey();
        const Reply first = newDeviceSignIn(phone, key);
        QVERIFY(first.ok());
        sql(s("UPDATE request_answers SET status = 0, answer = '', created_at = created_at - ?"
              " WHERE created_at = (SELECT MAX(created_at) FROM request_answers)"),
            {qint64(5) * 60 * 1000});
        const Reply again = newDeviceSignIn(phone, key);
        QVERIFY(again.ok());
        QVERIFY(again.json.value(s("request_id")) != first.json.value(s("request_id")));
    }

    // A repeat that comes while the first is still sending the SMS waits for it and gets its
    // answer; the provider is asked once.
    void repeatWaitsForTheFirst()
    {
        const QString phone = uniquePhone();
        const QString token = svc.tokenFor(phone);
        QProcess admin;
        admin.start(QStringLiteral(TOVIK_SERVICE_BIN),
                    {s("admin"), s("--db"), svc.db(), s("credits"), s("add"), phone, s("5")});
        QVERIFY(admin.waitForFinished(20000));
        QCOMPARE(admin.exitCode(), 0);

        QNetworkAccessManager net;
        const QByteArray key = newKey();
        const QByteArray body = QJsonDocument(QJsonObject{{s("kind"), s("credit_reminder")},
                                                          {s("phone"), s("0300-1234567")},
                                                          {s("text"), s("Please pay PKR 800.")}})
                                    .toJson(QJsonDocument::Compact);
        auto send = [&] {
            QNetworkRequest request(QUrl(svc.base() + s("sms/send")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            request.setRawHeader("Idempotency-Key", key);
            return net.post(request, body);
        };
        QNetworkReply* first = send();
        QTRY_COMPARE_WITH_TIMEOUT(m_provider.taken(), 1, 20000);
        QNetworkReply* repeat = send();
        // However long it is given, the repeat has nothing to say while the first is held.
        QVERIFY(!QTest::qWaitFor([repeat] { return repeat->isFinished(); }, 500));
        m_provider.answerAll();
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && repeat->isFinished(), 30000);
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(repeat->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(repeat->readAll(), first->readAll());
        QCOMPARE(m_provider.taken(), 1);
        QCOMPARE(svc.get(s("me"), token).json.value(s("plan")).toObject().value(s("sms_balance")).toInt(), 4);
        delete first;
        delete repeat;
    }

    // A sync push keeps its answer in its own transaction: the service ended at any moment of
    // it (the table: how long after the push was sent) leaves either the rows and the answer or
    // neither. The repeat gets the answer or runs again at once, and never stores twice.
    void killedPushRunsOnceInAll_data()
    {
        QTest::addColumn<int>("killAfterMs");
        for (const int ms : {0, 3, 8, 15, 30, 60, 200})
            QTest::addRow("%d ms", ms) << ms;
    }

    void killedPushRunsOnceInAll()
    {
        QFETCH(int, killAfterMs);
        const QString phone = uniquePhone();
        const QString token = svc.tokenFor(phone);
        const qint64 account = scalar(s("SELECT MAX(id) FROM accounts"));
        QVERIFY(account > 0);
        constexpr int kRows = 2400; // the most one push may hold
        QJsonArray items;
        for (int i = 0; i < kRows; ++i)
            items.append(syncRow(QStringLiteral("item-%1").arg(i), 1000 + i,
                                 {{s("sale_id"), s("sale-1")}, {s("name"), s("Tea")}, {s("qty"), 1}}));
        const QByteArray body = QJsonDocument(QJsonObject{{s("tables"), QJsonObject{{s("sale_items"), items}}}})
                                    .toJson(QJsonDocument::Compact);
        const QByteArray key = newKey();

        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(svc.base() + s("sync/push")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        request.setRawHeader("Idempotency-Key", key);
        QNetworkReply* first = net.post(request, body);
        bool sent = false;
        connect(first, &QNetworkReply::uploadProgress, first,
                [&sent](qint64 done, qint64 total) { sent = sent || (total > 0 && done == total); });
        QTRY_VERIFY_WITH_TIMEOUT(sent || first->isFinished(), 20000);
        QTest::qWait(killAfterMs);
        svc.kill();
        QTRY_VERIFY(first->isFinished());
        const bool answered = first->error() == QNetworkReply::NoError;
        const QByteArray firstAnswer = first->readAll();
        delete first;

        QVERIFY(svc.start({}, {s("--env-file"), m_envFile}));
        // Nothing half done: no claim left running, and the rows all there or none.
        QCOMPARE(scalar(s("SELECT COUNT(*) FROM request_answers WHERE status = 0")), 0);
        const qint64 storedBefore = scalar(s("SELECT COUNT(*) FROM sync_rows WHERE account_id = ?"), {account});
        QVERIFY2(storedBefore == 0 || storedBefore == kRows, qPrintable(QString::number(storedBefore)));

        const Reply again = svc.raw("POST", s("sync/push"), body, token, {}, key);
        QVERIFY2(again.ok(), again.body.constData());
        // Stored once in all: the kept answer of a first run that went through, or the first
        // run itself now.
        QCOMPARE(again.json.value(s("stored")).toInt(), kRows);
        if (answered)
            QCOMPARE(again.body, firstAnswer);
        QCOMPARE(scalar(s("SELECT COUNT(*) FROM sync_rows WHERE account_id = ?"), {account}), qint64(kRows));
        QCOMPARE(scalar(s("SELECT change_seq FROM accounts WHERE id = ?"), {account}), qint64(kRows));
        QCOMPARE(svc.raw("POST", s("sync/push"), body, token, {}, key).body, again.body);
    }

    // A refused push keeps no answer and stores nothing; sent again with its key it is looked at
    // again, not answered from a kept refusal.
    void refusedPushKeepsNothing()
    {
        const QString token = svc.tokenFor(uniquePhone());
        const QJsonObject body{{s("tables"), QJsonObject{{s("products"), QJsonArray{syncRow(s("p-1"), 1000),
                                                                                    QJsonObject{{s("id"), 5}}}}}}};
        const QByteArray key = newKey();
        const qint64 kept = scalar(s("SELECT COUNT(*) FROM request_answers"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Reply refused = svc.postKeyed(s("sync/push"), body, key, token);
            QCOMPARE(refused.status, 400);
            QCOMPARE(refused.error(), s("invalid_sync"));
        }
        QCOMPARE(scalar(s("SELECT COUNT(*) FROM request_answers")), kept);
        QCOMPARE(scalar(s("SELECT COUNT(*) FROM sync_rows WHERE row_id = 'p-1'")), 0);
    }
};

QTEST_GUILESS_MAIN(ServiceRepeats)
#include "tst_service_repeats.moc"
