#pragma once

#include "http/http_request.h"

#include <functional>

namespace tovik::service {

class AnswerSeal;
class AnswerStore;

// Runs a changing request once per request key ("Idempotency-Key"): a repeat with the same key
// and body gets the first answer again, status and body, without the route running twice; the
// same key with another body is refused; a repeat of a request still running waits for it.
// "who" is the caller's token digest behind a sign-in, else empty: with the body digest, a key
// alone never opens someone else's answer.
class RepeatGuard {
public:
    static constexpr qint64 kKeepMs = 24 * 3600 * 1000LL;
    // A running request older than this was cut off (the process ended) and may run again.
    static constexpr qint64 kAbandonedMs = 120 * 1000LL;
    // How long a repeat waits for the first one before it is told to try again; below the
    // tills' 30 s deadline, so the answer still reaches them.
    static constexpr int kWaitMs = 25000;

    explicit RepeatGuard(AnswerStore& store) : m_store(store) {}

    // `admit` runs before a request is first taken on (the sign-in check), `answer` runs the route.
    HttpResponse run(const QString& who, const QString& route, const QByteArray& key, const QByteArray& body,
                     const std::function<void()>& admit, const std::function<HttpResponse()>& answer);

    // The same, for a route whose work is all in the service database and safe to run again:
    // the claim, the route and its kept answer are one transaction, so an ended process leaves
    // neither work nor claim behind (the repeat runs at once), and a repeat that comes meanwhile
    // waits for the database's lock, then finds the answer.
    HttpResponse runTogether(const QString& who, const QString& route, const QByteArray& key, const QByteArray& body,
                             const std::function<void()>& admit, const std::function<HttpResponse()>& answer);

    static bool validKey(const QByteArray& key);
    // Only answers of requests that went through are kept. A refusal (4xx) changed nothing worth
    // repeating and may change on the next try (credits bought, a limit passed), and refused
    // requests by the thousand must leave no rows; a server fault (5xx) runs again.
    static bool worthKeeping(int status);

private:
    HttpResponse _runFirst(const AnswerSeal& seal, const std::function<HttpResponse()>& answer);

    AnswerStore& m_store;
};

} // namespace tovik::service
