/*
 * Relays bytes between a client and a local service while reading the requests on the side. Each
 * accepted client gets a Link with both sockets, the bytes not yet parsed and the flag that its
 * answer is to be lost. Client bytes are parsed before they are forwarded, so the flag is set
 * before the service can answer. The first bytes that come back then close both sides instead of
 * being passed on.
 */
#include "support/lossy_proxy.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tovik::test {

// A child of the client socket, so it is deleted with it, and its upstream socket too. It is also
// the context of the relay's connections, which end with it.
struct LossyProxy::Link : QObject {
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    QByteArray pending;  // what the client sent that is not yet a whole request
    bool losing = false; // the answer now coming back is to be lost
};

LossyProxy::LossyProxy(quint16 target, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_target(target)
{
    // Port 0 lets the system pick a free port, which baseUrl reports.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &LossyProxy::accept);
}

LossyProxy::~LossyProxy() = default;

QString LossyProxy::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_server->serverPort()); }

QList<LossyProxy::Request> LossyProxy::requestsTo(const QString& path) const
{
    QList<Request> out;
    for (const Request& r : m_requests)
        if (r.path == path)
            out << r;
    return out;
}

void LossyProxy::accept()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        auto* link = new Link;
        link->setParent(client);
        link->client = client;
        link->upstream = new QTcpSocket(link);
        QPointer<Link> l(link);
        connect(link->upstream, &QTcpSocket::readyRead, link, [this, l] {
            const QByteArray bytes = l->upstream->readAll();
            if (!l->losing) {
                l->client->write(bytes);
                return;
            }
            // The service has answered: the client never hears it.
            ++m_lost;
            l->upstream->abort();
            l->client->disconnectFromHost();
        });
        connect(link->upstream, &QTcpSocket::disconnected, link, [l] { l->client->disconnectFromHost(); });
        connect(client, &QTcpSocket::readyRead, link, [this, l] {
            const QByteArray bytes = l->client->readAll();
            l->pending += bytes;
            parse(*l);
            // Must come after parse, which decides whether the answer to these bytes is lost.
            l->upstream->write(bytes);
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        link->upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }
}

// Splits the client's stream into requests by their headers and Content-Length.
void LossyProxy::parse(Link& link)
{
    QByteArray& buf = link.pending;
    // One read may hold several requests or just a piece of one; an unfinished piece stays in the
    // buffer for the next read.
    for (;;) {
        const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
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
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a length of 20, the
        // request is whole at 124 bytes. Without Content-Length the length is 0.
        if (buf.size() < headerEnd + 4 + length)
            return;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype q = target.indexOf('?');
        r.path = QString::fromUtf8(q < 0 ? target : target.left(q));
        r.body = buf.mid(headerEnd + 4, length);
        buf.remove(0, headerEnd + 4 + length);
        // The count is used up when the request is complete, not when its answer arrives.
        if (m_lose.value(r.path) > 0) {
            --m_lose[r.path];
            link.losing = true;
        }
        m_requests << r;
    }
}

} // namespace tovik::test
