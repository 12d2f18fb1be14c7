#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovik::service {

// Everything the service is told on its command line.
struct ServiceConfig {
    static const QStringList otpKinds; // registration, new_device, login_otp, reset_sms, reset_email

    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8787;
    QString db;
    QSet<QString> otp;
    QString outbox;
    QString legal;
    QString tlsCert;
    QString tlsKey;
    // The key codes are stored under; by default beside a SQLite file, or in the service user's
    // data folder. Every instance over one database needs the same key.
    QString codeKeyFile;
    QString countryCode = QStringLiteral("92");
    int resendAfter = 60; // seconds before a code may be sent again
    int hourlyLimit = 10; // messages per destination and hour
    qsizetype maxBody = 8 * 1024 * 1024;
    // The SMS provider for paid messages; without a URL they go to the outbox.
    QString smsGatewayUrl;
    QString smsGatewayKey;
    QString smsSender;
    // SMS packages and payment accounts (the operator's JSON file), proof pictures, PayFast.
    QString smsPackages;
    QString proofDir;
    QString payfastMerchantId;
    QString payfastSecret;
    QString payfastApiUrl;
    QString payfastNotifyUrl;

    // What one service process takes on at once, and how long a client may take.
    unsigned threads = 0; // 0: one per core
    unsigned maxConnections = 1000;
    unsigned maxPerAddress = 50;
    unsigned headTimeout = 30;      // seconds for a request's head
    unsigned bodyTimeout = 120;     // seconds for its body
    unsigned idleTimeout = 30;      // seconds a quiet connection is kept
    int maxPushRows = 2400;         // rows in one push; a till sends at most 12 tables x 200
    unsigned statementTimeout = 30; // seconds per statement on PostgreSQL

    bool otpOn(const QString& kind) const { return otp.contains(kind); }

    // None when the arguments are wrong (the reason is in *error) or only help was asked
    // (*error stays empty and *help holds the text).
    // Settings given as KEY=VALUE lines ("#" starts a comment), for secrets that must not
    // show in the process list. None when the file cannot be read or a line is malformed.
    static std::optional<QHash<QString, QString>> readEnvFile(const QString& path, QString* error);

    static std::optional<ServiceConfig> parse(const QStringList& arguments, QString* error, QString* help);
};

} // namespace tovik::service
