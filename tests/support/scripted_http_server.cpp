/*
 * Answers HTTP requests on a loopback port from a table of responses keyed by path. Bytes gather
 * in a buffer kept per socket until a whole request is there; it is then recorded and answered
 * from the table, or with 404. The reply goes out through a timer and the connection is closed
 * after it. Everything runs on Qt's event loop, so the test has to keep that loop turning to get
 * an answer.
 */
#include "support/scripted_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace tovik::test {

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, so several servers can run side by side. Failing to
    // listen ends the process.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("scripted server could not listen: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
            // Buffers are keyed by socket address, so the entry must go with the socket: a later
            // socket at the same address would otherwise start with old bytes.
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                m_buffers.remove(s);
                s->deleteLater();
            });
        }
    });
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

quint16 ScriptedHttpServer::port() const { return m_server->serverPort(); }

QString ScriptedHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(port()); }

QString ScriptedHttpServer::refusedBaseUrl()
{
    // The system hands out a free port and gets it back at once, so connections are refused as
    // long as nothing else takes that port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

void ScriptedHttpServer::on(const QString& path, const Response& response) { m_script.insert(path, response); }

void ScriptedHttpServer::onJson(const QString& path, int status, const QByteArray& json)
{
    on(path, Response::with(status, json));
}

QList<ScriptedHttpServer::Seen> ScriptedHttpServer::requestsTo(const QString& path) const
{
    QList<Seen> out;
    for (const Seen& s : m_seen)
        if (s.path == path)
            out.append(s);
    return out;
}

void ScriptedHttpServer::readFrom(QTcpSocket* socket)
{
    // Runs for each chunk that arrives. An incomplete request stays in the buffer and is parsed
    // again from its start next time.
    QByteArray& buf = m_buffers[socket];
    buf += socket->readAll();
    const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
    Seen seen;
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    seen.method = start.value(0);
    const QByteArray target = start.value(1);
    const qsizetype q = target.indexOf('?');
    seen.path = QString::fromUtf8(q < 0 ? target : target.left(q));
    seen.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            seen.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A request without the header counts as having no body. With the headers ending at 100 and a
    // length of 20, 124 bytes are needed, 4 of them for the blank line.
    const qsizetype length = seen.headers.value("content-length", "0").toLongLong();
    if (buf.size() < headerEnd + 4 + length)
        return;
    seen.body = buf.mid(headerEnd + 4, length);
    buf.clear();
    m_seen.append(seen);
    answer(socket, seen);
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const Seen& seen)
{
    Response r;
    if (auto it = m_script.constFind(seen.path); it != m_script.constEnd())
        r = *it;
    else
        r = Response::with(404, R"({"ok":false,"message":"Not found","error":"not_found"})");
    if (r.neverAnswer)
        return;
    const QByteArray reply = "HTTP/1.1 " + QByteArray::number(r.status) + " Scripted\r\nContent-Type: " + r.contentType
                             + "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n"
                             + r.extraHeaders + "\r\n" + r.body;
    // The client may hang up during the delay, and the socket is then deleted; the guard turns
    // null and the reply is dropped.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(r.delayMs, this, [guard, reply] {
        if (!guard)
            return;
        guard->write(reply);
        guard->disconnectFromHost();
    });
}

} // namespace tovik::test
