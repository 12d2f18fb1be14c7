#pragma once

#include "service_db.h"

#include <optional>

namespace tovik::service {

// First answers of changing requests, by the digest of (who, route, request key). A row with
// status 0 is a request still being answered. Holds only sealed answers (see AnswerSeal).
class AnswerStore {
public:
    struct Kept {
        QString bodyDigest;
        int status = 0; // 0: still running
        QString answer;
        qint64 createdAt = 0;
    };

    explicit AnswerStore(ServiceDb& db) : m_db(db) {}

    // Drops answers made before `before`.
    void purge(qint64 before);
    // Marks the request as running; false when a row for it is there already.
    bool claim(const QString& lookup, const QString& bodyDigest, qint64 now);
    // Takes over a running row left by a request that never finished (made before `staleBefore`).
    bool takeOver(const QString& lookup, qint64 staleBefore, qint64 now);
    std::optional<Kept> find(const QString& lookup);
    void keep(const QString& lookup, int status, const QString& sealed);
    void release(const QString& lookup);
    ServiceDb& db() { return m_db; }

private:
    ServiceDb& m_db;
};

} // namespace tovik::service
