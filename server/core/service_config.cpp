/*
 * Turns the command line, an optional environment file and the process environment into one
 * checked configuration. parse() declares the flags, parses them, then checks them group by group,
 * stopping at the first problem with its reason in *error. The environment file is read late,
 * after the plain flags have passed, because only the SMS gateway and PayFast settings look into
 * it. Files named by other flags are not opened here; their paths are just passed on.
 */
#include "service_config.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

namespace tovik::service {

// These names are the values accepted by --otp, the list in its help text and the default set, so
// a new kind added here is switched on wherever the flag is not given.
const QStringList ServiceConfig::otpKinds = {QStringLiteral("registration"), QStringLiteral("new_device"),
                                             QStringLiteral("login_otp"), QStringLiteral("reset_sms"),
                                             QStringLiteral("reset_email")};

std::optional<QHash<QString, QString>> ServiceConfig::readEnvFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the environment file ") + path;
        return std::nullopt;
    }
    // It holds provider keys and the PayFast secret: say so when others may read it.
    if (file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup))
        std::fprintf(stderr, "warning: %s can be read by other users; chmod 600 it\n", qPrintable(path));
    QHash<QString, QString> values;
    int lineNo = 0;
    // Trimming each line also removes the carriage return of files saved on Windows. Empty lines
    // and lines starting with # are skipped but still counted, so the number in an error matches
    // the editor.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++lineNo;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first equals sign splits the line, so a value may contain more of them: A=b=c gives
        // the key A and the value b=c. A line without one, or starting with one, is an error,
        // while "KEY=" is a valid empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 1) {
            *error = QStringLiteral("%1 line %2: expected KEY=VALUE").arg(path).arg(lineNo);
            return std::nullopt;
        }
        QString value = line.mid(eq + 1).trimmed();
        // One pair of matching quotes is removed, so "a b" in quotes keeps its inner text. Nothing
        // is unescaped, and a # after a value stays part of it. The size check keeps a single
        // quote character from being taken as both ends.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            && value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        QString key = line.left(eq).trimmed();
        // Lets the same file be sourced by a shell, where lines may start with "export ".
        if (key.startsWith(QLatin1String("export ")))
            key = key.mid(7).trimmed();
        // A key that appears twice keeps its last value.
        values.insert(key, value);
    }
    return values;
}

