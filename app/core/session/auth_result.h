#pragma once

#include "core/session/api_exception.h"
#include "core/session/otp_challenge.h"

#include <functional>
#include <optional>

namespace tovik {

// What a sign-in or recovery operation hands its continuation: the service's error, a
// failure on this device (the store would not open), or success with an optional code
// challenge.
struct AuthResult {
    std::optional<ApiException> apiError;
    QString failure;
    OtpChallengePtr challenge;

    bool ok() const { return !apiError && failure.isEmpty(); }
    static AuthResult fromError(const ApiException& e) { return AuthResult{e, {}, nullptr}; }
};

using AuthCallback = std::function<void(const AuthResult&)>;

} // namespace tovik
