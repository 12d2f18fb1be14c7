#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace tovik::test {

// A proxy on 127.0.0.1 in front of a real HTTP service that can lose answers: a request to a
// path marked with `loseAnswers` reaches the service and is answered there, but the proxy
// closes the client's connection instead of passing the answer on, as a network that drops
// a kept-alive connection at the wrong moment does. Every request is recorded with its headers.
class LossyProxy : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit LossyProxy(quint16 target, QObject* parent = nullptr);
    ~LossyProxy() override;

    QString baseUrl() const; // "http://127.0.0.1:<port>/api"
    // The next `count` answers to `path` ("/api/auth/login") are lost.
    void loseAnswers(const QString& path, int count = 1) { m_lose[path] += count; }
    void keepAnswers(const QString& path) { m_lose.remove(path); }

    QList<Request> requestsTo(const QString& path) const;
    int lost() const { return m_lost; }

private:
    struct Link;
    void accept();
    void parse(Link& link);

    QTcpServer* m_server;
    quint16 m_target;
    QHash<QString, int> m_lose;
    QList<Request> m_requests;
    int m_lost = 0;
};

} // namespace tovik::test
