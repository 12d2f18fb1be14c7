// Several service instances over one database act as one service; and what needs a PostgreSQL
// database of its own (cut connections, statistics that know no shop yet).
#include "service_cases.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <functional>

using namespace tovik::test;

namespace {

// Runs `f` on a connection of its own to the PostgreSQL database `url` names.
bool onDatabase(const QString& url, const std::function<bool(QSqlQuery&)>& f)
{
    const QUrl parsed(url);
    bool ok = false;
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(s("QPSQL"), s("beside"));
        sql.setHostName(parsed.host());
        sql.setPort(parsed.port(5432));
        sql.setDatabaseName(parsed.path().mid(1));
        sql.setUserName(parsed.userName());
        QSqlQuery q(sql);
        ok = sql.open() && f(q);
        sql.close();
    }
    QSqlDatabase::removeDatabase(s("beside"));
    return ok;
}

} // namespace

class ServiceInstances : public QObject {
    Q_OBJECT
public:
    ServiceInstances(QString db, QString skip) : m_db(std::move(db)), m_skip(std::move(skip)) {}

private:
    QString m_db;
    QString m_skip;
    QTemporaryDir m_dir;
    ServiceProcess a;
    ServiceProcess b;

private slots:
    void initTestCase()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        const QString db = m_db.isEmpty() ? s("sqlite:") + m_dir.filePath(s("shared.db")) : m_db;
        QVERIFY(a.start(db));
        QVERIFY(b.start(db));
    }

    void codesAndTokensWorkOnEither()
    {
        const QString phone = uniquePhone();
        const Reply challenge = a.post(s("auth/register"), registrationBody(phone));
        QVERIFY(challenge.ok());
        const QJsonValue id = challenge.json.value(s("request_id"));
        // A resend through the other instance, then wrong tries spread over both.
        QVERIFY(b.post(s("otp/resend"), {{s("request_id"), id}}).ok());
        const QString code = b.lastCode();
        const QString wrong = code == s("000000") ? s("000001") : s("000000");
        // The first code was replaced by the resend.
        if (a.lastCode() != code)
            QCOMPARE(a.post(s("auth/register/verify"), {{s("request_id"), id}, {s("code"), a.lastCode()}}).error(),
                     s("wrong_code"));
        QCOMPARE(b.post(s("auth/register/verify"), {{s("request_id"), id}, {s("code"), wrong}}).error(),
                 s("wrong_code"));
        const Reply done = a.post(s("auth/register/verify"), {{s("request_id"), id}, {s("code"), code}});
        QVERIFY2(done.ok(), qPrintable(done.message()));
        const QString token = done.json.value(s("token")).toString();
        QVERIFY(b.get(s("me"), token).ok());
        QVERIFY(b.post(s("auth/logout"), {}, token).ok());
        QCOMPARE(a.get(s("me"), token).status, 401);
    }

    // A dropped database connection (a PostgreSQL restart, say) is opened again on the next
    // request instead of failing every request until the service is restarted.
    void survivesDroppedDatabaseConnection()
    {
        if (m_db.isEmpty())
            QSKIP("only PostgreSQL connections can be cut from outside");
        const QString token = a.tokenFor(uniquePhone());
        QVERIFY(!token.isEmpty());
        QVERIFY(onDatabase(m_db, [](QSqlQuery& cut) {
            return cut.exec(s("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                              " WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        }));
        QVERIFY(a.get(s("me"), token).ok());
        QVERIFY(
            b.post(s("sync/push"), {{s("tables"), QJsonObject{{s("sales"), QJsonArray{syncRow(s("s1"), 1)}}}}}, token)
                .ok());
    }

    // A push finds the stored rows it merges with by their key, also on a new database whose
    // statistics do not know the shop yet: otherwise PostgreSQL reads every row of the shop for
    // each push, and a large first sync slows as it goes.
    void grownShopIsLookedUpByKey()
    {
        if (m_db.isEmpty())
            QSKIP("SQLite plans these look-ups by the key without statistics");
        const QString token = a.tokenFor(uniquePhone(), s("d1"));
        QVERIFY(!token.isEmpty());
        for (int push = 0; push < 6; ++push) {
            QJsonArray rows;
            for (int i = 0; i < 200; ++i)
                rows.append(
                    syncRow(QStringLiteral("grown-%1-%2").arg(push).arg(i), 1000 + i, {{s("name"), s("Rice")}}));
            QVERIFY(a.post(s("sync/push"), {{s("tables"), QJsonObject{{s("products"), rows}}}}, token).ok());
        }
        QString plan;
        QVERIFY(onDatabase(m_db, [&](QSqlQuery& q) {
            if (!q.exec(s("SELECT account_id FROM sync_rows WHERE row_id = 'grown-0-0'")) || !q.next())
                return false;
            const qint64 account = q.value(0).toLongLong();
            if (!q.exec(QStringLiteral("EXPLAIN SELECT data FROM sync_rows WHERE account_id = %1 AND tbl = 'products'"
                                       " AND row_id IN ('grown-5-1', 'grown-5-2')")
                            .arg(account)))
                return false;
            while (q.next())
                plan += q.value(0).toString() + QLatin1Char('\n');
            return true;
        }));
        QVERIFY2(plan.contains(s("sync_rows_pkey")), qPrintable(plan));
    }

    // Pushes race through both instances while a third device pulls along; it must end
    // with every row, none skipped behind its cursor.
    void concurrentPushesAreNotSkipped()
    {
        const QString phone = uniquePhone();
        const QString token = a.tokenFor(phone, s("d1"));
        QVERIFY(!token.isEmpty());
        QNetworkAccessManager net;
        const int batches = 16;
        const int perBatch = 40;
        int pending = 0;
        int failed = 0;
        for (int batch = 0; batch < batches; ++batch) {
            QJsonArray rows;
            for (int i = 0; i < perBatch; ++i)
                rows.append(syncRow(QStringLiteral("m%1-%2").arg(batch).arg(i), 1000 + i));
            const QByteArray body =
                QJsonDocument(QJsonObject{{s("tables"), QJsonObject{{s("stock_moves"), rows}}}}).toJson();
            QNetworkRequest request(QUrl((batch % 2 ? a : b).base() + s("sync/push")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            QNetworkReply* reply = net.post(request, body);
            ++pending;
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                    ++failed;
                --pending;
                reply->deleteLater();
            });
        }
        QSet<QString> seen;
        QJsonObject next;
        auto pullOnce = [&](ServiceProcess& via) {
            const Reply r = via.get(s("sync/pull"), token, cursors(next));
            QVERIFY(r.ok());
            for (const QJsonValue& row : r.json.value(s("tables")).toObject().value(s("stock_moves")).toArray())
                seen.insert(row.toObject().value(s("id")).toString());
            next = r.json.value(s("next")).toObject();
        };
        for (int round = 0; pending > 0 && round < 2000; ++round)
            pullOnce(round % 2 ? a : b);
        QTRY_COMPARE_WITH_TIMEOUT(pending, 0, 30000);
        QCOMPARE(failed, 0);
        for (int round = 0; round < 10; ++round)
            pullOnce(a);
        QCOMPARE(seen.size(), batches * perBatch);
    }
};

// A database of this program's own on the test server: cutting every connection to it must not
// cut those of the other service tests running beside it.
QString ownDatabase(const QString& server)
{
    if (server.isEmpty())
        return server;
    QUrl url(server);
    const QString name = QStringLiteral("tovik_instances_%1").arg(QCoreApplication::applicationPid());
    if (!onDatabase(server, [&](QSqlQuery& q) { return q.exec(QStringLiteral("CREATE DATABASE %1").arg(name)); }))
        qFatal("cannot create the test database %s", qPrintable(name));
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    {
        ServiceInstances onSqlite({}, {});
        failures += QTest::qExec(&onSqlite, argc, argv);
    }
    const QString pg = ownDatabase(qEnvironmentVariable("TOVIK_TEST_PG"));
    ServiceInstances onPostgres(pg, pg.isEmpty() ? s("TOVIK_TEST_PG is not set: no PostgreSQL server to test against "
                                                     "(scripts/test starts one)")
                                                 : QString());
    failures += QTest::qExec(&onPostgres, argc, argv);
    return failures;
}

#include "tst_service_instances.moc"
