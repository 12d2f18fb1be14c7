#include "admin_command.h"

#include "api/input_rules.h"
#include "store/account_store.h"
#include "store/service_db.h"
#include "store/sms_store.h"

#include <QCommandLineParser>

#include <cstdio>

namespace tovik::service {

namespace {

constexpr const char* usage = "usage: tovik-account-service admin --db URL COMMAND\n"
                              "  credits add PHONE COUNT   give an account COUNT more SMS credits\n";

void out(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }
int refuse(const QString& text)
{
    std::fprintf(stderr, "tovik-account-service admin: %s\n", text.toUtf8().constData());
    return 2;
}

int credits(ServiceDb& db, const QStringList& words, const QString& countryCode)
{
    bool ok = false;
    const qint64 count = words.value(3).toLongLong(&ok);
    if (words.size() != 4 || words[1] != QLatin1String("add") || !ok || count <= 0)
        return refuse(QStringLiteral("credits add PHONE COUNT"));
    const QString phone = InputRules::normalPhone(words[2], countryCode);
    AccountStore accounts(db);
    const auto account = phone.isEmpty() ? std::nullopt : accounts.byPhone(phone);
    if (!account)
        return refuse(QStringLiteral("no account with the number ") + words[2]);
    const qint64 id = account->value(QStringLiteral("id")).toLongLong();
    SmsStore sms(db);
    ServiceDb::Transaction tx(db);
    if (!sms.addCredits(id, count))
        return refuse(QStringLiteral("the credits could not be added"));
    const qint64 balance = sms.balance(id);
    tx.commit();
    out(QStringLiteral("account %1 (%2): %3 SMS credits").arg(id).arg(phone).arg(balance));
    return 0;
}

} // namespace

int runAdmin(const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Database"), QStringLiteral("URL"));
    const QCommandLineOption countryOption(QStringLiteral("country-code"), QStringLiteral("Country code"),
                                           QStringLiteral("DIGITS"), QStringLiteral("92"));
    const QCommandLineOption noteOption(QStringLiteral("note"), QStringLiteral("Note"), QStringLiteral("TEXT"));
    parser.addOptions({dbOption, countryOption, noteOption});
    if (!parser.parse(QStringList{QStringLiteral("admin")} + args))
        return refuse(parser.errorText());
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty() || !parser.isSet(dbOption)) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    ServiceDb db;
    try {
        db.open(parser.value(dbOption));
        if (words[0] == QLatin1String("credits"))
            return credits(db, words, parser.value(countryOption));
    } catch (const DbFailure& e) {
        return refuse(QString::fromUtf8(e.what()));
    }
    std::fprintf(stderr, "%s", usage);
    return 2;
}

} // namespace tovik::service
