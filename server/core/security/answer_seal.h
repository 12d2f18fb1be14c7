#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovik::service {

// The stored forms of a kept answer, all derived from the caller's request key, which is never
// stored: the row is found by a digest of (who, route, key), the body it answered is known only
// by a keyed digest, and the answer (which may hold a session token) is sealed. A copy of the
// database alone cannot open an answer, nor test a guess at a password sent in a body.
class AnswerSeal {
public:
    AnswerSeal(const QString& who, const QString& route, const QByteArray& key);
    ~AnswerSeal();
    AnswerSeal(const AnswerSeal&) = delete;
    AnswerSeal& operator=(const AnswerSeal&) = delete;

    const QString& lookup() const { return m_lookup; }
    QString bodyDigest(const QByteArray& body) const;
    QString seal(int status, const QByteArray& answer) const;
    // None when the text was not sealed under this key for this status.
    std::optional<QByteArray> open(int status, const QString& sealed) const;

private:
    QString m_lookup;
    QByteArray m_sealKey;
    QByteArray m_bodyKey;
};

} // namespace tovik::service
