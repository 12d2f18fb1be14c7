#pragma once

#include "http_request.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovik::service {

// Answers one whole request. Runs on one of the server's threads, several at once.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Looks at a request's head before its body is read (the body is empty); an answer given
// here is sent without reading the body, so a stranger cannot make the service take in
// megabytes for nothing.
using HttpHeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

struct HttpLimits {
    unsigned threads = 4;
    unsigned maxConnections = 1000;
    unsigned maxPerAddress = 50;
    unsigned headSeconds = 30;  // from the connection (or the last answer) to a whole request head
    unsigned bodySeconds = 120; // from the head to the whole body
    unsigned idleSeconds = 30;  // a connection quiet this long is closed
    qsizetype maxBodyBytes = 8 * 1024 * 1024;
    qsizetype headCheckFromBytes = 64 * 1024; // bodies announced larger than this meet the head check first
};

// The HTTP/1.1 listener: GNU libmicrohttpd with a pool of threads, connection limits in total
// and per address, deadlines for the head and the body of a request (not idle timers that each
// byte restarts), strict parsing, TLS.
class HttpServer {
public:
    HttpServer(HttpHandler handler, HttpHeadCheck headCheck, HttpLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Empty text on success, else why it failed: a certificate that does not match its key,
    // or an encrypted key, is refused here rather than failing every handshake later.
    QString useTls(const QString& certFile, const QString& keyFile);
    QString listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tovik::service
