/*
 * Parses the operator's words and options, opens the database named by --db and carries out one
 * command: adding SMS credits to an account, or listing, approving or rejecting payments. runAdmin
 * hands the open ServiceDb to credits or payments, which check their words, build the stores they
 * need over it and return the exit code. Success prints through out and gives 0; a refusal goes
 * through refuse and gives 2. A DbFailure from either command also ends as a refusal.
 */
#include "admin_command.h"

#include "api/input_rules.h"
#include "payments/sms_catalogue.h"
#include "store/account_store.h"
#include "store/payment_store.h"
#include "store/service_db.h"
#include "store/sms_store.h"

#include <QCommandLineParser>
#include <QDateTime>

#include <cstdio>

namespace tovik::service {

namespace {

// Shown when there is no command, no --db or an unknown first word; a known command with wrong
// words gets its own short form through refuse instead.
constexpr const char* usage = "usage: tovik-account-service admin --db URL COMMAND\n"
                              "  credits add PHONE COUNT   give an account COUNT more SMS credits\n"
                              "  payments list [--all]     payments waiting for approval (all with --all)\n"
                              "  payments approve REF [--by NAME]\n"
                              "                            add the payment's credits (once)\n"
                              "  payments reject REF --note TEXT [--by NAME]\n"
                              "                            refuse it; the note is shown to the shop\n";

// The text goes in as an argument to %s, so a percent sign in a name or note is printed as it
// stands.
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
    // value(3) gives empty text when the word is absent, so ok is false then; the size test comes
    // first and keeps words[1] in range. Zero and negative counts are refused, so this command
    // cannot take credits away.
    if (words.size() != 4 || words[1] != QLatin1String("add") || !ok || count <= 0)
        return refuse(QStringLiteral("credits add PHONE COUNT"));
    const QString phone = InputRules::normalPhone(words[2], countryCode);
    AccountStore accounts(db);
    const auto account = phone.isEmpty() ? std::nullopt : accounts.byPhone(phone);
    if (!account)
        return refuse(QStringLiteral("no account with the number ") + words[2]);
    const qint64 id = account->value(QStringLiteral("id")).toLongLong();
    SmsStore sms(db);
    // Leaving before commit undoes the addition. The balance is read inside the transaction, so it
    // includes the new credits, and it is printed only after the commit.
    ServiceDb::Transaction tx(db);
    if (!sms.addCredits(id, count))
        return refuse(QStringLiteral("the credits could not be added"));
    const qint64 balance = sms.balance(id);
    tx.commit();
    out(QStringLiteral("account %1 (%2): %3 SMS credits").arg(id).arg(phone).arg(balance));
    return 0;
}

// Local time; 0, which a null column also gives, becomes empty text rather than a date in 1970.
QString when(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

int payments(ServiceDb& db, const QStringList& words, const QCommandLineParser& parser, const QString& note,
             const QString& by)
{
    PaymentStore store(db);
    const QString verb = words.value(1);
    if (verb == QLatin1String("list") && words.size() == 2) {
        const bool all = parser.isSet(QStringLiteral("all"));
        const DbRows rows = store.list(all ? QString() : QStringLiteral("pending"), 500);
        for (const DbRow& r : rows) {
            // A missing or null column reads as empty text, which is what the optional lines below
            // test for.
            const auto v = [&](const char* key) { return r.value(QLatin1String(key)).toString(); };
            QString line = QStringLiteral("%1  %2  %3  %4 SMS  %5 %6  %7  %8")
                               .arg(v("reference"), v("status"), v("phone"), v("sms_count"), v("currency"),
                                    centsText(r.value(QStringLiteral("amount_cents")).toLongLong()), v("method"),
                                    when(r.value(QStringLiteral("created_at")).toLongLong()));
            if (!v("txn_id").isEmpty())
                line += QStringLiteral("\n    transaction %1, from %2 %3, into account %4")
                            .arg(v("txn_id"), v("payer_name"), v("payer_account"), v("pay_account"));
            if (!v("note").isEmpty())
                line += QStringLiteral("\n    note: ") + v("note");
            if (!v("proof_file").isEmpty())
                line += QStringLiteral("\n    proof: ") + v("proof_file");
            if (!v("decided_by").isEmpty())
                line += QStringLiteral("\n    decided by %1 at %2 %3")
                            .arg(v("decided_by"), when(r.value(QStringLiteral("decided_at")).toLongLong()),
                                 v("status_note"));
            out(line);
        }
        if (rows.isEmpty())
            out(all ? QStringLiteral("no payments") : QStringLiteral("no payments waiting for approval"));
        return 0;
    }
    const QString reference = words.value(2);
    if (words.size() != 3 || (verb != QLatin1String("approve") && verb != QLatin1String("reject")))
        return refuse(QStringLiteral("payments list | approve REF | reject REF --note TEXT"));
    const auto row = store.byReference(reference);
    // A payment with another method is refused exactly like an unknown reference, so only manual
    // ones can be decided here.
    if (!row || row->value(QStringLiteral("method")).toString() != QLatin1String("manual"))
        return refuse(QStringLiteral("no manual payment ") + reference);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (verb == QLatin1String("reject")) {
        if (note.trimmed().isEmpty())
            return refuse(QStringLiteral("reject needs --note TEXT for the shop"));
        if (!store.reject(reference, by, note.trimmed(), now))
            return refuse(reference + QStringLiteral(" is already ") + row->value(QStringLiteral("status")).toString());
        out(reference + QStringLiteral(" rejected"));
        return 0;
    }
    // settle answers false when the payment was already decided, so a second approve of the same
    // reference adds no credits and reports the status instead.
    if (!store.settle(reference, by, {}, now))
        return refuse(reference + QStringLiteral(" is already ") + row->value(QStringLiteral("status")).toString());
    const qint64 account = row->value(QStringLiteral("account_id")).toLongLong();
    // The first arg call fills %1 and %2, and each later one takes the lowest place left: the
    // account %3, the balance %4. The balance is read after settle, so it includes the credits
    // just added.
    out(QStringLiteral("%1 approved: %2 SMS credits added, account %3 now has %4")
            .arg(reference, row->value(QStringLiteral("sms_count")).toString())
            .arg(account)
            .arg(SmsStore(db).balance(account)));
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
    const QCommandLineOption byOption(QStringLiteral("by"), QStringLiteral("Who decides"), QStringLiteral("NAME"));
    const QCommandLineOption allOption(QStringLiteral("all"), QStringLiteral("All payments"));
    parser.addOptions({dbOption, countryOption, noteOption, byOption, allOption});
    // parse takes the first entry for the program name, so "admin" stands in for it; without it
    // the command word would be lost. Unlike process, parse returns on an error instead of ending
    // the program.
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
        if (words[0] == QLatin1String("payments")) {
            QString by = parser.value(byOption);
            // The name kept with the decision: --by, else the USER variable, else "admin" when
            // that is not set.
            if (by.isEmpty())
                by = qEnvironmentVariable("USER", QStringLiteral("admin"));
            return payments(db, words, parser, parser.value(noteOption), by);
        }
    } catch (const DbFailure& e) {
        return refuse(QString::fromUtf8(e.what()));
    }
    std::fprintf(stderr, "%s", usage);
    return 2;
}

} // namespace tovik::service
