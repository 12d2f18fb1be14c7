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
// went down and came back.
class RecordingProxy : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QString path;
        QByteArray query;
        QByteArray body;
    };

    explicit RecordingProxy(QObject* parent = nullptr);
    ~RecordingProxy() override;

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/api"
    // 0: no service behind the proxy (connections are dropped).
    void setTarget(quint16 port) { m_target = port; }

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
};

} // namespace tovik::test
