// The service facing the internet: slow clients are cut at their deadlines while others are
// served, connections are limited per address, a large body needs a valid token before it is
// read, a push has a row limit, lengths are parsed strictly, and bad TLS stops the start.
#include "service_harness.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

using namespace tovik::test;

namespace {

// Gives null both when the source address cannot be bound and when the connection is not up within
// 5 seconds, so every caller checks the pointer before using it. A null `from` leaves the choice
// of source address to the system.
std::unique_ptr<QTcpSocket> connectTo(quint16 port, const QHostAddress& from = {})
{
    auto socket = std::make_unique<QTcpSocket>();
    // Binding has to come before connecting: it fixes the address the service sees for this
    // client, while the port is still picked by the system.
    if (!from.isNull() && !socket->bind(from))
        return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

// Everything the server sends until it closes (or `ms` pass).
QByteArray readUntilClosed(QTcpSocket& socket, int ms)
{
    QByteArray all;
    QElapsedTimer t;
    t.start();
    // The wait is cut into slices of 100 ms so that the time limit is looked at even when nothing
    // arrives. The waiting calls also process the socket's events, which is how a close by the
    // server shows up in `state()`.
    while (t.elapsed() < ms && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        all += socket.readAll();
    }
    // Bytes can still be buffered when the socket was already closed before the loop began; this
    // last read picks them up.
    return all + socket.readAll();
}

bool closedWithin(QTcpSocket& socket, int ms)
{
    // The received bytes are thrown away. Reading is only the means of noticing the close, since
    // the state does not change while nobody processes the socket.
    readUntilClosed(socket, ms);
    return socket.state() != QAbstractSocket::ConnectedState;
}

QByteArray rawAnswer(quint16 port, const QByteArray& request)
{
    // A failed connection gives an empty answer, which then fails the callers' check of the status
    // line. If the server keeps the connection open, whatever came within 3 seconds is returned.
    auto socket = connectTo(port);
    if (!socket)
        return {};
    socket->write(request);
    return readUntilClosed(*socket, 3000);
}

// A JSON POST from a chosen loopback address; answers the status.
int postFrom(quint16 port, const QHostAddress& from, const QString& path, const QJsonObject& body)
{
    auto socket = connectTo(port, from);
    if (!socket)
        return -1;
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // `Connection: close` lets the read below end as soon as the answer is complete instead of
    // using up its 5 seconds.
    socket->write("POST /api/" + path.toUtf8()
                  + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                    "Content-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(json.size()) + "\r\n\r\n" + json);
    const QByteArray answer = readUntilClosed(*socket, 5000);
    // The status follows the nine characters of "HTTP/1.1 ", so "HTTP/1.1 429 ..." gives 429. An
    // empty answer gives 0, which is distinct from the -1 of a connection that never came up.
    return answer.mid(9, 3).toInt();
}

QStringList limits(const char* flag, const char* value)
{
    return {QString::fromLatin1(flag), QString::fromLatin1(value)};
}

} // namespace

// Each test runs the service with its own options, mostly limits set low enough to be reached in
// seconds. No state passes from one test to the next: services, sockets and directories are locals
// of the test that needs them. Requests that must be malformed, incomplete or sent from another
// address go through the raw sockets above, the rest through `ServiceProcess`.
class TestServiceLimits : public QObject {
    Q_OBJECT

private slots:
    void slowClientsAreCutAtTheirDeadlines_data()
    {
        // `start` is sent once and `drip` over and over. The first row never sends the blank line
        // that ends the head. The second has a complete head but announces 1000 body bytes, and at
        // one byte per 200 ms the 8 seconds of the test bring about 40 of them.
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("drip");
        QTest::newRow("head a byte at a time")
            << QByteArray("GET /api/ping HTTP/1.1\r\nHost: x\r\nX-Slow: ") << QByteArray("a");
        QTest::newRow("body a byte at a time")
            << QByteArray("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{")
            << QByteArray(" ");
    }

    void slowClientsAreCutAtTheirDeadlines()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, drip);
        ServiceProcess svc;
        // Both deadlines are set, though each row runs into just one of them.
        QStringList flags = limits("--head-timeout", "2") + limits("--body-timeout", "2");
        QVERIFY(svc.start({}, flags));
        auto slow = connectTo(svc.port());
        QVERIFY(slow);
        slow->write(start);
        QElapsedTimer t;
        t.start();
        // A byte every 200 ms keeps an idle timer from ever firing; the deadline does not care.
        bool cut = false;
        // Four times the deadline is allowed before the test gives up. The other client's ping
        // falls between 500 and 800 ms, well before the 2 seconds are over, so it is answered
        // while the slow connection is still open.
        while (!cut && t.elapsed() < 8000) {
            slow->write(drip);
            slow->waitForBytesWritten(100);
            QTest::qWait(200);
            cut = slow->state() != QAbstractSocket::ConnectedState;
            // Another client is answered meanwhile.
            if (t.elapsed() > 500 && t.elapsed() < 800)
                QVERIFY(svc.get(s("ping")).ok());
        }
        QVERIFY2(cut, "the slow client was never cut");
        // The lower bound tells a deadline from an immediate refusal of the request. It stays
        // under 2 seconds because the service may have begun counting before `t` was started.
        QVERIFY(t.elapsed() >= 1500);
        QVERIFY(svc.get(s("ping")).ok());
    }

