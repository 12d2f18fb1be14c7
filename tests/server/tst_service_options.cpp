// The account service's command line: which codes it asks for, its limits, legal texts,
// TLS, restarts on the same file, and what it refuses to start with.
#include "service_cases.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>

using namespace tovik::test;

// Most tests start the real service with the options in question and look at its answers over
// HTTP. Command lines that must be refused, and `--help`, run the program through a plain
// `QProcess`, because there the exit code and the printed text matter. Where data must outlast one
// service, a temporary directory holds the file and a second process is started on it.
class ServiceOptions : public QObject {
    Q_OBJECT

private slots:
    void withoutCodes()
    {
        ServiceProcess svc;
        // An empty list switches every kind of code off, which is different from leaving the
        // option out.
        QVERIFY(svc.start({}, {s("--otp"), s("")}));
        const QJsonObject otp = svc.get(s("auth/config")).json.value(s("otp")).toObject();
        // The default of `true` makes a missing key fail as well: each kind must be present and
        // false.
        for (const char* kind : {"registration", "new_device", "login_otp", "reset_sms", "reset_email"})
            QCOMPARE(otp.value(s(kind)).toBool(true), false);
        const QString phone = uniquePhone();
        // The token comes with the answer itself, with no request id and no code in between. The
        // sign-in below gets one too, although its device was not used before.
        QVERIFY(svc.post(s("auth/register"), registrationBody(phone)).json.contains(s("token")));
        QVERIFY(svc.login(phone, s("secret1"), s("new-device")).json.contains(s("token")));
        const Reply otpLogin = svc.post(s("auth/login/otp"), {{s("phone"), phone}, {s("device_uid"), s("d")}});
        QCOMPARE(otpLogin.status, 403);
        QCOMPARE(otpLogin.message(), s("Sign-in with an SMS code is not available."));
        // One body for each reset channel; both must be refused with the same text.
        for (const QJsonObject& body : {QJsonObject{{s("phone"), phone}, {s("channel"), s("sms")}},
                                        QJsonObject{{s("email"), s("a@b.pk")}, {s("channel"), s("email")}}}) {
            const Reply r = svc.post(s("auth/forgot"), body);
            QCOMPARE(r.status, 403);
            QCOMPARE(r.message(), s("Password reset is not available on this server. Please contact support."));
        }
        // Checked last, so that it covers all the requests above: none of them may have sent a
        // message.
        QVERIFY(svc.messages().isEmpty());
    }

