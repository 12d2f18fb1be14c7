#include "repeat_guard.h"

#include "api_error.h"
#include "security/answer_seal.h"
#include "security/secrets.h"
#include "store/answer_store.h"
#include "store/service_db.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace tovik::service {

bool RepeatGuard::validKey(const QByteArray& key)
{
    if (key.size() < 16 || key.size() > 200)
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

bool RepeatGuard::worthKeeping(int status) { return status < 400; }

HttpResponse RepeatGuard::run(const QString& who, const QString& route, const QByteArray& key, const QByteArray& body,
                              const std::function<void()>& admit, const std::function<HttpResponse()>& answer)
{
    const AnswerSeal seal(who, route, key);
    const QString digest = seal.bodyDigest(body);
    QElapsedTimer waiting;
    waiting.start();
    bool admitted = false;
    for (unsigned long pause = 10;; pause = std::min(pause * 2, 200ul)) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto kept = m_store.find(seal.lookup());
        if (kept && kept->createdAt >= now - kKeepMs) {
            if (!Secrets::equalDigests(kept->bodyDigest, digest))
                throw ApiError(422, QStringLiteral("key_reused"),
                               QStringLiteral("This request key was already used for another request."));
            if (kept->status != 0) {
                const auto opened = seal.open(kept->status, kept->answer);
                if (!opened)
                    throw DbFailure("a kept answer does not open under its key");
                HttpResponse r;
                r.status = kept->status;
                r.body = *opened;
                return r;
            }
            if (kept->createdAt >= now - kAbandonedMs) {
                if (waiting.elapsed() >= kWaitMs)
                    throw ApiError(409, QStringLiteral("request_in_progress"),
                                   QStringLiteral("This request is still being handled. Try again in a moment."));
                QThread::msleep(pause);
                continue;
            }
            if (!admitted) {
                admit();
                admitted = true;
            }
            if (m_store.takeOver(seal.lookup(), now - kAbandonedMs, now))
                return _runFirst(seal, answer);
            continue;
        }
        if (!admitted) {
            admit();
            admitted = true;
        }
        m_store.purge(now - kKeepMs);
        if (m_store.claim(seal.lookup(), digest, now))
            return _runFirst(seal, answer);
        // Another request with this key got there first: its row is read on the next turn.
    }
}

HttpResponse RepeatGuard::runTogether(const QString& who, const QString& route, const QByteArray& key,
                                      const QByteArray& body, const std::function<void()>& admit,
                                      const std::function<HttpResponse()>& answer)
{
    const AnswerSeal seal(who, route, key);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Apart from the work: on PostgreSQL two transactions dropping the same old rows would wait
    // for each other's whole request.
    m_store.purge(now - kKeepMs);
    {
        ServiceDb::Transaction tx(m_store.db());
        if (m_store.claim(seal.lookup(), seal.bodyDigest(body), now)) {
            admit();
            HttpResponse r = answer();
            // A refusal or a fault is undone with everything it wrote: nothing kept, nothing stored.
            if (!worthKeeping(r.status))
                return r;
            m_store.keep(seal.lookup(), r.status, seal.seal(r.status, r.body));
            tx.commit();
            return r;
        }
    }
    // The key is taken: its kept answer, or a first request of an older build still running.
    return run(who, route, key, body, admit, answer);
}

HttpResponse RepeatGuard::_runFirst(const AnswerSeal& seal, const std::function<HttpResponse()>& answer)
{
    HttpResponse r;
    try {
        r = answer();
    } catch (...) {
        m_store.release(seal.lookup());
        throw;
    }
    try {
        if (worthKeeping(r.status))
            m_store.keep(seal.lookup(), r.status, seal.seal(r.status, r.body));
        else
            m_store.release(seal.lookup());
    } catch (const DbFailure& e) {
        // The work is done and its answer goes out; a repeat waits, then runs again once the
        // row counts as abandoned.
        std::fprintf(stderr, "cannot keep an answer: %s\n", e.what());
    }
    return r;
}

} // namespace tovik::service
