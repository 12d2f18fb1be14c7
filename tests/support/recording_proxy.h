#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace tovik::test {

// A pass-through proxy on 127.0.0.1 in front of a real HTTP service: every byte goes on
// unchanged, and each request the client sends is recorded (method, path, query, body).
// The target can be switched or taken away, which looks to the client like a service that
// went down and came back; an answer can be dropped after the service has acted on its request.
// Requests are recorded with their headers (names in lower case).
class RecordingProxy : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit RecordingProxy(QObject* parent = nullptr);
    ~RecordingProxy() override;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/api"
    // 0: no service behind the proxy (connections are dropped). Connections made to the
    // previous target are closed, as they would be by a network that went away.
    void setTarget(quint16 port);
    quint16 target() const { return m_target; }
    // How a dropped answer ends: after its status line, so the client knows it is lost; with
    // nothing at all (the connection reset, or closed as a network that drops a kept-alive
    // connection at the wrong moment does), so the client's network layer may send the request
    // again by itself.
    enum class Drop { AfterStatusLine, Silently, Closed };
    // The answer to the `n`th request from now (1: the next one; only requests `counted` when
    // given) never reaches the client: the service has acted on it, and the client sees its
    // connection closed. `dropped` runs then, before it is closed.
    void dropAnswer(int n, std::function<void()> dropped = {}, std::function<bool(const Request&)> counted = {},
                    Drop how = Drop::AfterStatusLine);

    // The next `count` answers to `path` ("/api/auth/login") never reach the client, which
    // sees its connection closed with nothing said (`Drop::Closed`).
    void loseAnswers(const QString& path, int count = 1) { m_lose[path] += count; }
    void keepAnswers(const QString& path) { m_lose.remove(path); }
    int lost() const { return m_lost; } // answers dropped so far

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& path) const;
    void clear() { m_requests.clear(); }
    // Called for each request before it is passed on.
    void onRequest(std::function<void(const Request&)> hook) { m_hook = std::move(hook); }

private:
    void accept();
    void parse(QTcpSocket* client);

    QTcpServer* m_server;
    quint16 m_target = 0;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<Request> m_requests;
    std::function<void(const Request&)> m_hook;
    QList<QTcpSocket*> m_clients;
    int m_dropIn = 0; // requests until the one whose answer is dropped; 0: none
    std::function<void()> m_dropped;
    std::function<bool(const Request&)> m_counted;
    Drop m_how = Drop::AfterStatusLine;
    QHash<QString, int> m_lose;
    int m_lost = 0;
};

} // namespace tovik::test