    void someCodes()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({}, {s("--otp"), s("registration,reset_sms")}));
        const QJsonObject otp = svc.get(s("auth/config")).json.value(s("otp")).toObject();
        // The whole object is compared, so an extra kind fails as much as a missing one. Kinds not
        // named in the option are reported as false, not left out.
        QCOMPARE(otp, QJsonObject({{s("registration"), true},
                                   {s("new_device"), false},
                                   {s("login_otp"), false},
                                   {s("reset_sms"), true},
                                   {s("reset_email"), false}}));
    }

    void hourlyLimitPerNumber()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({}, {s("--hourly-limit"), s("2")}));
        // This number is never registered. The reset request is accepted all the same, and it
        // counts towards the limit.
        const QString stranger = uniquePhone();
        const QJsonObject forgot{{s("phone"), stranger}, {s("channel"), s("sms")}};
        QVERIFY(svc.post(s("auth/forgot"), forgot).ok());
        const Reply second = svc.post(s("auth/forgot"), forgot);
        QVERIFY(svc.post(s("otp/resend"), {{s("request_id"), second.json.value(s("request_id"))}}).status == 429);
        // The same number in its international form: the leading zero is dropped and the country
        // code put in front, so 03005554433 would become +92 3005554433.
        const QJsonObject sameNumber{{s("phone"), QString(s("+92 ") + stranger.mid(1))}, {s("channel"), s("sms")}};
        const Reply third = svc.post(s("auth/forgot"), sameNumber);
        // The refusal shows that both spellings are counted as one number; otherwise this would be
        // the first message to a new one.
        QCOMPARE(third.status, 429);
        QCOMPARE(third.message(), s("Too many messages in the last hour. Please wait a little."));
        // Another number is not affected.
        QVERIFY(svc.post(s("auth/forgot"), {{s("phone"), uniquePhone()}, {s("channel"), s("sms")}}).ok());
    }

    void resendWaits()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({}, {s("--resend-after"), s("60")}));
        const Reply challenge = svc.post(s("auth/register"), registrationBody(uniquePhone()));
        QCOMPARE(challenge.json.value(s("resend_in")).toInt(), 60);
        const Reply early = svc.post(s("otp/resend"), {{s("request_id"), challenge.json.value(s("request_id"))}});
        QCOMPARE(early.status, 429);
        // The seconds are matched as digits and not as 60, because some time may have passed since
        // the code was sent.
        QVERIFY2(QRegularExpression(s("^Too many attempts\\. Wait (\\d+)s\\.$")).match(early.message()).hasMatch(),
                 qPrintable(early.message()));
        // Codes are also printed for whoever runs the service.
        QVERIFY(svc.standardOutput().contains(svc.lastCode().toLatin1()));
    }

    void signInFailuresAreThrottled()
    {
        // Five wrong passwords cost nothing; then each try waits longer after the last failure,
        // and the right password too must wait its turn (no lock a stranger renews for good).
        ServiceProcess svc;
        QVERIFY(svc.start({}, {s("--otp"), s("")}));
        const QString phone = uniquePhone();
        QVERIFY(svc.post(s("auth/register"), registrationBody(phone)).ok());
        // All five must be 401. A 429 among them would mean that the delay starts too early.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(svc.login(phone, s("wrong-password"), s("device-a")).status, 401);
        // The password is right here, yet the wait after the fifth failure applies before it can
        // help.
        const Reply waiting = svc.login(phone, s("secret1"), s("device-a"));
        QCOMPARE(waiting.status, 429);
        QCOMPARE(waiting.message(), s("Too many attempts. Wait 1s."));
        // A little more than the announced second, so that the next try is judged by its password
        // again.
        QTest::qWait(1100);
        QCOMPARE(svc.login(phone, s("wrong-password"), s("device-a")).status, 401);
        // That was the sixth failure, and the wait has grown from 1 second to 2.
        QCOMPARE(svc.login(phone, s("secret1"), s("device-a")).message(), s("Too many attempts. Wait 2s."));
        QTest::qWait(2100);
        // Once the 2 seconds are over the right password works, with no other step to unlock the
        // account.
        QVERIFY(svc.login(phone, s("secret1"), s("device-a")).ok());
    }

    void legalTexts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(s("legal.json"));
        // Covers a section with a heading, a plain string and a section whose heading is empty;
        // all three must come back unchanged.
        const QJsonObject texts{{s("terms"), QJsonArray{QJsonArray{s("Acceptance"), s("By using...")}}},
                                {s("updated"), s("1 December 2026")},
                                {s("privacy_ur"), QJsonArray{QJsonArray{s(""), s("body")}}}};
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(texts).toJson());
        file.close();
        ServiceProcess svc;
        QVERIFY(svc.start({}, {s("--legal"), path}));
        // The answer is the content of the file with `ok` added at the top level, and nothing else
        // may differ.
        QJsonObject expected = texts;
        expected.insert(s("ok"), true);
        QCOMPARE(svc.get(s("legal")).json, expected);

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Valid JSON but an array where an object is needed, so parsing alone does not reveal the
        // mistake. The service must refuse to start instead of serving it.
        file.write("[1, 2]");
        file.close();
        ServiceProcess refused;
        QVERIFY(!refused.start({}, {s("--legal"), path}));
    }

    void restartKeepsAccounts()
    {
        QTemporaryDir dir;
        const QString db = s("sqlite:") + dir.filePath(s("accounts.db"));
        const QString phone = uniquePhone();
        {
            // The block ends the first service before the second one opens the same file.
            ServiceProcess first;
            QVERIFY(first.start(db, {s("--otp"), s("")}));
            QVERIFY(first.post(s("auth/register"), registrationBody(phone)).ok());
        }
        ServiceProcess second;
        QVERIFY(second.start(db, {s("--otp"), s("")}));
        QVERIFY(second.login(phone, s("secret1"), s("device-a")).ok());
        // Stopped before the file is changed from outside, so that the edit does not meet a
        // running service.
        second.stop();

        // A database from a newer service is left alone.
        {
            QSqlDatabase sql = QSqlDatabase::addDatabase(s("QSQLITE"), s("newer"));
            // Drops the seven characters of "sqlite:", since the driver wants the bare path.
            sql.setDatabaseName(db.mid(7));
            QVERIFY(sql.open());
            // 99 stands for a schema later than the one this service knows.
            QSqlQuery(sql).exec(s("UPDATE meta SET value = '99' WHERE key = 'schema_version'"));
            sql.close();
        }
        // The block above has released `sql` by now, as Qt requires before a connection is
        // removed.
        QSqlDatabase::removeDatabase(s("newer"));
        ServiceProcess third;
        QVERIFY(!third.start(db));
    }

    void oversizedBody()
    {
        ServiceProcess svc;
        QVERIFY(svc.start());
        // 9 MiB of spaces, sent without a token. The expected answer is 413 and not 401, so the
        // size is refused whoever is asking.
        const Reply r = svc.raw("POST", s("sync/push"), QByteArray(9 * 1024 * 1024, ' '));
        QCOMPARE(r.status, 413);
        QCOMPARE(r.json.value(s("ok")).toBool(true), false);
        // The refusal concerns that one request; the service goes on answering others.
        QVERIFY(svc.get(s("ping")).ok());
    }

    // A client that waits for the go-ahead before its body is not kept waiting.
    void expectContinue()
    {
        ServiceProcess svc;
        QVERIFY(svc.start());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, svc.port());
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray body = "{\"phone\":\"x\"}";
        // The head announces the 13 bytes of `body` but none of them are sent yet. A service that
        // waited for them first would stay silent, and the wait below would fail.
        socket.write("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n");
        QVERIFY(socket.waitForReadyRead(500));
        // Reading here also takes the interim answer out of the buffer, so that `answer` below
        // begins with the final status line.
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 100 Continue"));
        socket.write(body);
        QByteArray answer;
        // The answer may arrive in pieces and the connection may stay open afterwards, so the
        // closing brace of the JSON marks the end.
        while (!answer.contains("}") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        QVERIFY(answer.startsWith("HTTP/1.1 400"));
        QVERIFY(answer.contains("\"ok\":false"));
    }

    void tls()
    {
        const QString openssl = QStandardPaths::findExecutable(s("openssl"));
        if (openssl.isEmpty())
            QSKIP("openssl is not installed: no certificate to test TLS with");
        QTemporaryDir dir;
        const QString cert = dir.filePath(s("cert.pem"));
        const QString key = dir.filePath(s("key.pem"));
        QProcess make;
        make.setStandardOutputFile(QProcess::nullDevice());
        make.setStandardErrorFile(QProcess::nullDevice());
        // The address is also given as a subject alternative name, because TLS clients check the
        // host they connect to against those names.
        make.start(openssl, {s("req"), s("-x509"), s("-newkey"), s("rsa:2048"), s("-nodes"), s("-keyout"), key,
                             s("-out"), cert, s("-days"), s("2"), s("-subj"), s("/CN=127.0.0.1"), s("-addext"),
                             s("subjectAltName=IP:127.0.0.1")});
        QVERIFY(make.waitForFinished(30000));
        QCOMPARE(make.exitCode(), 0);
        QFile pem(cert);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        ServiceProcess svc;
        // The certificate is self-signed, so no authority known to the client vouches for it; the
        // harness is handed the certificate itself.
        svc.useTls(QSslCertificate(pem.readAll()));
        QVERIFY(svc.start({}, {s("--tls-cert"), cert, s("--tls-key"), key}));
        // The number has to be changed here whenever the service raises its API version.
        QCOMPARE(svc.get(s("ping")).json.value(s("api_version")).toInt(), 8);
    }

    void refusedCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no db") << QStringList{s("--listen"), s("127.0.0.1:0")};
        QTest::newRow("unknown code kind") << QStringList{s("--db"), s("sqlite:/tmp/x.db"), s("--otp"), s("sms")};
        QTest::newRow("bad listen") << QStringList{s("--db"), s("sqlite:/tmp/x.db"), s("--listen"), s("localhost")};
        QTest::newRow("other database") << QStringList{s("--db"), s("mysql://u@h/db"), s("--listen"), s("127.0.0.1:0")};
        QTest::newRow("key without cert") << QStringList{s("--db"), s("sqlite:/tmp/x.db"), s("--tls-key"), s("k.pem")};
        // A complete, acceptable command line. The rows below add to it, so that the refusal can
        // only come from the options they add.
        const QStringList db{s("--db"), s("sqlite:") + QDir::tempPath() + s("/tovik-options-x.db"), s("--listen"),
                             s("127.0.0.1:0")};
        QTest::newRow("sms gateway without key") << db + QStringList{s("--sms-gateway-url"), s("https://sms.example/")};
        // TOPSECRET is a marker: it is passed as a secret here and in the PayFast row, and the
        // test then looks for it in the error output.
        QTest::newRow("sms gateway not http") << db
                                                     + QStringList{s("--sms-gateway-url"), s("ftp://sms.example/"),
                                                                   s("--sms-gateway-key"), s("TOPSECRET")};
        QTest::newRow("missing environment file") << db + QStringList{s("--env-file"), s("/nonexistent/tovik.env")};
        QTest::newRow("half of payfast") << db
                                                + QStringList{s("--payfast-merchant-id"), s("M1"),
                                                              s("--payfast-secret"), s("TOPSECRET")};
        QTest::newRow("missing packages file")
            << db + QStringList{s("--sms-packages"), s("/nonexistent/packages.json")};
    }

    void refusedCommandLines()
    {
        QFETCH(QStringList, args);
        QProcess p;
        p.start(s(TOVIK_SERVICE_BIN), args);
        // A command line that was accepted would leave the service running, and this wait would
        // fail after 10 seconds.
        QVERIFY(p.waitForFinished(10000));
        QVERIFY(p.exitCode() != 0);
        const QByteArray error = p.readAllStandardError();
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains("TOPSECRET"), error.constData()); // a refusal never repeats a secret
    }

    void help()
    {
        QProcess p;
        p.start(s(TOVIK_SERVICE_BIN), {s("--help")});
        QVERIFY(p.waitForFinished(10000));
        // Asking for help is not an error: the exit code is 0 and the text goes to standard
        // output, unlike the refusals above.
        QCOMPARE(p.exitCode(), 0);
        const QByteArray text = p.readAllStandardOutput();
        // A selection, not the full list; other options used in these tests, such as
        // `--hourly-limit`, are not looked for.
        for (const char* flag : {"--listen", "--db", "--otp", "--outbox", "--legal", "--tls-cert", "--tls-key"})
            QVERIFY2(text.contains(flag), flag);
    }
};

// Provides `main` with a `QCoreApplication`, which gives the network requests their event loop
// without needing a display.
QTEST_GUILESS_MAIN(ServiceOptions)
#include "tst_service_options.moc"
