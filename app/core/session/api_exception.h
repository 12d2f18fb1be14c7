#pragma once

#include <QString>

#include <stdexcept>

namespace tovik {

// The one error of the account-service client: a sentence for the user and a code.
class ApiException : public std::runtime_error {
public:
    ApiException(QString message, QString error)
        : std::runtime_error(message.toStdString()), m_message(std::move(message)), m_error(std::move(error))
    {
    }

    static ApiException network() { return {QStringLiteral("No internet connection"), QStringLiteral("network")}; }

    QString message() const { return m_message; }
    QString error() const { return m_error; }
    bool isNetwork() const { return m_error == QLatin1String("network"); }

private:
    QString m_message;
    QString m_error;
};

} // namespace tovik
