/*
 * Relays local HTTP connections to a service whose port may change, and records the requests it
 * parses. Client bytes go through parse before they are forwarded, so parse can mark the client
 * socket in time for the answer. The marks are dynamic properties: loseAnswer and dropAnswer
 * decide what becomes of the next bytes from the service, and dropping silences what follows.
 * Unparsed bytes and open clients are tracked per socket until it disconnects.
 */
#include "support/recording_proxy.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace tovik::test {

RecordingProxy::RecordingProxy(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &RecordingProxy::accept);
}

RecordingProxy::~RecordingProxy() = default;

quint16 RecordingProxy::port() const { return m_server->serverPort(); }

QString RecordingProxy::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(port()); }

void RecordingProxy::setTarget(quint16 port)
{
    // With the same port, open connections are left alone. Otherwise they are cut, since each is
    // tied to the old port through its upstream socket; a client that connects again gets the new
    // one.
    if (port == m_target)
        return;
    m_target = port;
    const QList<QTcpSocket*> open = m_clients; // an abort takes the socket off the list
    for (QTcpSocket* client : open)
        client->abort();
}

// Arms one drop and replaces the plan before it. `n` counts requests from now on, 1 being the
// next, and only those `counted` accepts; 0 arms nothing. `dropped` runs once, when the answer
// arrives and before the client's connection is cut.
void RecordingProxy::dropAnswer(int n, std::function<void()> dropped, std::function<bool(const Request&)> counted,
                                Drop how)
{
    m_how = how;
    m_dropIn = n;
    m_dropped = std::move(dropped);
    m_counted = std::move(counted);
}

QList<RecordingProxy::Request> RecordingProxy::requestsTo(const QString& path) const
{
    QList<Request> out;
    for (const Request& r : m_requests)
        if (r.path == path)
            out << r;
    return out;
}

void RecordingProxy::accept()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        // With no target set, the client sees a broken connection instead of an HTTP error.
        if (m_target == 0) {
            client->abort();
            client->deleteLater();
            continue;
        }
        // A child of the client socket, so it goes when the client is deleted.
        auto* upstream = new QTcpSocket(client);
        m_clients << client;
        QPointer<QTcpSocket> c(client);
        connect(upstream, &QTcpSocket::readyRead, client, [this, c, upstream] {
            if (!c)
                return;
            if (c->property("loseAnswer").toBool()) {
                // The service has answered: the client never hears it.
                upstream->readAll();
                c->setProperty("loseAnswer", false);
                // Set before the abort, which emits disconnected at once; that handler would
                // otherwise treat it as the service closing the connection.
                c->setProperty("dropping", true);
                ++m_lost;
                upstream->abort();
                c->disconnectFromHost();
                return;
            }
            if (c->property("dropAnswer").toBool()) {
                // Only the status line gets through: the client knows the answer is lost and does
                // not send the request again on its own, so a run with a seed stays the same.
                const QByteArray answer = upstream->readAll();
                c->setProperty("dropAnswer", false);
                c->setProperty("dropping", true);
                ++m_lost;
                // Emptied before the call, so the callback cannot run a second time.
                if (auto dropped = std::exchange(m_dropped, {}))
                    dropped();
                // Three ways to drop: an abrupt abort, an orderly close without a byte, or the
                // status line followed by a close.
                if (m_how == Drop::Silently)
                    return c->abort();
                if (m_how == Drop::Closed) {
                    upstream->abort();
                    c->disconnectFromHost();
                    return;
                }
                // The 2 keeps the line end: for "HTTP/1.1 200 OK" the break is at 15, so 17 bytes
                // go out.
                c->write(answer.left(answer.indexOf("\r\n") + 2));
                c->flush();
                c->disconnectFromHost();
                return;
            }
            // After a status line the upstream socket is still open, so the rest of the answer may
            // yet arrive; it is read and thrown away.
            if (c->property("dropping").toBool()) {
                upstream->readAll();
                return;
            }
            c->write(upstream->readAll());
        });
        // A connection whose answer is being dropped closes on its own, after the status line.
        connect(upstream, &QTcpSocket::disconnected, client, [c] {
            if (c && !c->property("dropping").toBool())
                c->disconnectFromHost();
        });
        // A target that refuses the connection ends up here, and the client's connection is
        // aborted in turn.
        connect(upstream, &QTcpSocket::errorOccurred, client, [c] {
            if (c && !c->property("dropping").toBool())
                c->abort();
        });
        connect(client, &QTcpSocket::readyRead, this, [this, client, upstream] {
            const QByteArray bytes = client->readAll();
            m_pending[client] += bytes;
            parse(client);
            upstream->write(bytes);
        });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            m_pending.remove(client);
            m_clients.removeAll(client);
            client->deleteLater();
        });
        // Returns at once; what the client sends before the connection stands waits in the
        // upstream socket's write buffer.
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }
}

// Splits the client's stream into requests by their headers and Content-Length.
void RecordingProxy::parse(QTcpSocket* client)
{
    QByteArray& buf = m_pending[client];
    for (;;) {
        const int headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        Request r;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const qsizetype length = r.headers.value("content-length").toLongLong();
        // Nothing is taken from the buffer until headers, blank line and body are all there, so a
        // request split over several reads is recorded once.
        if (buf.size() < headerEnd + 4 + length)
            return;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        const QByteArray target = first.value(1);
        const int q = target.indexOf('?');
        r.path = QString::fromUtf8(q < 0 ? target : target.left(q));
        r.query = q < 0 ? QByteArray() : target.mid(q + 1);
        r.body = buf.mid(headerEnd + 4, length);
        buf.remove(0, headerEnd + 4 + length);
        m_requests << r;
        if (m_lose.value(r.path) > 0) {
            --m_lose[r.path];
            client->setProperty("loseAnswer", true);
        }
        // The order of the tests matters: the filter is asked only while a drop is armed, and only
        // accepted requests lower the count. With n = 2 and a filter on one path, other requests
        // leave it at 2, the first match makes it 1 and the second makes it 0 and marks this
        // client. Without a filter every request counts.
        if (m_dropIn > 0 && (!m_counted || m_counted(r)) && --m_dropIn == 0)
            client->setProperty("dropAnswer", true);
        // Called after the request is recorded but before the bytes that completed it are
        // forwarded.
        if (m_hook)
            m_hook(r);
    }
}

} // namespace tovik::test
