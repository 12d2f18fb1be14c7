/*
 * Keeps one row per request so that a repeat can be given the first answer. A claim inserts the
 * row with status 0, keep fills in the status and answer, and release deletes it so the request
 * can be claimed again. When a claim fails, find shows whether the row is still running or already
 * answered.
 */
#include "answer_store.h"

namespace tovik::service {

void AnswerStore::purge(qint64 before)
{
    m_db.exec(QStringLiteral("DELETE FROM request_answers WHERE created_at < ?"), {before});
}

bool AnswerStore::claim(const QString& lookup, const QString& bodyDigest, qint64 now)
{
    return m_db.exec(QStringLiteral("INSERT INTO request_answers (lookup, body_digest, status, answer, created_at)"
                                    " VALUES (?, ?, 0, '', ?) ON CONFLICT (lookup) DO NOTHING"),
                     {lookup, bodyDigest, now})
           == 1;
}

bool AnswerStore::takeOver(const QString& lookup, qint64 staleBefore, qint64 now)
{
    // Moving created_at to `now` means a second caller with the same `staleBefore` no longer
    // matches, so one wins. The stored body digest stays as it was, and an answered row is never
    // taken over.
    return m_db.exec(QStringLiteral("UPDATE request_answers SET created_at = ?"
                                    " WHERE lookup = ? AND status = 0 AND created_at < ?"),
                     {now, lookup, staleBefore})
           == 1;
}

std::optional<AnswerStore::Kept> AnswerStore::find(const QString& lookup)
{
    const auto row = m_db.selectOne(
        QStringLiteral("SELECT body_digest, status, answer, created_at FROM request_answers WHERE lookup = ?"),
        {lookup});
    if (!row)
        return std::nullopt;
    return Kept{row->value(QStringLiteral("body_digest")).toString(), row->value(QStringLiteral("status")).toInt(),
                row->value(QStringLiteral("answer")).toString(), row->value(QStringLiteral("created_at")).toLongLong()};
}

void AnswerStore::keep(const QString& lookup, int status, const QString& sealed)
{
    m_db.exec(QStringLiteral("UPDATE request_answers SET status = ?, answer = ? WHERE lookup = ?"),
              {status, sealed, lookup});
}

void AnswerStore::release(const QString& lookup)
{
    m_db.exec(QStringLiteral("DELETE FROM request_answers WHERE lookup = ?"), {lookup});
}

} // namespace tovik::service
