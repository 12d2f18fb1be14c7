/*
 * Carries a refusal as an exception: the HTTP status, a short code for programs and a message for
 * people, with two ready-made forms for common cases.
 */
#pragma once

#include <QString>

#include <stdexcept>

namespace tovik::service {

// A refusal meant for the caller: becomes {"ok": false, "error", "message"} with its status.
class ApiError : public std::runtime_error {
public:
    // The base class is built before the members, so error is still whole when copied for what()
    // and is moved only afterwards.
    ApiError(int status, QString error, QString message)
        : std::runtime_error(error.toStdString()), m_status(status), m_error(std::move(error)),
          m_message(std::move(message))
    {
    }

    int status() const { return m_status; }
    const QString& error() const { return m_error; }
    const QString& message() const { return m_message; }

    static ApiError badInput(const QString& message) { return {400, QStringLiteral("invalid_input"), message}; }
    static ApiError loginRequired() { return {401, QStringLiteral("unauthorized"), QStringLiteral("Login required")}; }

private:
    int m_status;
    QString m_error;
    QString m_message;
};

} // namespace tovik::service
