#pragma once

#include <QJsonObject>

namespace tovik {

// Which one-time codes the account service offers; all off when it cannot be asked.
struct AuthConfig {
    bool registration = false;
    bool newDevice = false;
    bool loginOtp = false;
    bool resetSms = false;
    bool resetEmail = false;

    // Each flag is on only when its member of "otp" is the JSON value true.
    static AuthConfig fromJson(const QJsonObject& answer);
};

} // namespace tovik
