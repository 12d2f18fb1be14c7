#pragma once

#include "delivery.h"
#include "service_config.h"
#include "store/challenge_store.h"

#include <QJsonObject>

#include <optional>

namespace tovik::service {

class AccountStore;

// One-time codes: 6 random digits, stored as digests, valid for a while, a few tries each,
// resends spaced out and counted, and an hourly limit per number or address.
class OtpService {
public:
    static constexpr qint64 codeLifeMs = 10 * 60 * 1000;
    static constexpr qint64 requestLifeMs = 30 * 60 * 1000;
    static constexpr int maxAttempts = 5;
    static constexpr int maxSends = 5;
    static constexpr int maxWrongCodesPerDay = 20;

    struct Start {
        QString purpose;
        QString channel;
        QString destination; // normal form, used for the hourly limit
        QString sentTo;      // as shown back
        std::optional<qint64> accountId;
        QJsonObject payload;
        // False for an unknown number or address: the answer looks the same, nothing is sent.
        bool deliver = true;
    };

    struct Verified {
        std::optional<qint64> accountId;
        QJsonObject payload;
        QString destination;
    };

    OtpService(ChallengeStore& store, AccountStore& accounts, Delivery& delivery, const ServiceConfig& config)
        : m_store(store), m_accounts(accounts), m_delivery(delivery), m_config(config)
    {
    }

    // The challenge members of the answer.
    QJsonObject start(const Start& start);
    // Answers the seconds until the next resend.
    int resend(const QString& requestId);
    // Checks the code and uses the challenge up. `account` set: the challenge must be that account's.
    Verified verify(const QString& requestId, const QString& code, const QStringList& purposes,
                    std::optional<qint64> account = std::nullopt);

private:
    void _reserveSend(const QString& destination, qint64 now);
    void _send(const QString& channel, const QString& to, const QString& code);

    ChallengeStore& m_store;
    AccountStore& m_accounts;
    Delivery& m_delivery;
    const ServiceConfig& m_config;
};

} // namespace tovik::service
