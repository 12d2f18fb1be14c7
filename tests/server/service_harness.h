/*
 * Runs the service binary as a child process and turns test calls into blocking HTTP requests to
 * it. start() launches the process and reads the port from its standard output; base() builds URLs
 * from that port, so requests belong after a start() that returned true. The request helpers all
 * end in raw(), which waits in a local event loop and so needs a QCoreApplication to exist.
 * One-time codes travel by a side path: messages land in the outbox file, and lastCode() reads the
 * newest one so that registerAccount() can finish a sign-up.
 */
#pragma once
// Starts the real account service on 127.0.0.1 and speaks HTTP to it.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace tovik::test {

// Status stays 0 when no HTTP answer came, and json is empty when the body is not a JSON object.
struct Reply {
    int status = 0;
    QJsonObject json;
    QByteArray body; // the answer's text as it came
    // Both conditions must hold: a 200 whose body lacks a true "ok" does not count, nor does a
    // 201.
    bool ok() const { return status == 200 && json.value(QStringLiteral("ok")).toBool(); }
    QString error() const { return json.value(QStringLiteral("error")).toString(); }
    QString message() const { return json.value(QStringLiteral("message")).toString(); }
};

inline QString s(const char* text) { return QString::fromUtf8(text); }

// What the till sends to register a shop.
inline QJsonObject registrationBody(const QString& phone, const QString& password = QStringLiteral("secret1"),
                                    const QString& device = QStringLiteral("device-a"))
{
    return {{QStringLiteral("phone"), phone},
            {QStringLiteral("password"), password},
            {QStringLiteral("name"), QStringLiteral("Ali")},
            {QStringLiteral("shop_name"), QStringLiteral("Ali Store")},
            {QStringLiteral("device_uid"), device},
            {QStringLiteral("device_name"), QStringLiteral("Till 1")}};
}