std::optional<ServiceConfig> ServiceConfig::parse(const QStringList& arguments, QString* error, QString* help)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tovik POS account service: accounts, sign-in and sync."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to listen on."),
                                    QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:8787"));
    // This flag has no default, so leaving it out gives an empty value, which is refused below.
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
    const QCommandLineOption envFile(QStringLiteral("env-file"),
                                     QStringLiteral("KEY=VALUE settings (TOVIK_SMS_GATEWAY_URL, ...); flags win."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption smsUrl(QStringLiteral("sms-gateway-url"),
                                    QStringLiteral("SMS provider address for paid SMS (default: the outbox). "
                                                   "Or TOVIK_SMS_GATEWAY_URL."),
                                    QStringLiteral("URL"));
    const QCommandLineOption smsKey(QStringLiteral("sms-gateway-key"),
                                    QStringLiteral("SMS provider key; better TOVIK_SMS_GATEWAY_KEY in --env-file."),
                                    QStringLiteral("KEY"));
    const QCommandLineOption smsSender(QStringLiteral("sms-sender"),
                                       QStringLiteral("Sender name or number of paid SMS. Or TOVIK_SMS_SENDER."),
                                       QStringLiteral("NAME"));
    const QCommandLineOption packages(QStringLiteral("sms-packages"),
                                      QStringLiteral("JSON file of SMS packages, payment accounts and currency."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption proofs(QStringLiteral("proof-dir"),
                                    QStringLiteral("Folder for pictures of manual payments (default: beside a "
                                                   "SQLite file)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption pfMerchant(QStringLiteral("payfast-merchant-id"),
                                        QStringLiteral("PayFast merchant id. Or TOVIK_PAYFAST_MERCHANT_ID."),
                                        QStringLiteral("ID"));
    const QCommandLineOption pfSecret(QStringLiteral("payfast-secret"),
                                      QStringLiteral("PayFast secret; better TOVIK_PAYFAST_SECRET in --env-file."),
                                      QStringLiteral("SECRET"));
    const QCommandLineOption pfApi(QStringLiteral("payfast-api-url"),
                                   QStringLiteral("PayFast address that creates checkouts. Or TOVIK_PAYFAST_API_URL."),
                                   QStringLiteral("URL"));
    const QCommandLineOption pfNotify(QStringLiteral("payfast-notify-url"),
                                      QStringLiteral("This service's public payments/payfast/notify address. Or "
                                                     "TOVIK_PAYFAST_NOTIFY_URL."),
                                      QStringLiteral("URL"));
    parser.addOptions({helpOption, listen,   db,     otp,        outbox,   legal,  tlsCert,
                       tlsKey,     country,  resend, hourly,     envFile,  smsUrl, smsKey,
                       smsSender,  packages, proofs, pfMerchant, pfSecret, pfApi,  pfNotify});
    // Ties a flag to the field it fills through a pointer to member, so one loop can declare the
    // number flags and another can check and store them.
    struct Limit {
        QCommandLineOption option;
        unsigned ServiceConfig::*field;
        unsigned least;
    };
    const auto limit = [](const char* name, const char* text, unsigned ServiceConfig::*field, unsigned least,
                          unsigned byDefault) {
        return Limit{QCommandLineOption(QLatin1String(name), QLatin1String(text), QStringLiteral("N"),
                                        QString::number(byDefault)),
                     field, least};
    };
    // A default-constructed configuration supplies the numbers for the flags below, so the help
    // text and the value used when a flag is absent come from the same place as the struct.
    const ServiceConfig defaults;
    const QList<Limit> limits = {
        limit("threads", "Threads answering requests (0: one per core).", &ServiceConfig::threads, 0, 0),
        limit("max-connections", "Connections at once, in total.", &ServiceConfig::maxConnections, 1,
              defaults.maxConnections),
        limit("max-per-address", "Connections at once from one address.", &ServiceConfig::maxPerAddress, 1,
              defaults.maxPerAddress),
        limit("head-timeout", "Seconds a client has for the head of a request.", &ServiceConfig::headTimeout, 1,
              defaults.headTimeout),
        limit("body-timeout", "Seconds a client has for the body of a request.", &ServiceConfig::bodyTimeout, 1,
              defaults.bodyTimeout),
        limit("idle-timeout", "Seconds a quiet connection is kept open.", &ServiceConfig::idleTimeout, 1,
              defaults.idleTimeout),
        limit("statement-timeout", "Seconds one database statement may take (PostgreSQL).",
              &ServiceConfig::statementTimeout, 1, defaults.statementTimeout),
    };
    const QCommandLineOption codeKey(QStringLiteral("code-key-file"),
                                     QStringLiteral("Key that one-time codes are stored under (made when missing). "
                                                    "Default: the SQLite file + \".codekey\", or the user's data "
                                                    "folder. Instances over one database need the same one."),
                                     QStringLiteral("FILE"));
    parser.addOption(codeKey);
    const QCommandLineOption pushRows(QStringLiteral("max-push-rows"), QStringLiteral("Rows in one push."),
                                      QStringLiteral("N"), QString::number(defaults.maxPushRows));
    // The options must be added before parse() runs, or the parser reports them as unknown.
    for (const Limit& l : limits)
        parser.addOption(l.option);
    parser.addOption(pushRows);
    // parse() only reports a failure, whereas QCommandLineParser::process() would print the
    // message and end the program itself.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Help also returns no configuration, but fills *help and leaves *error alone, which is how
    // the caller tells it from a mistake. It comes before the other checks, so --help works
    // without --db.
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
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8787" gives the host "[::1]" and the port 8787, and the brackets are then removed.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = address.mid(colon + 1).toUInt(&portOk);
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // setAddress() takes numeric addresses only, so a name such as localhost is refused. A missing
    // colon gives -1 and an empty host gives 0, and both fail the first test.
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
    // Giving the flag with an empty list differs from leaving it out: the first asks for no codes
    // at all, the second for all kinds. Skipping empty parts makes the empty list work and
    // forgives a trailing comma.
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
    // True when exactly one of the two is given. Both empty is accepted, and so is both set.
    if (config.tlsCert.isEmpty() != config.tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    config.countryCode = parser.value(country);
    // The three checks gather into one flag and share one message, so nothing is stored from the
    // two numbers until all have passed.
    bool ok = !config.countryCode.isEmpty();
    for (QChar c : config.countryCode)
        ok = ok && c.isDigit();
    const int resendValue = parser.value(resend).toInt(&portOk);
    // Zero is allowed here, meaning no wait between sends, while the hourly limit below must be at
    // least 1.
    ok = ok && portOk && resendValue >= 0;
    const int hourlyValue = parser.value(hourly).toInt(&portOk);
    ok = ok && portOk && hourlyValue > 0;
    if (!ok) {
        *error = QStringLiteral("--country-code, --resend-after and --hourly-limit need whole numbers");
        return std::nullopt;
    }
    config.resendAfter = resendValue;
    config.hourlyLimit = hourlyValue;
    for (const Limit& l : limits) {
        const uint value = parser.value(l.option).toUInt(&ok);
        // toUInt() already fails on a negative number or stray text. The upper bound of 1000000
        // holds for each limit in the list.
        if (!ok || value < l.least || value > 1000000) {
            *error =
                QStringLiteral("--%1 needs a whole number of at least %2").arg(l.option.names().first()).arg(l.least);
            return std::nullopt;
        }
        config.*l.field = value;
    }
    config.codeKeyFile = parser.value(codeKey);
    if (config.codeKeyFile.isEmpty()) {
        // Dropping the 7 characters of "sqlite:" leaves the path, so "sqlite:/data/shop.db" gives
        // "/data/shop.db.codekey". Other databases have no local file to sit beside, so the user's
        // data folder is used.
        if (config.db.startsWith(QLatin1String("sqlite:")))
            config.codeKeyFile = config.db.mid(7) + QStringLiteral(".codekey");
        else
            config.codeKeyFile =
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/codekey");
    }
    config.maxPushRows = parser.value(pushRows).toInt(&ok);
    if (!ok || config.maxPushRows < 1) {
        *error = QStringLiteral("--max-push-rows needs a whole number of at least 1");
        return std::nullopt;
    }

    // A flag wins over the environment file, which wins over the process environment.
    QHash<QString, QString> env;
    if (parser.isSet(envFile)) {
        // readEnvFile() has already put its reason in *error, so a failure is simply passed on.
        const auto values = readEnvFile(parser.value(envFile), error);
        if (!values)
            return std::nullopt;
        env = *values;
    }
    // Being set counts, not being non-empty: a flag given as an empty text, or "KEY=" in the file,
    // hides the sources after it. That makes it possible to switch off a value inherited from the
    // process environment.
    const auto setting = [&](const QCommandLineOption& flag, const char* name) {
        if (parser.isSet(flag))
            return parser.value(flag);
        const QString key = QLatin1String(name);
        return env.contains(key) ? env.value(key) : qEnvironmentVariable(name);
    };
    config.smsGatewayUrl = setting(smsUrl, "TOVIK_SMS_GATEWAY_URL");
    config.smsGatewayKey = setting(smsKey, "TOVIK_SMS_GATEWAY_KEY");
    config.smsSender = setting(smsSender, "TOVIK_SMS_SENDER");
    // These two paths come from their flags alone and have no environment name.
    config.smsPackages = parser.value(packages);
    config.proofDir = parser.value(proofs);
    config.payfastMerchantId = setting(pfMerchant, "TOVIK_PAYFAST_MERCHANT_ID");
    config.payfastSecret = setting(pfSecret, "TOVIK_PAYFAST_SECRET");
    config.payfastApiUrl = setting(pfApi, "TOVIK_PAYFAST_API_URL");
    config.payfastNotifyUrl = setting(pfNotify, "TOVIK_PAYFAST_NOTIFY_URL");
    // A single PayFast value is enough to require the rest, so a half-finished setup stops the
    // start instead of leaving online payment quietly off. With all four empty, PayFast is simply
    // not used.
    const bool anyPayfast = !config.payfastMerchantId.isEmpty() || !config.payfastSecret.isEmpty()
                            || !config.payfastApiUrl.isEmpty() || !config.payfastNotifyUrl.isEmpty();
    if (anyPayfast) {
        const QUrl api(config.payfastApiUrl);
        const QUrl notify(config.payfastNotifyUrl);
        // The host is checked as well because QUrl also accepts relative addresses: "pay/notify"
        // is valid but has no host.
        if (config.payfastMerchantId.isEmpty() || config.payfastSecret.isEmpty() || !api.isValid()
            || api.host().isEmpty() || !notify.isValid() || notify.host().isEmpty()) {
            *error = QStringLiteral("PayFast needs its merchant id, secret, API address and notify address");
            return std::nullopt;
        }
    }
    // An empty address skips these checks, and a key given without an address is then not an
    // error.
    if (!config.smsGatewayUrl.isEmpty()) {
        const QUrl url(config.smsGatewayUrl);
        if (!url.isValid() || url.host().isEmpty()
            || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
            *error = QStringLiteral("the SMS gateway address must be an http(s) URL");
            return std::nullopt;
        }
        // Checked at start, so a missing key shows up here and not when the first paid message is
        // sent.
        if (config.smsGatewayKey.isEmpty()) {
            *error = QStringLiteral("the SMS gateway needs its key (TOVIK_SMS_GATEWAY_KEY)");
            return std::nullopt;
        }
    }
    return config;
}

} // namespace tovik::service