    void connectionsPerAddressAreLimited()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({}, limits("--max-per-address", "3")));
        // The sockets must stay alive here: destroying one closes its connection and frees a place
        // under the limit.
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(connectTo(svc.port()));
            QVERIFY(held.back());
        }
        // A connection counts as up for the client once the system has completed it, possibly
        // before the service has accepted it. The pause lets the service take in all three before
        // the fourth arrives.
        QTest::qWait(200);
        auto extra = connectTo(svc.port());
        // Either form of refusal will do: no connection at all, or one that is closed soon after
        // it was made.
        QVERIFY(!extra || closedWithin(*extra, 3000));
        held.clear();
        // The service learns of the closed sockets a little later, so the ping is repeated until a
        // place is free.
        QTRY_VERIFY_WITH_TIMEOUT(svc.get(s("ping")).ok(), 5000);
    }

    void largeBodyNeedsAValidTokenFirst()
    {
        ServiceProcess svc;
        QVERIFY(svc.start());
        auto socket = connectTo(svc.port());
        QVERIFY(socket);
        // Only the head is sent: the refusal comes without the 4 MB body.
        socket->write("POST /api/sync/push HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer not-a-token\r\n"
                      "Content-Type: application/json\r\nContent-Length: 4000000\r\n\r\n");
        // A service that waited for the announced body would send nothing in these 3 seconds, and
        // the empty answer would fail the next check.
        const QByteArray answer = readUntilClosed(*socket, 3000);
        QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.constData());
        QVERIFY(answer.contains("\"unauthorized\""));
    }

    void pushHasARowLimit()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({}, limits("--max-push-rows", "5")));
        const QString token = svc.tokenFor(s("03009998877"));
        const auto push = [&](int n) {
            QJsonArray rows;
            // `n` is part of the id, so the two pushes share no row: p5-0 to p5-4, then p6-0 to
            // p6-5.
            for (int i = 0; i < n; ++i)
                rows.append(QJsonObject{{s("id"), QStringLiteral("p%1-%2").arg(n).arg(i)}, {s("updated_at"), 1}});
            return svc.post(s("sync/push"), {{s("tables"), QJsonObject{{s("products"), rows}}}}, token);
        };
        // The limit itself is still allowed: with 5, a push of five rows passes and one of six is
        // refused.
        QVERIFY(push(5).ok());
        const Reply refused = push(6);
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.error(), s("too_many_rows"));
    }

    void lengthsAreStrict_data()
    {
        // Each value is made of whole header lines with their line ends; the test adds the blank
        // line and the body "{}". That body is two bytes long, so a lenient reading of "+2", "2x"
        // or the first of the two lengths would even fit it.
        QTest::addColumn<QByteArray>("headers");
        QTest::newRow("sign") << QByteArray("Content-Length: +2\r\n");
        QTest::newRow("two that differ") << QByteArray("Content-Length: 2\r\nContent-Length: 3\r\n");
        QTest::newRow("not a number") << QByteArray("Content-Length: 2x\r\n");
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n");
    }

    void lengthsAreStrict()
    {
        QFETCH(QByteArray, headers);
        ServiceProcess svc;
        QVERIFY(svc.start());
        const QByteArray answer =
            rawAnswer(svc.port(), "POST /api/auth/login HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n{}");
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
    }

    void nulInTheQueryIsRefused()
    {
        ServiceProcess svc;
        QVERIFY(svc.start());
        // The query decodes to since[products]=1 followed by a NUL character. No token is sent, so
        // the expected 400 has to come ahead of any refusal for the missing sign-in.
        const QByteArray answer =
            rawAnswer(svc.port(), "GET /api/sync/pull?since%5Bproducts%5D=1%00 HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
    }

    void wrongPasswordsFromElsewhereDoNotDelayTheOwner()
    {
        ServiceProcess svc;
        // With no code kinds switched on, registration and password sign-in finish in one request,
        // which leaves the password throttle as the thing under test.
        QVERIFY(svc.start({}, {s("--otp"), s("")}));
        const QString phone = s("03005554433");
        QVERIFY(svc.post(s("auth/register"), registrationBody(phone)).ok());
        const QHostAddress stranger(s("127.0.0.2"));
        // These answers are not checked, because the later ones may already be 429 instead of 401.
        // What counts is that the ninth try has to wait.
        for (int i = 0; i < 8; ++i)
            postFrom(svc.port(), stranger, s("auth/login"),
                     {{s("phone"), phone}, {s("password"), s("guess%1").arg(i)}, {s("device_uid"), s("x")}});
        QCOMPARE(postFrom(svc.port(), stranger, s("auth/login"),
                          {{s("phone"), phone}, {s("password"), s("guess")}, {s("device_uid"), s("x")}}),
                 429);
        // Same number, right password, other address, and no pause in between: a delay kept for
        // the number alone would refuse this one too.
        QVERIFY(svc.login(phone, s("secret1"), s("device-a")).ok());
    }

    void theHourlyLimitHoldsAcrossInstances()
    {
        // Two instances over one file, 30 code requests at once for one number, limit 10.
        QTemporaryDir dir;
        const QString db = s("sqlite:") + dir.filePath(s("shared.db"));
        ServiceProcess a;
        ServiceProcess b;
        QVERIFY(a.start(db, {s("--hourly-limit"), s("10"), s("--otp"), s("login_otp")}));
        QVERIFY(b.start(db, {s("--hourly-limit"), s("10"), s("--otp"), s("login_otp")}));
        const QString phone = s("03004443322");
        // Only `login_otp` is on, so registering sends no code and uses up none of the ten.
        QVERIFY(a.post(s("auth/register"), registrationBody(phone)).ok());
        QNetworkAccessManager net;
        QList<QNetworkReply*> replies;
        // Nothing waits between the requests, so they overlap. Odd ones go to `a` and even ones to
        // `b`, 15 each: if each instance counted for itself, 20 would be accepted instead of 10.
        for (int i = 0; i < 30; ++i) {
            QNetworkRequest request(QUrl((i % 2 ? a.base() : b.base()) + s("auth/login/otp")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
            replies << net.post(request, QJsonDocument(QJsonObject{{s("phone"), phone}, {s("device_uid"), s("d")}})
                                             .toJson(QJsonDocument::Compact));
        }
        // The macro runs the event loop between its checks, without which no reply would ever
        // finish.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }), 30000);
        int accepted = 0;
        for (QNetworkReply* r : replies) {
            accepted += r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            r->deleteLater();
        }
        QCOMPARE(accepted, 10);
        // The messages sent by both together match the accepted requests, so a refused request
        // sent nothing.
        QCOMPARE(a.messages().size() + b.messages().size(), 10);
    }

    void codesAreStoredUnderTheServiceKey()
    {
        // Declared before the service so that it is destroyed after it; the directory must not
        // vanish under a running process.
        QTemporaryDir dir;
        const QString file = dir.filePath(s("accounts.db"));
        ServiceProcess svc;
        QVERIFY(svc.start(s("sqlite:") + file, {s("--otp"), s("login_otp")}));
        const QString phone = s("03003332211");
        QVERIFY(svc.post(s("auth/register"), registrationBody(phone)).ok());
        const Reply challenge = svc.post(s("auth/login/otp"), {{s("phone"), phone}, {s("device_uid"), s("d")}});
        QVERIFY(challenge.ok());
        const QString id = challenge.json.value(s("request_id")).toString();
        const QString code = svc.lastCode();
        QString stored;
        {
            // The connection lives in a block of its own because both `copy` and `q` must be gone
            // before `removeDatabase`, or Qt warns that the connection is still in use.
            QSqlDatabase copy = QSqlDatabase::addDatabase(s("QSQLITE"), s("copy"));
            copy.setDatabaseName(file);
            QVERIFY(copy.open());
            QSqlQuery q(copy);
            QVERIFY(q.exec(s("SELECT code_hash FROM challenges WHERE id = '") + id + u'\''));
            QVERIFY(q.next());
            stored = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(s("copy"));
        // Not the plain digest a copy of the file could be searched with.
        const QString plain = QString::fromLatin1(
            QCryptographicHash::hash((id + u':' + code).toUtf8(), QCryptographicHash::Sha256).toHex());
        QVERIFY(!stored.isEmpty());
        QVERIFY(stored != plain);
        // The key lies next to the database, here as accounts.db.codekey.
        QVERIFY(QFile::exists(file + s(".codekey")));
        // The key outlives a restart: the code still works.
        svc.stop();
        QVERIFY(svc.start(s("sqlite:") + file, {s("--otp"), s("login_otp")}));
        // Id and code are those from before the restart. A key made anew at the second start would
        // no longer match the stored hash.
        QVERIFY(svc.post(s("auth/login/verify"), {{s("request_id"), id}, {s("code"), code}}).ok());
    }

    void badTlsStopsTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("key of another certificate") << s("mismatch");
        QTest::newRow("encrypted key") << s("encrypted");
    }

    void badTlsStopsTheStart()
    {
        QFETCH(QString, kind);
        const QString openssl = QStandardPaths::findExecutable(s("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed: no certificate to test TLS with");
        QTemporaryDir dir;
        // Makes a self-signed certificate `name`.pem with its key `name`.key; `more` decides
        // whether the key is encrypted. False if openssl fails or takes longer than 30 seconds.
        const auto make = [&](const QString& name, const QStringList& more) {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(openssl, QStringList{s("req"), s("-x509"), s("-newkey"), s("rsa:2048"), s("-keyout"),
                                         dir.filePath(name + s(".key")), s("-out"), dir.filePath(name + s(".pem")),
                                         s("-days"), s("2"), s("-subj"), s("/CN=127.0.0.1")}
                                 + more);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QVERIFY(make(s("a"), {s("-nodes")}));
        QString key = dir.filePath(s("a.key"));
        // The certificate passed to the service is a.pem in both rows; only the key changes. b.key
        // is a sound, readable key that belongs to another certificate.
        if (kind == QLatin1String("mismatch")) {
            QVERIFY(make(s("b"), {s("-nodes")}));
            key = dir.filePath(s("b.key"));
        } else {
            QVERIFY(make(s("c"), {s("-passout"), s("pass:secret")}));
            key = dir.filePath(s("c.key"));
        }
        // Run directly and not through `ServiceProcess`, since the exit code and the error text
        // are what is tested.
        QProcess p;
        p.start(s(TOVIK_SERVICE_BIN),
                {s("--listen"), s("127.0.0.1:0"), s("--db"), s("sqlite:") + dir.filePath(s("a.db")), s("--tls-cert"),
                 dir.filePath(s("a.pem")), s("--tls-key"), key});
        // A service that did start would keep running, and this wait would time out.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        const QByteArray said = p.readAllStandardError();
        // c.key does not belong to a.pem either, so the encrypted key must be reported before the
        // pair can be compared.
        QVERIFY2(said.contains(kind == QLatin1String("mismatch") ? "does not match" : "encrypted"), said.constData());
        QVERIFY(!p.readAllStandardOutput().contains("listening on"));
    }
};

QTEST_GUILESS_MAIN(TestServiceLimits)
#include "tst_service_limits.moc"
