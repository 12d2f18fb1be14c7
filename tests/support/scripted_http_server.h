#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace tovik::test {

// A tiny HTTP/1.1 responder on 127.0.0.1 for client tests that need answers the real
// service never gives: each path answers with what the test scripted for it.
class ScriptedHttpServer : public QObject {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool neverAnswer = false; // keep the connection open and say nothing
        int delayMs = 0;
        QByteArray extraHeaders; // whole header lines, each ending in "\r\n"

        static Response with(int status, QByteArray body, QByteArray contentType = "application/json")
        {
            Response r;
            r.status = status;
            r.body = std::move(body);
            r.contentType = std::move(contentType);
            return r;
        }
    };
    struct Seen {
        QByteArray method;
        QString path;                          // without the query
        QByteArray query;                      // as sent, still encoded
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>/api"
    QString baseUrl() const;
    // A base URL on which nothing listens (the connection is refused).
    static QString refusedBaseUrl();

    // `path` as the client sends it, e.g. "/api/me". Unscripted paths answer 404.
    void on(const QString& path, const Response& response);
    void onJson(const QString& path, int status, const QByteArray& json);

    const QList<Seen>& requests() const { return m_seen; }
    QList<Seen> requestsTo(const QString& path) const;

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Seen& seen);

    QTcpServer* m_server;
    QMap<QString, Response> m_script;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Seen> m_seen;
};

} // namespace tovik::test