// One running service process with its own outbox file.
class ServiceProcess {
public:
    // `db` empty: a new SQLite file in the temporary folder. The service binds a port of the
    // system's choosing and says which; nothing can take it in between.
    bool start(const QString& db = {}, const QStringList& extra = {}, const QString& outbox = {})
    {
        // A previous child ends first, so two never share the files. Clearing the port leaves
        // port() at 0 if this start fails.
        stop();
        m_port = 0;
        // The temporary folder lives as long as this object, so a second start() with default
        // arguments names the same outbox and database again. That is how a test restarts the
        // service on its existing data.
        m_outbox = outbox.isEmpty() ? m_dir.filePath(QStringLiteral("outbox.jsonl")) : outbox;
        m_db = db.isEmpty() ? QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("accounts.db")) : db;
        QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--db"),     m_db,
                         QStringLiteral("--outbox"), m_outbox};
        // A default is added only when the caller has not named the option. The check compares
        // whole list items, so pass the name and its value as two items.
        if (!extra.contains(QStringLiteral("--resend-after")))
            args << QStringLiteral("--resend-after") << QStringLiteral("0");
        // Many services run at once in a test run; each thread holds a database connection.
        if (!extra.contains(QStringLiteral("--threads")))
            args << QStringLiteral("--threads") << QStringLiteral("4");
        args << extra;
        m_process = std::make_unique<QProcess>();
        // Keeping the channels apart stops log text from breaking up the port line, and leaves
        // standard error to be printed if startup fails.
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(QStringLiteral(TOVIK_SERVICE_BIN), args);
        if (!m_process->waitForStarted(5000))
            return false;
        QByteArray out;
        static const QRegularExpression listening(QStringLiteral("listening on [^\\s]*:(\\d+)\\s"));
        QRegularExpressionMatch m;
        while (!(m = listening.match(QString::fromUtf8(out))).hasMatch()) {
            // The ten seconds apply to each wait for more output, not to the whole startup.
            if (!m_process->waitForReadyRead(10000)) {
                qWarning() << "service did not start:" << m_process->readAllStandardError();
                stop();
                return false;
            }
            // Text read here is used up, so standardOutput() later returns only what came after
            // it.
            out += m_process->readAllStandardOutput();
        }
        m_port = quint16(m.captured(1).toUInt());
        return m_port != 0;
    }

    ~ServiceProcess() { stop(); }

    void stop()
    {
        // Does nothing before the first start() or once the process has ended, so the destructor
        // may follow an explicit stop().
        if (m_process && m_process->state() != QProcess::NotRunning) {
            // Asks for an orderly exit first and forces it after five seconds. The destructor
            // calls this before the members go, so the child is dealt with before its folder is
            // removed.
            m_process->terminate();
            if (!m_process->waitForFinished(5000))
                m_process->kill();
            m_process->waitForFinished(2000);
        }
    }

    // Ends the process at once (SIGKILL), as a crash or a power cut would: no shutdown runs.
    void kill()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    bool running() const { return m_process && m_process->state() != QProcess::NotRunning; }

    QString base() const
    {
        return (m_trust.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
               + QStringLiteral("://127.0.0.1:%1/api/").arg(m_port);
    }
    // Speak HTTPS, trusting only this certificate.
    void useTls(const QSslCertificate& trusted) { m_trust = trusted; }
    quint16 port() const { return m_port; }
    QString db() const { return m_db; }
    QString outbox() const { return m_outbox; }
    QString dir() const { return m_dir.path(); }
    QByteArray standardOutput() { return m_process->readAllStandardOutput(); }

    // Messages the service delivered, oldest first.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        QFile file(m_outbox);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        // The file is read afresh on each call. Splitting "a\nb\n" gives three pieces, the last
        // empty, hence the blank check.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }

    QString lastCode() const
    {
        // Takes the newest message whatever phone it was for, so read the code before triggering
        // another message.
        const auto all = messages();
        return all.isEmpty() ? QString() : all.last().value(QStringLiteral("code")).toString();
    }

    Reply call(const QByteArray& method, const QString& path, const QJsonObject& body = {}, const QString& token = {},
               const QUrlQuery& query = {})
    {
        return raw(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), token, query);
    }

    Reply raw(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token = {},
              const QUrlQuery& query = {}, const QByteArray& idempotencyKey = {})
    {
        // The base ends in a slash, so paths start without one: "auth/login" becomes
        // /api/auth/login.
        QUrl url(base() + path);
        if (!query.isEmpty())
            url.setQuery(query);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        if (!idempotencyKey.isEmpty())
            request.setRawHeader("Idempotency-Key", idempotencyKey);
        if (!m_trust.isNull()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // Replaces the system's authorities instead of adding to them. Host checking still
            // applies, so the certificate must cover 127.0.0.1.
            tls.setCaCertificates({m_trust});
            request.setSslConfiguration(tls);
        }
        // Anything but "GET" goes out as a POST, and a GET drops the body.
        QNetworkReply* reply = method == "GET" ? m_net.get(request) : m_net.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Bounds the wait at 20 seconds. The loop is the timer's context object, so a timer still
        // pending is dropped when this function returns.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        // Error answers such as 401 are read like any other, so tests can check their status and
        // message.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.json = QJsonDocument::fromJson(out.body).object();
        reply->deleteLater();
        return out;
    }

    Reply get(const QString& path, const QString& token = {}, const QUrlQuery& query = {})
    {
        return call("GET", path, {}, token, query);
    }
    Reply post(const QString& path, const QJsonObject& body, const QString& token = {})
    {
        return call("POST", path, body, token);
    }
    // A POST with an "Idempotency-Key", as the tills send.
    Reply postKeyed(const QString& path, const QJsonObject& body, const QByteArray& key, const QString& token = {})
    {
        return raw("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token, {}, key);
    }

    // Registers (answering the code when one is asked) and answers the sign-in result.
    Reply registerAccount(const QString& phone, const QString& password = QStringLiteral("secret1"),
                          const QString& device = QStringLiteral("device-a"))
    {
        Reply r = post(QStringLiteral("auth/register"), registrationBody(phone, password, device));
        // Without a code request the first answer is already the result, be it a sign-in or a
        // refusal.
        if (!r.json.value(QStringLiteral("otp_required")).toBool())
            return r;
        return post(QStringLiteral("auth/register/verify"),
                    {{QStringLiteral("request_id"), r.json.value(QStringLiteral("request_id"))},
                     {QStringLiteral("code"), lastCode()}});
    }

    QString tokenFor(const QString& phone, const QString& device = QStringLiteral("device-a"))
    {
        // Empty when the registration failed, since the answer then has no token to read.
        return registerAccount(phone, QStringLiteral("secret1"), device).json.value(QStringLiteral("token")).toString();
    }

    Reply login(const QString& phone, const QString& password, const QString& device)
    {
        return post(QStringLiteral("auth/login"), {{QStringLiteral("phone"), phone},
                                                   {QStringLiteral("password"), password},
                                                   {QStringLiteral("device_uid"), device},
                                                   {QStringLiteral("device_name"), QStringLiteral("Till")}});
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QNetworkAccessManager m_net;
    quint16 m_port = 0;
    // Null means plain HTTP; base() and raw() both decide by it.
    QSslCertificate m_trust;
    QString m_outbox;
    QString m_db;
};

// Builds a sync row with the members every row carries.
inline QJsonObject syncRow(const QString& id, qint64 updatedAt, const QJsonObject& columns = {})
{
    // The columns go in first, so the id and updated_at arguments win over entries of the same
    // name.
    QJsonObject row = columns;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("updated_at"), updatedAt);
    return row;
}

// Turns each member into one query item: {"items": 5} becomes since[items]=5. A value that is not
// a whole number is sent as 0.
inline QUrlQuery cursors(const QJsonObject& next)
{
    QUrlQuery query;
    for (auto it = next.begin(); it != next.end(); ++it)
        query.addQueryItem(QStringLiteral("since[") + it.key() + QLatin1Char(']'),
                           QString::number(it.value().toInteger()));
    return query;
}

} // namespace tovik::test
