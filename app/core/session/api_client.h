#pragma once

#include "core/session/api_result.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tovik {

class Session;

struct ApiArgs {
    std::optional<QJsonObject> body; // POST only; "{}" when absent
    QMap<QString, QString> query;    // GET query string, each part URL-encoded
    // The POST's "Idempotency-Key": one per logical request. Empty: the key of the same POST that
    // got no answer shortly before, else a new one; a caller with a key of its own passes it.
    QString idempotencyKey;
    // A successful (2xx) answer goes to the continuation as its text (`ApiResult::text`), for
    // large answers decoded off the event loop; errors are decoded as usual.
    bool answerAsText = false;
    // POST only: the body already written as JSON text (beside the screen, for a large one); sent
    // as it is, in place of `body`.
    QByteArray bodyText;
};

using ApiCallback = std::function<void(const ApiResult&)>;

// Every exchange with the account service. Asynchronous on the UI thread: a call returns at
// once and its continuation runs later from the event loop, exactly once, unless the
// receiver given with the call was destroyed first (a closed screen gets no answer).
class ApiClient : public QObject {
    Q_OBJECT

public:
    static constexpr int kGetTimeoutMs = 20000;
    static constexpr int kPostTimeoutMs = 30000;
    static constexpr int kLogoutTimeoutMs = 10000;

    explicit ApiClient(Session& session, QObject* parent = nullptr);
    ~ApiClient() override;

    // `method` is "GET" or "POST"; `path` is relative to the base URL ("auth/login").
    void request(const QString& method, const QString& path, const ApiArgs& args, QObject* receiver, ApiCallback done);
    void get(const QString& path, QObject* receiver, ApiCallback done, const QMap<QString, QString>& query = {});
    void post(const QString& path, const QJsonObject& body, QObject* receiver, ApiCallback done);

    // Signs out here at once; with `remote`, also tells the service without waiting for it.
    void logout(bool remote = true);

    // Replaces the account record with "me"'s "plan"; service errors leave it as it was.
    void refreshAccountRecord(QObject* receiver = nullptr, std::function<void()> done = {});

    // The service's legal texts (cached under "legal_cache" on success), else the cached
    // ones, else none.
    void legalTexts(QObject* receiver, std::function<void(const std::optional<QJsonObject>&)> done);

    // 128 random bits as 32 hex digits.
    static QString newIdempotencyKey();

    // Test seam: shorter time-outs than the service's 20 s (GET) and 30 s (POST).
    void setTimeouts(int getMs, int postMs);

private:
    // A POST goes out with its idempotency key, so that a resend of it, by Qt's network layer
    // (a kept-alive connection that closed before the answer) or by the caller, is answered once.
    QNetworkReply* send(const QString& method, const QString& path, const QMap<QString, QString>& query,
                        const QByteArray& body, const QString& key, const std::optional<QString>& token, int timeoutMs);
    ApiResult finish(QNetworkReply* reply, const std::optional<QString>& sentToken);

    // The key for a POST: the caller's, else the one of the same POST (same path, body and token)
    // that got no answer a little earlier, else a new one.
    QString _keyFor(const QByteArray& sent, const QString& given);

    // POSTs that got no answer, by a digest of what they sent: the same POST again soon after
    // (the user pressed again once the network was back) is the same request.
    struct Unanswered {
        QString key;
        qint64 atMs = 0;
    };
    static constexpr qint64 kSameRequestMs = 10 * 60 * 1000;
    QHash<QByteArray, Unanswered> m_unanswered;

    Session& m_session;
    QNetworkAccessManager* m_net;
    int m_getTimeoutMs = kGetTimeoutMs;
    int m_postTimeoutMs = kPostTimeoutMs;
};

} // namespace tovik
