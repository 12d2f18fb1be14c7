#include "service_config.h"

#include <QCommandLineParser>

namespace tovik::service {

const QStringList ServiceConfig::otpKinds = {QStringLiteral("registration"), QStringLiteral("new_device"),
                                             QStringLiteral("login_otp"), QStringLiteral("reset_sms"),
                                             QStringLiteral("reset_email")};

std::optional<ServiceConfig> ServiceConfig::parse(const QStringList& arguments, QString* error, QString* help)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tovik POS account service: accounts, sign-in and sync."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to listen on."),
                                    QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:8787"));
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("Database: sqlite:PATH or postgresql://USER@HOST:PORT/DB "
                                               "(a password may come from PGPASSWORD or ~/.pgpass)."),
                                QStringLiteral("URL"));
    const QCommandLineOption otp(QStringLiteral("otp"),
                                 QStringLiteral("Comma-separated one-time codes to ask for, from ")
                                     + otpKinds.join(QStringLiteral(", "))
                                     + QStringLiteral("; empty for none. Default: all."),
                                 QStringLiteral("LIST"));
    const QCommandLineOption outbox(QStringLiteral("outbox"),
                                    QStringLiteral("Append each SMS and e-mail as one JSON line to FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption legal(QStringLiteral("legal"), QStringLiteral("JSON file served by \"legal\"."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate (chain) for HTTPS."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("PEM private key for HTTPS."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption country(QStringLiteral("country-code"),
                                     QStringLiteral("Country code for numbers typed without one."),
                                     QStringLiteral("DIGITS"), QStringLiteral("92"));
    const QCommandLineOption resend(QStringLiteral("resend-after"),
                                    QStringLiteral("Seconds before a code may be sent again."),
                                    QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption hourly(QStringLiteral("hourly-limit"),
                                    QStringLiteral("Messages per number or address and hour."), QStringLiteral("COUNT"),
                                    QStringLiteral("10"));
    parser.addOptions({helpOption, listen, db, otp, outbox, legal, tlsCert, tlsKey, country, resend, hourly});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(helpOption)) {
        *help = parser.helpText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return std::nullopt;
    }

    ServiceConfig config;
    const QString address = parser.value(listen);
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = address.mid(colon + 1).toUInt(&portOk);
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (colon < 1 || !portOk || port > 65535 || !config.host.setAddress(host)) {
        *error = QStringLiteral("--listen needs HOST:PORT with a numeric address, got ") + address;
        return std::nullopt;
    }
    config.port = quint16(port);

    config.db = parser.value(db);
    if (config.db.isEmpty()) {
        *error = QStringLiteral("--db is required");
        return std::nullopt;
    }
    if (parser.isSet(otp)) {
        for (const QString& kind : parser.value(otp).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!otpKinds.contains(kind.trimmed())) {
                *error = QStringLiteral("unknown one-time code kind: ") + kind;
                return std::nullopt;
            }
            config.otp.insert(kind.trimmed());
        }
    } else {
        config.otp = QSet<QString>(otpKinds.begin(), otpKinds.end());
    }
    config.outbox = parser.value(outbox);
    config.legal = parser.value(legal);
    config.tlsCert = parser.value(tlsCert);
    config.tlsKey = parser.value(tlsKey);
    if (config.tlsCert.isEmpty() != config.tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    config.countryCode = parser.value(country);
    bool ok = !config.countryCode.isEmpty();
    for (QChar c : config.countryCode)
        ok = ok && c.isDigit();
    const int resendValue = parser.value(resend).toInt(&portOk);
    ok = ok && portOk && resendValue >= 0;
    const int hourlyValue = parser.value(hourly).toInt(&portOk);
    ok = ok && portOk && hourlyValue > 0;
    if (!ok) {
        *error = QStringLiteral("--country-code, --resend-after and --hourly-limit need whole numbers");
        return std::nullopt;
    }
    config.resendAfter = resendValue;
    config.hourlyLimit = hourlyValue;
    return config;
}

} // namespace tovik::service
