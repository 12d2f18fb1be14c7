#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace tovik {

// One pending one-time code. Shared by the screens that hold it, so a resend's new wait is
// seen by all of them; the request id never changes.
struct OtpChallenge {
    QString requestId;
    QString purpose = QStringLiteral("login");
    QString sentTo;
    int resendIn = 60;
    QString channel = QStringLiteral("sms");

    // None when the answer carries no "request_id" text.
    static std::shared_ptr<OtpChallenge> fromJson(const QJsonObject& answer,
                                                  const std::optional<QString>& purpose = std::nullopt,
                                                  const std::optional<QString>& channel = std::nullopt);
};

using OtpChallengePtr = std::shared_ptr<OtpChallenge>;

} // namespace tovik
