#pragma once

#include "http_request.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace tovik::service {

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// Reads HTTP/1.1 requests from one socket (keep-alive, Content-Length bodies only) and
// answers each with the handler. Oversized or malformed input closes the connection after
// an error answer; an idle connection is closed after a while.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxHeaderBytes = 16 * 1024;

    HttpConnection(QTcpSocket* socket, HttpHandler handler, qsizetype maxBodyBytes, QObject* parent);

private:
    void _read();
    void _ackAtOnce();
    bool _parseHead();
    void _answer(const HttpResponse& response, bool close, bool disconnect = true);
    void _fail(int status, const QByteArray& error, const QByteArray& message);

    QTcpSocket* m_socket;
    HttpHandler m_handler;
    qsizetype m_maxBody;
    QByteArray m_buffer;
    HttpRequest m_request;
    bool m_haveHead = false;
    bool m_keepAlive = true;
    qsizetype m_bodyLength = 0;
    qsizetype m_discard = 0; // bytes of a refused body still to drop before closing
    QTimer m_idle;
};

} // namespace tovik::service
