/*
 * Serves HTTP/1.x requests on one socket, one after another. Incoming bytes collect in a buffer;
 * the head is parsed first, then the body is awaited by its declared length, and the handler is
 * called in place for the answer. Parsing state is kept between reads, so a request may arrive in
 * any number of pieces. A malformed or oversized request is answered here, without the handler,
 * and ends the connection.
 */
#include "http_connection.h"

#include <QTcpSocket>
#include <QUrl>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tovik::service {

namespace {

constexpr int idleMs = 30'000;

// A code without a case still gets a valid status line: 402 goes out as "402 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, HttpHandler handler, qsizetype maxBodyBytes, QObject* parent)
    : QObject(parent), m_socket(socket), m_handler(std::move(handler)), m_maxBody(maxBodyBytes)
{
    // The socket becomes a child of this object, so the deleteLater() on disconnect frees both.
    m_socket->setParent(this);
    // Answers go out at once instead of waiting for the client's acknowledgement.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, m_socket, &QTcpSocket::disconnectFromHost);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::_read);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_idle.start();
    // Bytes that came in before readyRead was connected raise no new signal, so they are read now.
    _read();
}

// Clients that write headers and body separately (Qt's own does) would otherwise wait for our
// delayed acknowledgement before sending the body: 40 ms per request on Linux.
void HttpConnection::_ackAtOnce()
{
#ifdef __linux__
    // Linux does not keep quick acknowledgement on for good, so it is set again at each read.
    const int fd = int(m_socket->socketDescriptor());
    const int on = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

void HttpConnection::_read()
{
    m_idle.start();
    _ackAtOnce();
    if (m_discard > 0) {
        // Reading the refused body lets the client see the answer instead of a reset.
        m_discard -= m_socket->read(m_discard).size();
        if (m_discard <= 0)
            m_socket->disconnectFromHost();
        return;
    }
    m_buffer += m_socket->readAll();
    // One read may hold several requests, so the loop goes on until the buffer lacks a full one.
    // The state check stops it once the socket is closing.
    while (m_socket->state() == QAbstractSocket::ConnectedState) {
        if (!m_haveHead) {
            if (!_parseHead())
                return;
        }
        // The parsed head stays in m_request and m_haveHead stays true, so the next read goes on
        // waiting for the body without parsing again.
        if (m_buffer.size() < m_bodyLength)
            return;
        // Only the declared length is taken; what follows it is the start of the next request.
        m_request.body = m_buffer.left(m_bodyLength);
        m_buffer.remove(0, m_bodyLength);
        m_haveHead = false;
        const HttpResponse response = m_handler(m_request);
        _answer(response, !m_keepAlive);
        if (!m_keepAlive)
            return;
    }
}

// Reads the request line and headers once they are complete; false while more is needed
// or after the connection was failed.
bool HttpConnection::_parseHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit is also checked without an end of headers, or a client that never sends one
        // could grow the buffer without bound.
        if (m_buffer.size() > maxHeaderBytes)
            _fail(431, "bad_request", "Request failed");
        return false;
    }
    if (end > maxHeaderBytes) {
        _fail(431, "bad_request", "Request failed");
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // The request line must split into exactly three pieces, as "GET /a HTTP/1.1" does. A doubled
    // space makes a fourth, empty piece and gives 400.
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
        _fail(400, "bad_request", "Request failed");
        return false;
    }
    // Starts from an empty request so that no header of the previous one on this connection
    // carries over.
    m_request = HttpRequest();
    m_request.method = first[0];
    const QUrl url = QUrl::fromEncoded(first[1]);
    m_request.path = url.path();
    // The query is split while still encoded, so a "%26" inside a value is not taken for a
    // separator.
    m_request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Names are stored in lower case, so every lookup must use lower case too.
        m_request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const QByteArray connection = m_request.headers.value("connection").toLower();
    // HTTP/1.1 stays open unless the client says "close"; other versions close unless it says
    // "keep-alive".
    m_keepAlive = first[2] == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    // Bodies are delimited by Content-Length alone, so one sent with a transfer encoding is
    // refused.
    if (m_request.headers.contains("transfer-encoding")) {
        _fail(411, "bad_request", "Request failed");
        return false;
    }
    bool ok = true;
    const QByteArray length = m_request.headers.value("content-length", "0");
    m_bodyLength = length.toLongLong(&ok);
    if (!ok || m_bodyLength < 0) {
        _fail(400, "bad_request", "Request failed");
        return false;
    }
    if (m_bodyLength > m_maxBody) {
        // Counted before the buffer is cleared, as these bytes need no discarding later. With a
        // limit of 1000, a declared 5000 and 200 buffered, 4800 are left to read away. Above 8000
        // left, or with nothing left, the connection closes at once.
        const qsizetype buffered = m_buffer.size();
        HttpResponse response;
        response.status = 413;
        response.body = R"({"ok":false,"error":"too_large","message":"Request failed"})";
        m_buffer.clear();
        _answer(response, true, false);
        m_discard = m_bodyLength - buffered;
        if (m_discard <= 0 || m_discard > 8 * m_maxBody)
            m_socket->disconnectFromHost();
        m_keepAlive = false;
        return false;
    }
    m_haveHead = true;
    // Clients that ask before sending a body (curl does for larger ones) get the go-ahead.
    if (m_request.headers.value("expect").toLower() == "100-continue" && m_buffer.size() < m_bodyLength)
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    return true;
}

// `close` sets the header; `disconnect` is false only for the refused body, where the socket must
// stay open to read the rest. disconnectFromHost() still lets Qt write out pending data first.
void HttpConnection::_answer(const HttpResponse& response, bool close, bool disconnect)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status)
                     + "\r\nContent-Type: " + response.contentType + "; charset=utf-8\r\nContent-Length: "
                     + QByteArray::number(response.body.size()) + "\r\nCache-Control: no-store\r\n";
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    out += response.body;
    m_socket->write(out);
    if (close && disconnect)
        m_socket->disconnectFromHost();
}

// Both texts go into the JSON unescaped, so pass only plain text without quotes or backslashes.
// The buffer is dropped because the start of a next request can no longer be told.
void HttpConnection::_fail(int status, const QByteArray& error, const QByteArray& message)
{
    HttpResponse response;
    response.status = status;
    response.body = R"({"ok":false,"error":")" + error + R"(","message":")" + message + "\"}";
    m_buffer.clear();
    _answer(response, true);
}

} // namespace tovik::service
