/*
 * Drives a running account service over HTTP with Qt Test and checks its answers, its stored rows
 * and the messages it would have sent. The first slot starts the service process on the chosen
 * database and signs in one shared account; the slots after it use that process, most of them with
 * a new phone number so that they do not meet each other's data. A typical case asks for a
 * challenge, reads the code from the captured messages, verifies it for a token and then calls the
 * signed-in routes with that token. Sync cases push rows, follow the returned cursors page by page
 * and compare what comes back. Because messages and shared rows pile up over the run, cases
 * compare counts before and after a call and take new row ids.
 */
#pragma once
// The account service's main paths and refusals, run against SQLite and PostgreSQL alike.

#include "service_harness.h"

#include <algorithm>

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QRandomGenerator>
#include <QUuid>

namespace tovik::test {

// A mobile number no earlier run used, so a long-lived database does not collide.
inline QString uniquePhone()
{
    // The start is drawn once per process from 1000000 up to, but not including, 8000000, so at
    // least two million calls pass before the number would outgrow its seven digits. A wider upper
    // bound would eat into that reserve and could give a twelve-digit number.
    static quint32 base = QRandomGenerator::global()->bounded(1000000u, 8000000u);
    // With base at 1234567 this gives "03011234567", and the next call "03011234568". Cases cut
    // the result at fixed places, such as mid(1) and left(4), so its length of eleven digits and
    // its leading 0 must stay.
    return QStringLiteral("0301%1").arg(base++, 7, 10, QLatin1Char('0'));
}

// Qt Test runs the private slots as cases, initTestCase before the others. A slot ending in _data
// fills the table for the slot of the same name without that ending, which then runs once per row
// and reads the row with QFETCH. A new column therefore needs a matching QFETCH with the same name
// and type.
class ServiceCases : public QObject {
    Q_OBJECT
public:
    // `db` empty: SQLite; a QSKIP reason when the backend is not there.
    ServiceCases(QString db, QString skipReason) : m_db(std::move(db)), m_skip(std::move(skipReason)) {}

private:
    QString m_db;
    // Any text here skips the whole class, because the skip happens in initTestCase.
    QString m_skip;
    // One process serves the whole class, so accounts, rows and captured messages of earlier cases
    // are still there in later ones. A check on an absolute number of messages would depend on the
    // order of the slots.
    ServiceProcess svc;
    QString m_shared; // one account for cases that only need rows of their own
    // Counts up for the life of the object, so rows left in the shared account by one case or data
    // row never share an id with the next.
    int m_rowNo = 0;

    // The increment comes first, so the ids run "row-1", "row-2" and so on.
    QString freshId() { return QStringLiteral("row-%1").arg(++m_rowNo); }

    // Answers a challenge: the request_id comes from the earlier reply and the code from the
    // caller, so a case can pair any code with any challenge. It passes failures on unchecked,
    // since many callers expect a refusal.
    Reply verify(const QString& path, const Reply& challenge, const QString& code)
    {
        // The code travels as text; as a number, "000123" would lose its zeros.
        return svc.post(path, {{s("request_id"), challenge.json.value(s("request_id"))}, {s("code"), code}});
    }

    // Wraps the rows of one table in the shape a push expects, for example
    // {"tables":{"products":[...]}}. Cases that need an origin or a since member add it to the
    // returned object.
    QJsonObject pushBody(const QString& table, const QJsonArray& rows)
    {
        return {{s("tables"), QJsonObject{{table, rows}}}};
    }

    // Pulls every page from zero cursors; answers the rows of one table by id.
    QHash<QString, QJsonObject> pullAll(const QString& token, const QString& table, int* pages = nullptr)
    {
        // Keyed by id, so a row that arrives on two pages counts once, with its later version.
        // Callers that care about order or duplicates collect the ids in a list themselves.
        QHash<QString, QJsonObject> rows;
        QJsonObject next;
        int count = 0;
        // The limit of 100 requests ends the loop even if the service says "more" for ever. The
        // count goes up after each completed page, the last one included, so a pull that fits one
        // page reports 1.
        for (bool more = true; more && count < 100; ++count) {
            const Reply r = svc.get(s("sync/pull"), token, cursors(next));
            if (!r.ok())
                return {};
            // A table that is missing from the answer reads as an empty array here, so the loop
            // just adds nothing.
            for (const QJsonValue& row : r.json.value(s("tables")).toObject().value(table).toArray())
                rows.insert(row.toObject().value(s("id")).toString(), row.toObject());
            // The cursors of this answer go into the next request. Without carrying them over,
            // each round would fetch the first page again until the limit stops it.
            next = r.json.value(s("next")).toObject();
            more = r.json.value(s("more")).toBool();
        }
        // Written only after a complete run: a failed pull returns an empty hash earlier and
        // leaves the caller's number as it was.
        if (pages)
            *pages = count;
        return rows;
    }

private slots:
    // The later slots depend on the process and the token made here. A failed check in this slot
    // keeps Qt Test from running them.
    void initTestCase()
    {
        // A QSKIP in initTestCase skips the other cases too, so a machine without the backend
        // reports a skip and not a row of failures. It has to come before the process is started.
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QVERIFY(svc.start(m_db));
        // This token must stay valid to the end, so cases that sign out, delete the account or use
        // up password tries register their own number.
        m_shared = svc.tokenFor(uniquePhone());
        QVERIFY(!m_shared.isEmpty());
    }

    void registrationAsksForCode()
    {
        // Kept for the whole case, because the masked number, the message's recipient, the failed
        // sign-in and the second registration are all checked against it.
        const QString phone = uniquePhone();
        const Reply challenge = svc.post(s("auth/register"), registrationBody(phone));
        QVERIFY(challenge.ok());
        QCOMPARE(challenge.json.value(s("otp_required")).toBool(), true);
        QCOMPARE(challenge.json.value(s("purpose")).toString(), s("register"));
        QCOMPARE(challenge.json.value(s("channel")).toString(), s("sms"));
        // The answer may hint at where the code went but must not spell the number out. For
        // 03011234567 the text searched for is "3011234567", which would also be found inside the
        // "+92" form.
        QVERIFY(!challenge.json.value(s("sent_to")).toString().contains(phone.mid(1)));
        const QJsonObject sent = svc.messages().last();
        // The message goes to the international form: the leading 0 gives way to +92, so
        // 03011234567 becomes +923011234567.
        QCOMPARE(sent.value(s("to")).toString(), s("+92") + phone.mid(1));
        QCOMPARE(sent.value(s("channel")).toString(), s("sms"));
        const QString code = sent.value(s("code")).toString();
        // Six ASCII digits, leading zeros allowed, and the anchors rule out anything around them.
        QVERIFY(QRegularExpression(s("^[0-9]{6}$")).match(code).hasMatch());
        QVERIFY(sent.value(s("text")).toString().contains(code));

        // Not registered until the code is verified.
        QCOMPARE(svc.login(phone, s("secret1"), s("device-a")).status, 401);
        // Codes are random, so a fixed wrong code could happen to be the right one. If the code is
        // 000000 the case tries 111111, otherwise 000000.
        const QString wrong = code == s("000000") ? s("111111") : s("000000");
        const Reply bad = verify(s("auth/register/verify"), challenge, wrong);
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.message(), s("That code is not correct."));

        // One wrong try leaves the challenge usable: the same request_id with the right code still
        // completes the registration.
        const Reply done = verify(s("auth/register/verify"), challenge, code);
        QVERIFY(done.ok());
        QVERIFY(done.json.value(s("token")).toString().size() >= 40);
        const QJsonObject user = done.json.value(s("user")).toObject();
        // The id comes as a JSON number, hence toInteger; a missing or textual id would read as 0
        // and fail the check.
        QVERIFY(user.value(s("id")).toInteger() > 0);
        QCOMPARE(user.value(s("name")).toString(), s("Ali"));
        QCOMPARE(user.value(s("shop_name")).toString(), s("Ali Store"));
        QCOMPARE(user.value(s("phone")).toString(), phone);
        QCOMPARE(user.value(s("email_verified")).toBool(), false);
        // The default of -1 tells a missing balance from a real 0; with the usual default of 0 an
        // answer without the member would pass.
        QCOMPARE(done.json.value(s("plan")).toObject().value(s("sms_balance")).toInt(-1), 0);

        // A code works once.
        QCOMPARE(verify(s("auth/register/verify"), challenge, code).message(),
                 s("This request has expired. Please start again."));
        // The same number in another form is the same account.
        const Reply again = svc.registerAccount(s("+92 ") + phone.mid(1, 3) + s(" ") + phone.mid(4));
        // The number was sent as, for example, "+92 301 1234567" and is recognised as the
        // registered 03011234567. Numbers are thus compared in one normal form and not as typed.
        QCOMPARE(again.status, 409);
        QCOMPARE(again.message(), s("This mobile number is already registered"));
    }

    // Two registrations of one number waiting for their codes: only the first to verify wins.
    void pendingRegistrationsOfOneNumber()
    {
        // Starting a registration reserves nothing: both requests for this number are accepted,
        // and the clash is settled when a code is verified.
        const QString phone = uniquePhone();
        const Reply first = svc.post(s("auth/register"), registrationBody(phone));
        // Read before the second request is posted, since lastCode gives the newest code and would
        // then return the second one.
        const QString firstCode = svc.lastCode();
        const Reply second = svc.post(s("auth/register"), registrationBody(phone, s("other-pass"), s("dev-2")));
        const QString secondCode = svc.lastCode();
        QVERIFY(first.ok() && second.ok());
        // The later request is verified first, which shows that the order of verifying decides and
        // not the order of asking.
        QVERIFY(verify(s("auth/register/verify"), second, secondCode).ok());
        const Reply late = verify(s("auth/register/verify"), first, firstCode);
        QCOMPARE(late.status, 409);
        QCOMPARE(late.message(), s("This mobile number is already registered"));
        // The account carries the password and device of the request that was verified. The late
        // one, refused with 409, did not overwrite them.
        QVERIFY(svc.login(phone, s("other-pass"), s("dev-2")).ok());
    }

    void registrationRefusals_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Two blanks count as no name, so the check is on the trimmed text; the next row covers
        // the plainly empty one.
        QTest::newRow("no name") << s("name") << s("  ") << s("Name and shop name are required");
        QTest::newRow("no shop") << s("shop_name") << s("") << s("Name and shop name are required");
        // Five characters, one below the minimum of six that the message names.
        QTest::newRow("short password") << s("password") << s("12345") << s("Password must be at least 6 characters");
        QTest::newRow("bad phone") << s("phone") << s("12345")
                                   << s("That phone number does not look right. Check it and try again.");
        // Has an @ but no dot in the domain, which is refused. E-mail is optional: the body this
        // row is put into has none by default.
        QTest::newRow("bad email") << s("email") << s("ali@shop") << s("Enter a valid email address");
    }

    void registrationRefusals()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Valid as it stands, so the one member replaced below is the only reason for a refusal.
        QJsonObject body{{s("phone"), uniquePhone()},
                         {s("password"), s("secret1")},
                         {s("name"), s("Ali")},
                         {s("shop_name"), s("Shop")},
                         {s("device_uid"), s("dev")}};
        // Replaces the member of that name, or adds it in the case of email, which the body does
        // not have yet.
        body.insert(member, value);
        const qsizetype before = svc.messages().size();
        const Reply r = svc.post(s("auth/register"), body);
        QCOMPARE(r.status, 400);
        // The default of true makes a missing "ok" fail the check; a refusal has to say false in
        // so many words.
        QCOMPARE(r.json.value(s("ok")).toBool(true), false);
        QCOMPARE(r.message(), message);
        // A refused registration sends no code, so the number of captured messages must not move.
        QCOMPARE(svc.messages().size(), before);
    }

    void loginAndNewDevice()
    {
        const QString phone = uniquePhone();
        // Registering makes dev-1 a known device for this account, which is what the direct
        // sign-in below relies on.
        QVERIFY(svc.registerAccount(phone, s("secret1"), s("dev-1")).ok());
        // Known device and any form of the number: signed in at once. The device name is optional.
        const Reply direct = svc.post(s("auth/login"), {{s("phone"), QString(s("+92 ") + phone.mid(1))},
                                                        {s("password"), s("secret1")},
                                                        {s("device_uid"), s("dev-1")}});
        QVERIFY(direct.ok());
        QVERIFY(!direct.json.value(s("token")).toString().isEmpty());

        // The number is typed with a dash, such as 0301-1234567, and the password is right; only
        // the unknown device dev-2 turns the sign-in into a challenge.
        const Reply challenge = svc.login(phone.left(4) + s("-") + phone.mid(4), s("secret1"), s("dev-2"));
        QVERIFY(challenge.ok());
        QCOMPARE(challenge.json.value(s("otp_required")).toBool(), true);
        QCOMPARE(challenge.json.value(s("purpose")).toString(), s("login"));
        const Reply signedIn = verify(s("auth/login/verify"), challenge, svc.lastCode());
        QVERIFY(signedIn.ok());
        QVERIFY(svc.get(s("me"), signedIn.json.value(s("token")).toString()).ok());
        // Verified once, the device signs in directly from then on.
        QVERIFY(svc.login(phone, s("secret1"), s("dev-2")).json.contains(s("token")));
    }

    void loginFailuresLookAlike()
    {
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone).ok());
        // The account exists and only the password is wrong; the next call has a password that
        // would fit but a number nobody registered.
        const Reply wrongPassword = svc.login(phone, s("secret2"), s("device-a"));
        const Reply unknown = svc.login(uniquePhone(), s("secret1"), s("device-a"));
        QCOMPARE(wrongPassword.status, 401);
        QCOMPARE(unknown.status, 401);
        // The whole bodies are compared, not just the messages. Any extra member or different
        // error name would tell a caller which numbers have an account.
        QCOMPARE(wrongPassword.json, unknown.json);
        QCOMPARE(unknown.message(), s("Wrong mobile number or password"));
    }

    void loginWithSmsCode()
    {
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone).ok());
        // No password in this body: the code sent to the phone takes its place, even for a device
        // the account has not seen.
        const QJsonObject device{{s("phone"), phone}, {s("device_uid"), s("dev-9")}, {s("device_name"), s("Till")}};
        const Reply challenge = svc.post(s("auth/login/otp"), device);
        QVERIFY(challenge.ok());
        QCOMPARE(challenge.json.value(s("purpose")).toString(), s("login"));
        // A right code on this route ends in a token through the same verify route that a new
        // device uses after a password sign-in.
        QVERIFY(verify(s("auth/login/verify"), challenge, svc.lastCode()).json.contains(s("token")));

        // An unknown number gets an answer of the same shape, and no message.
        const qsizetype before = svc.messages().size();
        QJsonObject stranger = device;
        stranger.insert(s("phone"), uniquePhone());
        const Reply fake = svc.post(s("auth/login/otp"), stranger);
        QVERIFY(fake.ok());
        // Only the member names are compared, as values such as the request_id differ from one
        // request to the next.
        QCOMPARE(fake.json.keys(), challenge.json.keys());
        QCOMPARE(svc.messages().size(), before);
        // The made-up challenge also answers a try like a real one, with wrong_code and not
        // "expired", so verifying does not reveal that the number is unknown.
        QCOMPARE(verify(s("auth/login/verify"), fake, s("123456")).error(), s("wrong_code"));
    }

    void wrongCodesUseUpTheChallenge()
    {
        // Registers and asks in one expression: the phone is taken from the user object in the
        // registration's answer.
        const Reply challenge = svc.post(
            s("auth/login/otp"),
            {{s("phone"), svc.registerAccount(uniquePhone()).json.value(s("user")).toObject().value(s("phone"))},
             {s("device_uid"), s("dev-x")}});
        QVERIFY(challenge.ok());
        const QString code = svc.lastCode();
        // Chosen so that it cannot equal the code just sent, as in the registration case.
        const QString wrong = code == s("999999") ? s("999998") : s("999999");
        // Tries one to four get the plain message. The fifth, after the loop, is still answered as
        // a wrong code but already says to request a new one.
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(verify(s("auth/login/verify"), challenge, wrong).message(), s("That code is not correct."));
        QCOMPARE(verify(s("auth/login/verify"), challenge, wrong).message(),
                 s("That code is not correct. Request a new one."));
        // The sixth try carries the right code and is refused all the same. The count is checked
        // before the code, so a correct guess after five misses gives nothing away.
        const Reply locked = verify(s("auth/login/verify"), challenge, code);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.message(), s("Too many wrong attempts. Request a new code."));
    }

    void wrongCodesHaveADailyCap()
    {
        // Four requests' worth of wrong codes (20) in a day; then even the right one waits.
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone).ok());
        const QJsonObject ask{{s("phone"), phone}, {s("device_uid"), s("d")}};
        // Five wrong tries use up one challenge, so it takes a new challenge per round to reach 4
        // x 5 = 20 wrong codes for the account.
        for (int request = 0; request < 4; ++request) {
            const Reply challenge = svc.post(s("auth/login/otp"), ask);
            // Asking for a further code must itself still work; on failure the service's message
            // is printed, which tells a limit on requests from other errors.
            QVERIFY2(challenge.ok(), qPrintable(challenge.message()));
            const QString wrong = svc.lastCode() == s("000000") ? s("000001") : s("000000");
            for (int i = 0; i < 5; ++i)
                QCOMPARE(verify(s("auth/login/verify"), challenge, wrong).error(), s("wrong_code"));
        }
        // The daily cap does not stop the asking: the fifth request gets a challenge and a code.
        // It applies at verifying, where the untouched challenge and its right code meet 429.
        const Reply fifth = svc.post(s("auth/login/otp"), ask);
        QVERIFY(fifth.ok());
        const Reply capped = verify(s("auth/login/verify"), fifth, svc.lastCode());
        QCOMPARE(capped.status, 429);
        QCOMPARE(capped.message(), s("Too many wrong codes today. Please try again tomorrow."));
    }

    void passwordChecksBehindATokenAreThrottled()
    {
        // A stolen token must not give endless guesses at the password behind it.
        const QString token = svc.tokenFor(uniquePhone());
        // Five wrong passwords are each answered 403. The sixth call has the right password and
        // gets 429, so the limit is checked before the password and the account is not deleted.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(svc.post(s("account/delete"), {{s("password"), s("nope")}}, token).status, 403);
        const Reply waiting = svc.post(s("account/delete"), {{s("password"), s("secret1")}}, token);
        QCOMPARE(waiting.status, 429);
        // Only the password check is held back. The token itself still works, which also shows
        // that the account is still there.
        QVERIFY(svc.get(s("me"), token).ok());
    }

    void aResendKeepsTheTriesCounted()
    {
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone).ok());
        const Reply challenge = svc.post(s("auth/login/otp"), {{s("phone"), phone}, {s("device_uid"), s("d")}});
        QVERIFY(challenge.ok());
        // Four misses leave one of the five tries this challenge allows.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(verify(s("auth/login/verify"), challenge, s("000000")).error(), s("wrong_code"));
        // The resend names the same request_id, so it puts a new code on the old challenge and
        // does not open another one.
        QVERIFY(svc.post(s("otp/resend"), {{s("request_id"), challenge.json.value(s("request_id"))}}).ok());
        const QString wrong = svc.lastCode() == s("000000") ? s("000001") : s("000000");
        // The fifth miss, counted together with the four from before the resend: 4 + 1 uses up the
        // challenge. Had the resend reset the count, this would be the first and the right code
        // below would pass.
        QCOMPARE(verify(s("auth/login/verify"), challenge, wrong).error(), s("wrong_code"));
        // The fresh code does not bring fresh guesses.
        QCOMPARE(verify(s("auth/login/verify"), challenge, svc.lastCode()).status, 429);
    }

    void resendLimits()
    {
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone).ok());
        const Reply challenge = svc.post(s("auth/login/otp"), {{s("phone"), phone}, {s("device_uid"), s("d")}});
        // The code sent with the challenge itself. It is kept through the resends to check at the
        // end that it no longer works.
        QString previous = svc.lastCode();
        // Counts codes sent, and the first went out with the challenge. Sends 2 to 5 are the four
        // resends allowed; the next request would be the sixth code and is refused.
        for (int send = 2; send <= 5; ++send) {
            const Reply r = svc.post(s("otp/resend"), {{s("request_id"), challenge.json.value(s("request_id"))}});
            QVERIFY2(r.ok(), qPrintable(r.message()));
            QVERIFY(r.json.contains(s("resend_in")));
            // A resend goes to the number on the challenge; the request carries only the
            // request_id and cannot name another recipient.
            QCOMPARE(svc.messages().last().value(s("to")).toString(), s("+92") + phone.mid(1));
        }
        const Reply sixth = svc.post(s("otp/resend"), {{s("request_id"), challenge.json.value(s("request_id"))}});
        QCOMPARE(sixth.status, 429);
        QCOMPARE(sixth.message(), s("Too many codes for this request. Please start again later."));
        // Only the newest code counts.
        const QString newest = svc.lastCode();
        // Two random codes can be equal, and then the old one would rightly be accepted. The check
        // runs only when they differ, and its one wrong try still leaves the challenge usable for
        // the newest code.
        if (previous != newest)
            QCOMPARE(verify(s("auth/login/verify"), challenge, previous).error(), s("wrong_code"));
        QVERIFY(verify(s("auth/login/verify"), challenge, newest).ok());

        // An id that was never given out is answered like one that ran out, so the reply does not
        // tell the two apart.
        const Reply unknown = svc.post(s("otp/resend"), {{s("request_id"), s("0123456789abcdef")}});
        QCOMPARE(unknown.status, 400);
        QCOMPARE(unknown.message(), s("This request has expired. Please start again."));
    }

    void passwordResetBySms()
    {
        const QString phone = uniquePhone();
        // Taken before the reset, so that the case can show below that it has stopped working.
        const QString oldToken = svc.tokenFor(phone);
        const Reply challenge = svc.post(s("auth/forgot"), {{s("phone"), phone}, {s("channel"), s("sms")}});
        QVERIFY(challenge.ok());
        QCOMPARE(challenge.json.value(s("purpose")).toString(), s("reset"));
        const QString code = svc.lastCode();
        // Right code, but a password of five characters. The refusal must not spend the code,
        // because the next call uses the same request_id and code and has to succeed.
        const Reply tooShort = svc.post(s("auth/reset"), {{s("request_id"), challenge.json.value(s("request_id"))},
                                                          {s("code"), code},
                                                          {s("new_password"), s("12345")}});
        QCOMPARE(tooShort.message(), s("Password must be at least 6 characters"));
        QVERIFY(svc.post(s("auth/reset"), {{s("request_id"), challenge.json.value(s("request_id"))},
                                           {s("code"), code},
                                           {s("new_password"), s("newpass1")}})
                    .ok());
        // Every session ends; only the new password signs in.
        QCOMPARE(svc.get(s("me"), oldToken).status, 401);
        // The old password is tried from the device the new one then signs in on, so the password
        // makes the difference.
        QCOMPARE(svc.login(phone, s("secret1"), s("device-a")).status, 401);
        QVERIFY(svc.login(phone, s("newpass1"), s("device-a")).ok());

        // An unknown number: the same answer, nothing sent.
        const qsizetype before = svc.messages().size();
        const Reply stranger = svc.post(s("auth/forgot"), {{s("phone"), uniquePhone()}, {s("channel"), s("sms")}});
        QVERIFY(stranger.ok());
        // As with sign-in codes, the member names must match, so the answer does not show whether
        // the number has an account.
        QCOMPARE(stranger.json.keys(), challenge.json.keys());
        QCOMPARE(svc.messages().size(), before);
    }

    void recoveryEmailAndResetByEmail()
    {
        const QString phone = uniquePhone();
        const QString token = svc.tokenFor(phone);
        // Built from the phone number, so the address is as unused as the number. The capitals in
        // the domain are there to show that addresses are stored and matched in lower case.
        const QString email = phone + s("@Example.com");
        // Being signed in is not enough to set a recovery address. The wrong password gives 403,
        // not 401, as the token itself is good.
        const Reply wrong = svc.post(s("account/email"), {{s("email"), email}, {s("password"), s("nope")}}, token);
        QCOMPARE(wrong.status, 403);
        QCOMPARE(wrong.message(), s("Wrong password"));

        // Before it is confirmed it cannot reset the password.
        const Reply challenge =
            svc.post(s("account/email"), {{s("email"), email}, {s("password"), s("secret1")}}, token);
        QVERIFY(challenge.ok());
        QCOMPARE(challenge.json.value(s("otp_required")).toBool(), true);
        QCOMPARE(challenge.json.value(s("channel")).toString(), s("email"));
        // Kept as a whole, because its code is needed further down, after the forgot request has
        // run in between.
        const QJsonObject mail = svc.messages().last();
        QCOMPARE(mail.value(s("channel")).toString(), s("email"));
        QCOMPARE(mail.value(s("to")).toString(), email.toLower());
        qsizetype before = svc.messages().size();
        // The answer is a success although the address is not confirmed yet; only the unchanged
        // number of messages shows that nothing was sent.
        QVERIFY(svc.post(s("auth/forgot"), {{s("email"), email}, {s("channel"), s("email")}}).ok());
        QCOMPARE(svc.messages().size(), before);

        // Confirming needs the account's token besides the request_id and the code, unlike the
        // verify routes under auth.
        const Reply confirmed = svc.post(
            s("account/email/verify"),
            {{s("request_id"), challenge.json.value(s("request_id"))}, {s("code"), mail.value(s("code"))}}, token);
        QVERIFY(confirmed.ok());
        QCOMPARE(confirmed.json.value(s("email")).toString(), email.toLower());
        const QJsonObject user = svc.get(s("me"), token).json.value(s("user")).toObject();
        QCOMPARE(user.value(s("email_verified")).toBool(), true);

        // Asked with the address in capitals, while the stored one is in lower case: the lookup
        // must not depend on case.
        const Reply reset = svc.post(s("auth/forgot"), {{s("email"), email.toUpper()}, {s("channel"), s("email")}});
        QVERIFY(reset.ok());
        QCOMPARE(reset.json.value(s("channel")).toString(), s("email"));
        QCOMPARE(svc.messages().last().value(s("channel")).toString(), s("email"));
        QVERIFY(svc.post(s("auth/reset"), {{s("request_id"), reset.json.value(s("request_id"))},
                                           {s("code"), svc.lastCode()},
                                           {s("new_password"), s("viaemail")}})
                    .ok());
        // Signing in also checks that the reset took effect, and gives a new token, since a reset
        // ends the old sessions.
        const QString fresh = svc.login(phone, s("viaemail"), s("device-a")).json.value(s("token")).toString();
        QVERIFY(!fresh.isEmpty());

        // Removing it needs the password too, and ends resets by e-mail.
        const Reply removed =
            svc.post(s("account/email"), {{s("email"), s("")}, {s("password"), s("viaemail")}}, fresh);
        QVERIFY(removed.ok());
        // An empty address was the request to remove it. The default of true makes an answer
        // without the member fail here.
        QCOMPARE(removed.json.value(s("email_verified")).toBool(true), false);
        before = svc.messages().size();
        QVERIFY(svc.post(s("auth/forgot"), {{s("email"), email}, {s("channel"), s("email")}}).ok());
        // After the removal the address behaves like an unknown one: the request succeeds and no
        // message goes out.
        QCOMPARE(svc.messages().size(), before);
    }

    void signedInOnly_data()
    {
        // One row per route behind the sign-in, with its method. A new signed-in route belongs
        // here as well.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("me") << QByteArray("GET") << s("me");
        QTest::newRow("pull") << QByteArray("GET") << s("sync/pull");
        QTest::newRow("push") << QByteArray("POST") << s("sync/push");
        QTest::newRow("email") << QByteArray("POST") << s("account/email");
        QTest::newRow("delete") << QByteArray("POST") << s("account/delete");
        QTest::newRow("logout") << QByteArray("POST") << s("auth/logout");
    }

    void signedInOnly()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // No token and a made-up one must get the same answer. The body is empty, so the sign-in
        // has to be checked before the input, or the POST routes could answer 400 for missing
        // members.
        for (const QString& token : {QString(), s("not-a-token")}) {
            const Reply r = svc.call(method, path, {}, token);
            QCOMPARE(r.status, 401);
            QCOMPARE(r.json.value(s("ok")).toBool(true), false);
            QCOMPARE(r.message(), s("Login required"));
        }
    }

    void meAndLogout()
    {
        const QString phone = uniquePhone();
        const QString token = svc.tokenFor(phone, s("dev-1"));
        // The device is already known from the registration, so this sign-in returns a token at
        // once and needs no code.
        const QString other = svc.login(phone, s("secret1"), s("dev-1")).json.value(s("token")).toString();
        // One token per device: signing in again replaces the first.
        QCOMPARE(svc.get(s("me"), token).status, 401);
        const Reply me = svc.get(s("me"), other);
        QVERIFY(me.ok());
        QCOMPARE(me.json.value(s("plan")).toObject().value(s("sms_balance")).toInt(-1), 0);
        QCOMPARE(me.json.value(s("user")).toObject().value(s("phone")).toString(), phone);
        QVERIFY(svc.post(s("auth/logout"), {}, other).ok());
        // Signing out ends the token on the service, not just on the device.
        QCOMPARE(svc.get(s("me"), other).status, 401);
    }

    void deleteAccount()
    {
        const QString phone = uniquePhone();
        const QString token = svc.tokenFor(phone);
        // Leaves a row in the account, so that the pull at the end can show that it went with it.
        QVERIFY(svc.post(s("sync/push"), pushBody(s("products"), {syncRow(s("p-del"), 10)}), token).ok());
        // A wrong password must leave everything in place; the next call, with the right one,
        // depends on the account still being there.
        QCOMPARE(svc.post(s("account/delete"), {{s("password"), s("wrong1")}}, token).status, 403);
        QVERIFY(svc.post(s("account/delete"), {{s("password"), s("secret1")}}, token).ok());
        QCOMPARE(svc.get(s("me"), token).status, 401);
        QCOMPARE(svc.login(phone, s("secret1"), s("device-a")).status, 401);
        // The number is free again, with nothing of the old account.
        const QString again = svc.tokenFor(phone);
        QVERIFY(!again.isEmpty());
        // The new account on the old number starts without products. Rows belong to the account
        // and not to the phone number, so p-del does not come back.
        QVERIFY(pullAll(again, s("products")).isEmpty());
    }

    // A repeat of a changing request with its key and body gets the first answer, status and
    // body, and the route does not run again: no second code, no second token, and an answer
    // for a token the first request itself ended.
    void repeatGetsTheFirstAnswer_data()
    {
        QTest::addColumn<QString>("route");
        // Messages expected from the first request and its repeat together. A route that ran twice
        // would send 2 where the table says 1.
        QTest::addColumn<int>("codesSent");
        QTest::newRow("registration") << s("auth/register") << 1;
        QTest::newRow("new-device sign-in") << s("auth/login") << 1;
        QTest::newRow("code verified") << s("auth/register/verify") << 0;
        QTest::newRow("new device trusted") << s("auth/login/verify") << 0;
        QTest::newRow("recovery e-mail") << s("account/email") << 1;
        QTest::newRow("sign-out") << s("auth/logout") << 0;
        QTest::newRow("account deleted") << s("account/delete") << 0;
        QTest::newRow("sync push") << s("sync/push") << 0;
    }

    void repeatGetsTheFirstAnswer()
    {
        QFETCH(QString, route);
        QFETCH(int, codesSent);
        const QString phone = uniquePhone();
        QJsonObject body;
        QString token;
        // Each branch prepares a request that succeeds the first time on its route. Routes under
        // auth that need no sign-in leave the token empty; the last branch makes one.
        if (route == s("auth/register")) {
            body = registrationBody(phone);
        } else if (route == s("auth/login")) {
            QVERIFY(svc.registerAccount(phone, s("secret1"), s("dev-1")).ok());
            body = {{s("phone"), phone}, {s("password"), s("secret1")}, {s("device_uid"), s("dev-2")}};
        } else if (route.endsWith(s("/verify"))) {
            const bool login = route == s("auth/login/verify");
            if (login)
                QVERIFY(svc.registerAccount(phone, s("secret1"), s("dev-1")).ok());
            // Both verify routes need an open challenge. For the sign-in it comes from a second
            // device of a registered account, for the registration from the first step of
            // registering.
            const Reply challenge = login ? svc.login(phone, s("secret1"), s("dev-2"))
                                          : svc.post(s("auth/register"), registrationBody(phone));
            QVERIFY(challenge.json.value(s("otp_required")).toBool());
            body = {{s("request_id"), challenge.json.value(s("request_id"))}, {s("code"), svc.lastCode()}};
        } else {
            token = svc.tokenFor(phone);
            const QJsonArray products{syncRow(s("p-repeat"), 1000, {{s("name"), s("Tea")}})};
            // The last choice, an empty object, is for auth/logout, which needs only the token. A
            // route added to the table without a branch here would be sent with that empty body.
            body = route == s("account/email")
                       ? QJsonObject{{s("email"), s("ali@shop.pk")}, {s("password"), s("secret1")}}
                   : route == s("account/delete") ? QJsonObject{{s("password"), s("secret1")}}
                   : route == s("sync/push")      ? QJsonObject{{s("tables"), QJsonObject{{s("products"), products}}}}
                                                  : QJsonObject{};
        }
        // A UUID as 32 hex digits, without braces or dashes. The key is made once per data row,
        // since using the same key twice is the point.
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::Id128);
        // Taken after the preparation, which sends codes of its own; only messages of the two
        // keyed calls may count.
        const qsizetype before = svc.messages().size();
        const Reply first = svc.postKeyed(route, body, key, token);
        QVERIFY2(first.ok(), qPrintable(first.message()));
        // After a sign-out or a deletion the token is already dead, and a fresh run would answer
        // 401. The same success here can only come from the kept answer.
        const Reply again = svc.postKeyed(route, body, key, token);
        QCOMPARE(again.status, first.status);
        QCOMPARE(again.json, first.json);
        // For auth/register the count must be one higher and not two; for sync/push and the verify
        // routes it must not change.
        QCOMPARE(svc.messages().size(), before + codesSent);
        if (route.endsWith(s("/verify")))
            QVERIFY(svc.get(s("me"), again.json.value(s("token")).toString()).ok());
        // Stored once: the repeat has the first answer, and the same push without a key finds the row there.
        if (route == s("sync/push")) {
            // The kept answer still says 1, while the same push without a key runs afresh and
            // stores 0, because the row is there already and equal.
            QCOMPARE(again.json.value(s("stored")).toInt(), 1);
            QCOMPARE(svc.post(route, body, token).json.value(s("stored")).toInt(), 0);
        }
        // Without the key it is a new request.
        if (route == s("auth/register"))
            QCOMPARE(svc.post(route, body).json.value(s("otp_required")).toBool(), true);
    }

    // A refusal is not kept: once what stood in the way is gone, the same request goes through.
    void refusalIsNotKept()
    {
        // The number is registered first, which is what makes the keyed registration below fail
        // with phone_taken.
        const QString phone = uniquePhone();
        const QString token = svc.tokenFor(phone);
        const QJsonObject body = registrationBody(phone, s("secret2"), s("dev-9"));
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::Id128);
        QCOMPARE(svc.postKeyed(s("auth/register"), body, key).error(), s("phone_taken"));
        // Deleting the account frees the number. The key and body stay as they were, so only a
        // refusal that was not kept lets the next call through.
        QVERIFY(svc.post(s("account/delete"), {{s("password"), s("secret1")}}, token).ok());
        const Reply again = svc.postKeyed(s("auth/register"), body, key);
        QVERIFY2(again.ok(), qPrintable(again.message()));
        QCOMPARE(again.json.value(s("otp_required")).toBool(), true);
    }

    // The same key with another body is refused and changes nothing; the first answer stays.
    void sameKeyOtherBodyIsRefused()
    {
        const QString phone = uniquePhone();
        QVERIFY(svc.registerAccount(phone, s("secret1"), s("dev-1")).ok());
        const QJsonObject body{{s("phone"), phone}, {s("password"), s("secret1")}, {s("device_uid"), s("dev-2")}};
        QJsonObject other = body;
        // The bodies differ in the device alone, so a change in one member is enough to count as
        // another request.
        other.insert(s("device_uid"), s("dev-3"));
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::Id128);
        const Reply first = svc.postKeyed(s("auth/login"), body, key);
        QVERIFY(first.ok());
        const qsizetype sent = svc.messages().size();
        const Reply refused = svc.postKeyed(s("auth/login"), other, key);
        QCOMPARE(refused.status, 422);
        QCOMPARE(refused.error(), s("key_reused"));
        QCOMPARE(refused.message(), s("This request key was already used for another request."));
        QCOMPARE(svc.messages().size(), sent);
        // The refused call did not replace what is kept under the key: the original body still
        // gets its first answer, request_id included.
        QCOMPARE(svc.postKeyed(s("auth/login"), body, key).json, first.json);
    }

    // A key is only a key for its caller: another account's request with the same key and body
    // runs for that account and never gets the first one's answer.
    void otherCallerSameKeyRunsItsOwn()
    {
        const QString a = svc.tokenFor(uniquePhone());
        const QString b = svc.tokenFor(uniquePhone());
        // The same body for both accounts, so the token is the only thing in which the two
        // requests differ.
        const QJsonObject body{{s("email"), s("shop@example.pk")}, {s("password"), s("secret1")}};
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::Id128);
        const qsizetype before = svc.messages().size();
        const Reply first = svc.postKeyed(s("account/email"), body, key, a);
        const Reply second = svc.postKeyed(s("account/email"), body, key, b);
        QVERIFY(first.ok() && second.ok());
        // Each account has its own challenge. Equal ids would mean that the second caller was
        // handed the first one's answer.
        QVERIFY(first.json.value(s("request_id")) != second.json.value(s("request_id")));
        // Two messages, one for each account, show that the route ran twice.
        QCOMPARE(svc.messages().size(), before + 2);
        // A token that is no sign-in gets nothing, whatever key it brings.
        QCOMPARE(svc.postKeyed(s("account/email"), body, key, s("not-a-token")).status, 401);
    }

    void badKeysAreRefused_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("short") << QByteArray("abc123");
        // 21 characters long, so the blank and not the length is what is wrong with it.
        QTest::newRow("space inside") << QByteArray("0123456789 abcdef0123");
        QTest::newRow("too long") << QByteArray(201, 'k');
    }

    void badKeysAreRefused()
    {
        QFETCH(QByteArray, key);
        const qsizetype before = svc.messages().size();
        // The body is a valid registration with a new number, so the refusal is due to the key and
        // comes before the route does any work.
        const Reply r = svc.postKeyed(s("auth/register"), registrationBody(uniquePhone()), key);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.error(), s("bad_request_key"));
        QCOMPARE(r.message(), s("The request key is not valid."));
        QCOMPARE(svc.messages().size(), before);
    }

    void pingLegalAndSms()
    {
        // Read before the call, so the service's time must lie between this moment and the one
        // after the answer, with one second allowed on both sides for clocks that differ slightly.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const Reply ping = svc.get(s("ping"));
        QVERIFY(ping.ok());
        // A change of the service's API version has to be repeated here, or this case fails.
        QCOMPARE(ping.json.value(s("api_version")).toInt(), 8);
        const qint64 time = ping.json.value(s("server_time")).toInteger();
        QVERIFY(time >= before - 1000 && time <= QDateTime::currentMSecsSinceEpoch() + 1000);

        QCOMPARE(svc.get(s("legal")).json, QJsonObject({{s("ok"), true}}));

        const QString token = svc.tokenFor(uniquePhone());
        // Paid SMS are sent (tst_service_sms); an empty request is refused, behind the sign-in.
        QCOMPARE(svc.post(s("sms/send"), {}).status, 401);
        QCOMPARE(svc.post(s("sms/send"), {}, token).error(), s("invalid_input"));
        // Packages and payments (tst_service_payments) answer only behind the sign-in.
        for (const char* path : {"sms/packages", "payments/accounts", "payments/status"})
            QCOMPARE(svc.get(s(path)).status, 401);
        QCOMPARE(svc.post(s("payments/create"), {}).status, 401);
    }

    void malformedRequests_data()
    {
        // Bodies are given as bytes and not as JSON objects, since a broken document cannot be
        // built from QJsonObject.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("broken json") << s("auth/login") << QByteArray("{\"phone\": ") << 400;
        // Well-formed JSON, but the service expects an object at the top level.
        QTest::newRow("array") << s("auth/login") << QByteArray("[1,2]") << 400;
        QTest::newRow("unknown path") << s("no/such/thing") << QByteArray("{}") << 404;
        // U+0000 cuts a PostgreSQL statement short: refused before it gets there.
        QTest::newRow("NUL in a name")
            << s("auth/register")
            << QByteArray(R"({"phone":"03001112223","password":"secret1","name":"A\u0000li","shop_name":"S"})") << 400;
    }

    void malformedRequests()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Reply r = svc.raw("POST", path, body);
        QCOMPARE(r.status, status);
        // Even a request that could not be read gets the usual refusal: ok set to false, an error
        // name and a message.
        QCOMPARE(r.json.value(s("ok")).toBool(true), false);
        QVERIFY(!r.error().isEmpty());
        QVERIFY(!r.message().isEmpty());
    }

    void pushAndPull()
    {
        const QString token = svc.tokenFor(uniquePhone());
        // Text, a fraction and a null in one row, to see that each kind comes back as sent; the
        // null must not turn into a missing member.
        const QJsonObject product = syncRow(
            s("p1"), 1000, {{s("name"), s("Soap")}, {s("sale_price"), 120.5}, {s("barcode"), QJsonValue::Null}});
        QJsonObject tables;
        tables.insert(s("products"), QJsonArray{product});
        tables.insert(s("sales"), QJsonArray{syncRow(s("s1"), 1001, {{s("total"), 99}})});
        // A table with no rows is allowed in a push.
        tables.insert(s("customers"), QJsonArray{});
        const Reply pushed = svc.post(s("sync/push"), {{s("tables"), tables}}, token);
        QVERIFY2(pushed.ok(), qPrintable(pushed.message()));

        const Reply pull = svc.get(s("sync/pull"), token);
        QVERIFY(pull.ok());
        QCOMPARE(pull.json.value(s("more")).toBool(true), false);
        // Compares whole arrays, so it also fails on members added or dropped by the service, or
        // on rows from elsewhere.
        QCOMPARE(pull.json.value(s("tables")).toObject().value(s("products")).toArray(), QJsonArray{product});
        const QJsonObject next = pull.json.value(s("next")).toObject();
        QVERIFY(next.value(s("products")).toInteger() > 0);
        // From the cursors given, nothing is new; a later change appears once.
        const Reply again = svc.get(s("sync/pull"), token, cursors(next));
        QVERIFY(again.json.value(s("tables")).toObject().value(s("products")).toArray().isEmpty());
        // A pull that finds nothing must hand back the same cursors; cursors that slipped back or
        // ran ahead would repeat or lose rows later.
        QCOMPARE(again.json.value(s("next")).toObject(), next);
        // The same id with a later time. The changed row has to move past the cursor taken before,
        // or devices that already had p1 would never see the edit.
        QVERIFY(svc.post(s("sync/push"), pushBody(s("products"), {syncRow(s("p1"), 2000, {{s("name"), s("Soap 2")}})}),
                         token)
                    .ok());
        const QJsonArray changed = svc.get(s("sync/pull"), token, cursors(next))
                                       .json.value(s("tables"))
                                       .toObject()
                                       .value(s("products"))
                                       .toArray();
        // Just the new version arrives: the row was replaced, not added next to the old one.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0].toObject().value(s("name")).toString(), s("Soap 2"));
        QCOMPARE(svc.get(s("sync/pull"), token, cursors(next))
                     .json.value(s("tables"))
                     .toObject()
                     .value(s("sales"))
                     .toArray()
                     .size(),
                 0);
    }

    // A pull hands the stored rows on as they are: every value comes back as it was sent, and
    // the answer is the very text its decoded object is written as.
    void pulledRowsKeepTheirText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("quotes and backslashes") << QJsonValue(s(R"(say "hi" \ C:\till\ \u0041)"));
        QTest::newRow("control characters") << QJsonValue(QString::fromUtf16(u"tab\tline\nback\r\u0001\u001f\u007f"));
        QTest::newRow("Urdu and emoji") << QJsonValue(QString::fromUtf16(u"دودھ ١ لیٹر 🥛"));
        QTest::newRow("line and paragraph separators") << QJsonValue(QString::fromUtf16(u"a\u2028b\u2029c"));
        QTest::newRow("markup") << QJsonValue(s("</script><b>&amp;</b>"));
        QTest::newRow("fraction") << QJsonValue(1234567.891);
        // 2^53 - 1; up to this value a double holds each whole number exactly, so a detour through
        // a less exact text form would show.
        QTest::newRow("largest exact integer") << QJsonValue(9007199254740991.0);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }

    void pulledRowsKeepTheirText()
    {
        QFETCH(QJsonValue, value);
        const QString token = svc.tokenFor(uniquePhone());
        // The value sits in two columns of the same row, so more than one column of the table is
        // covered.
        const QJsonObject row = syncRow(s("odd"), 7, {{s("name"), value}, {s("address"), value}});
        QVERIFY(svc.post(s("sync/push"), pushBody(s("customers"), {row}), token).ok());
        const Reply pull = svc.get(s("sync/pull"), token);
        QVERIFY(pull.ok());
        QCOMPARE(pull.json.value(s("tables")).toObject().value(s("customers")).toArray(), QJsonArray{row});
        // Compares bytes. Qt writes an object's members in key order and without blanks in compact
        // form, so the service's answer needs that same order, spacing and escaping, also where it
        // joins stored row texts.
        QCOMPARE(pull.body, QJsonDocument(pull.json).toJson(QJsonDocument::Compact));
    }

    // The same keyed push sent on several connections at once (a till's resend while the first is
    // still being stored) is stored once and every copy gets the first answer.
    void keyedPushesAtOnceStoreOnce()
    {
        const QString token = svc.tokenFor(uniquePhone());
        QJsonArray rows;
        for (int i = 0; i < 600; ++i)
            rows.append(syncRow(QStringLiteral("m%1").arg(i), 1000 + i, {{s("qty"), i}}));
        // Serialised once, so the four requests carry the same bytes and the same key.
        const QByteArray body = QJsonDocument(pushBody(s("stock_moves"), rows)).toJson(QJsonDocument::Compact);
        const QByteArray key = QUuid::createUuid().toByteArray(QUuid::Id128);
        // The requests go through a manager of their own: post returns at once, so all four are
        // under way before the loop below waits for the first answer.
        QNetworkAccessManager net;
        QList<QNetworkReply*> replies;
        for (int i = 0; i < 4; ++i) {
            QNetworkRequest request(QUrl(svc.base() + s("sync/push")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, s("application/json"));
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            request.setRawHeader("Idempotency-Key", key);
            replies << net.post(request, body);
        }
        // Keeps the event loop running while it waits, which the replies need to make progress; it
        // gives up after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }), 30000);
        QByteArray first;
        for (QNetworkReply* reply : replies) {
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            const QByteArray answer = reply->readAll();
            // The first reply in the list becomes the measure and the others must match it byte
            // for byte. It need not be the one whose push was stored.
            if (first.isEmpty())
                first = answer;
            QCOMPARE(answer, first);
            reply->deleteLater();
        }
        // Each copy says 600 stored, as the first answer did. A copy that ran on its own would
        // report 0 for rows already there.
        QCOMPARE(QJsonDocument::fromJson(first).object().value(s("stored")).toInt(), 600);
        QCOMPARE(pullAll(token, s("stock_moves")).size(), 600);
    }

    void samePushTwiceChangesNothing()
    {
        const QString token = svc.tokenFor(uniquePhone());
        const QJsonObject body = pushBody(s("sales"), {syncRow(s("s1"), 5, {{s("total"), 1}}), syncRow(s("s2"), 6)});
        QCOMPARE(svc.post(s("sync/push"), body, token).json.value(s("stored")).toInt(), 2);
        // The cursor is taken between the two pushes; from there the repeated push must add
        // nothing to fetch.
        const QJsonObject next = svc.get(s("sync/pull"), token).json.value(s("next")).toObject();
        // With the default of -1 a missing "stored" does not pass as 0.
        QCOMPARE(svc.post(s("sync/push"), body, token).json.value(s("stored")).toInt(-1), 0);
        QVERIFY(svc.get(s("sync/pull"), token, cursors(next))
                    .json.value(s("tables"))
                    .toObject()
                    .value(s("sales"))
                    .toArray()
                    .isEmpty());
    }

    void lastWriterWins_data()
    {
        QTest::addColumn<QString>("table");
        // The time of the second write. The first is always written at 1000, so 500 is older, 1000
        // equal and 1500 newer.
        QTest::addColumn<qint64>("second");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("older product kept out") << s("products") << qint64(500) << false;
        // Ties go to the later push: with equal times the row that arrives second stays.
        QTest::newRow("equal product replaces") << s("products") << qint64(1000) << true;
        QTest::newRow("newer customer replaces") << s("customers") << qint64(1500) << true;
        QTest::newRow("older settings kept out") << s("settings") << qint64(999) << false;
        QTest::newRow("older staff kept out") << s("staff") << qint64(1) << false;
        // Sales and stock moves take the last push whatever its time: the write at 500 replaces
        // the one at 1000, where a product would keep its first version.
        QTest::newRow("older sale still replaces") << s("sales") << qint64(500) << true;
        QTest::newRow("older stock move still replaces") << s("stock_moves") << qint64(500) << true;
    }

    void lastWriterWins()
    {
        QFETCH(QString, table);
        QFETCH(qint64, second);
        QFETCH(bool, replaces);
        // A new id per data row; products and other tables in the shared account hold rows of
        // earlier runs that would otherwise take part in the comparison.
        const QString id = freshId();
        QVERIFY(
            svc.post(s("sync/push"), pushBody(table, {syncRow(id, 1000, {{s("name"), s("first")}})}), m_shared).ok());
        QVERIFY(svc.post(s("sync/push"), pushBody(table, {syncRow(id, second, {{s("name"), s("second")}})}), m_shared)
                    .ok());
        const auto rows = pullAll(m_shared, table);
        QCOMPARE(rows.value(id).value(s("name")).toString(), replaces ? s("second") : s("first"));
    }

    void accountsAreIsolated()
    {
        const QString a = svc.tokenFor(uniquePhone());
        const QString b = svc.tokenFor(uniquePhone());
        QVERIFY(svc.post(s("sync/push"), pushBody(s("customers"), {syncRow(s("c1"), 10, {{s("name"), s("A's")}})}), a)
                    .ok());
        // The same row id in both accounts, and B's time of 5 is older than A's 10. If ids were
        // not kept apart by account, the two rows would compete and one name would be lost.
        QVERIFY(
            svc.post(s("sync/push"), pushBody(s("customers"), {syncRow(s("c1"), 5, {{s("name"), s("B's")}})}), b).ok());
        QCOMPARE(pullAll(a, s("customers")).value(s("c1")).value(s("name")).toString(), s("A's"));
        QCOMPARE(pullAll(b, s("customers")).value(s("c1")).value(s("name")).toString(), s("B's"));
        QVERIFY(pullAll(b, s("products")).isEmpty());
    }

    void pullPagesWithMore()
    {
        const QString token = svc.tokenFor(uniquePhone());
        // Must be larger than one page of a pull, which the check on the first answer confirms. It
        // goes up in pushes of 200, so five full ones and a last one of 100.
        const int total = 1100;
        for (int start = 0; start < total; start += 200) {
            QJsonArray rows;
            for (int i = start; i < qMin(total, start + 200); ++i)
                rows.append(
                    syncRow(QStringLiteral("p%1").arg(i), 1000 + i, {{s("name"), QStringLiteral("P%1").arg(i)}}));
            QVERIFY(svc.post(s("sync/push"), pushBody(s("products"), rows), token).ok());
        }
        const Reply first = svc.get(s("sync/pull"), token);
        QCOMPARE(first.json.value(s("more")).toBool(), true);
        // The page size is read from the answer and not written down here, so the service can
        // change it as long as it stays below the total.
        const int page = first.json.value(s("tables")).toObject().value(s("products")).toArray().size();
        QVERIFY(page > 0 && page < total);
        int pages = 0;
        const auto all = pullAll(token, s("products"), &pages);
        QCOMPARE(all.size(), total);
        // Rounds up: with a page of 500, for example, (1100 + 499) / 500 is 3. One more request
        // would mean that the last page wrongly announced more.
        QCOMPARE(pages, (total + page - 1) / page);
    }

    void refusedPushStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        // A faultless row placed ahead of the faulty part in most bodies. It would be stored if
        // the service wrote rows as it went, so its absence shows that a push is taken whole or
        // not at all.
        const QByteArray good = R"({"id":"ok1","updated_at":1})";
        // Here the products are in order and the fault lies in a second table, so one bad table
        // must hold back the others.
        QTest::newRow("unknown table") << QByteArray(R"({"tables":{"products":[)" + good + R"(],"users":[]}})");
        QTest::newRow("no id") << QByteArray(R"({"tables":{"products":[)" + good + R"(,{"updated_at":1}]}})");
        QTest::newRow("id not text") << QByteArray(R"({"tables":{"products":[)" + good
                                                   + R"(,{"id":7,"updated_at":1}]}})");
        QTest::newRow("time not integer")
            << QByteArray(R"({"tables":{"products":[)" + good + R"(,{"id":"x","updated_at":1.5}]}})");
        QTest::newRow("time as text") << QByteArray(R"({"tables":{"products":[)" + good
                                                    + R"(,{"id":"x","updated_at":"1"}]}})");
        QTest::newRow("nested value") << QByteArray(R"({"tables":{"products":[)" + good
                                                    + R"(,{"id":"x","updated_at":1,"name":{"a":1}}]}})");
        // No faultless row in this one: the rows of a table must come as an array, even if there
        // is just one.
        QTest::newRow("rows not a list") << QByteArray(R"({"tables":{"products":{"id":"x"}}})");
        // Ids are printable ASCII of at most 100: "\ufeffA" and "A" would otherwise be one row.
        QTest::newRow("id with a BOM") << QByteArray(R"({"tables":{"products":[)" + good
                                                     + R"(,{"id":"\ufeffA","updated_at":1}]}})");
        QTest::newRow("id with a lone surrogate")
            << QByteArray(R"({"tables":{"products":[)" + good + R"(,{"id":"A\ud800","updated_at":1}]}})");
        QTest::newRow("id with a blank") << QByteArray(R"({"tables":{"products":[)" + good
                                                       + R"(,{"id":"a b","updated_at":1}]}})");
        // One character over the limit of 100.
        QTest::newRow("id of 101") << QByteArray(R"({"tables":{"products":[)" + good + R"(,{"id":")"
                                                 + QByteArray(101, 'x') + R"(","updated_at":1}]}})");
        QTest::newRow("NUL in a value") << QByteArray(R"({"tables":{"products":[)" + good
                                                      + R"(,{"id":"x","updated_at":1,"name":"a\u0000b"}]}})");
        QTest::newRow("no tables") << QByteArray(R"({"rows":[]})");
    }

    void refusedPushStoresNothing()
    {
        QFETCH(QByteArray, body);
        const QString id = freshId();
        // Gives the good row an id no other run has used, since the shared account keeps its rows.
        // Bodies without "ok1" stay as they are.
        body.replace("ok1", id.toUtf8());
        const Reply r = svc.raw("POST", s("sync/push"), body, m_shared);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.json.value(s("ok")).toBool(true), false);
        // Looks for this one id only, as other cases may have left products in the shared account.
        QVERIFY(!pullAll(m_shared, s("products")).contains(id));
    }

    void pullRefusesUnknownCursor()
    {
        const QString token = m_shared;
        QUrlQuery query;
        // A cursor for a table the service does not sync is refused and not ignored; the second
        // query has a known table with a value that is no number.
        query.addQueryItem(s("since[users]"), s("0"));
        QCOMPARE(svc.get(s("sync/pull"), token, query).status, 400);
        QUrlQuery bad;
        bad.addQueryItem(s("since[products]"), s("abc"));
        QCOMPARE(svc.get(s("sync/pull"), token, bad).status, 400);
    }

    // Cursors this database never gave (it was put back from an older backup): a position
    // beyond the last one, or the right position dated differently, starts again from 0.
    void cursorsOfALostDatabaseStartAgain_data()
    {
        QTest::addColumn<qint64>("shift"); // added to the cursor the service gave
        QTest::addColumn<bool>("restored");
        QTest::newRow("as given") << qint64(0) << false;
        // One more than the given cursor still names the same position but no longer fits the time
        // it was dated with.
        QTest::newRow("same position, other time") << qint64(1) << true;
        // 5 << 20 is 5242880. The position sits above the low 20 bits of the cursor, so this moves
        // it five places on, past the two rows this account has.
        QTest::newRow("beyond the last position") << (qint64(5) << 20) << true;
    }

    void cursorsOfALostDatabaseStartAgain()
    {
        QFETCH(qint64, shift);
        QFETCH(bool, restored);
        const QString token = svc.tokenFor(uniquePhone());
        QVERIFY(svc.post(s("sync/push"), pushBody(s("sales"), {syncRow(s("s1"), 5), syncRow(s("s2"), 6)}), token).ok());
        const QJsonObject next = svc.get(s("sync/pull"), token).json.value(s("next")).toObject();
        const qint64 given = next.value(s("sales")).toInteger();
        // Makes sure there is a real cursor to shift; from 0, "starts again" could not be told
        // from a first pull.
        QVERIFY(given > 0);
        QUrlQuery query;
        query.addQueryItem(s("since[sales]"), QString::number(given + shift));
        const Reply pull = svc.get(s("sync/pull"), token, query);
        QVERIFY(pull.ok());
        QCOMPARE(pull.json.value(s("restored")).toBool(false), restored);
        // Starting again brings both rows, s1 and s2; the cursor as given brings none, since
        // nothing has been pushed after it.
        QCOMPARE(pull.json.value(s("tables")).toObject().value(s("sales")).toArray().size(), restored ? 2 : 0);
        QJsonObject body = pushBody(s("sales"), {syncRow(s("s3"), 7)});
        // A push can carry the device's cursors too, here as text under "since". It reports a
        // restored database by the same rule, so a device learns of it without pulling first.
        body.insert(s("since"), QJsonObject{{s("sales"), QString::number(given + shift)}});
        QCOMPARE(svc.post(s("sync/push"), body, token).json.value(s("restored")).toBool(false), restored);
    }

    // What a sign-in pushed does not come back to it when it asks so; another sign-in of the
    // same account gets it, and the cursor moves past the rows left out.
    void pullLeavesOutWhatThisSignInSent()
    {
        const QString phone = uniquePhone();
        const QString a = svc.tokenFor(phone, s("dev-a"));
        const Reply b0 = svc.login(phone, s("secret1"), s("dev-b"));
        const QString b = verify(s("auth/login/verify"), b0, svc.lastCode()).json.value(s("token")).toString();
        // Adds the name of the copy that sends the rows. A later pull gives that name as skip_own,
        // and the service leaves out rows whose last push carried it.
        auto named = [](QJsonObject body, const QString& copy) {
            body.insert(s("origin"), copy);
            return body;
        };
        QVERIFY(svc.post(s("sync/push"),
                         named(pushBody(s("sales"), {syncRow(s("a1"), 1), syncRow(s("a2"), 2)}), s("ca")), a)
                    .ok());
        QVERIFY(svc.post(s("sync/push"), named(pushBody(s("sales"), {syncRow(s("b1"), 3)}), s("cb")), b).ok());
        QVERIFY(svc.post(s("sync/push"), named(pushBody(s("sales"), {syncRow(s("a3"), 4)}), s("ca")), a).ok());
        // Keeps the order of the answer, because the expected lists also check that rows come in
        // the order they were pushed.
        auto ids = [](const Reply& r) {
            QStringList out;
            for (const QJsonValue& v : r.json.value(s("tables")).toObject().value(s("sales")).toArray())
                out << v.toObject().value(s("id")).toString();
            return out;
        };
        auto skipping = [](const QString& copy) {
            QUrlQuery q;
            q.addQueryItem(s("skip_own"), copy);
            return q;
        };
        const Reply mine = svc.get(s("sync/pull"), a, skipping(s("ca")));
        // A sent a1, a2 and a3 and B sent b1, so of the four rows only b1 is left for A.
        QCOMPARE(ids(mine), QStringList{s("b1")});
        QCOMPARE(ids(svc.get(s("sync/pull"), b, skipping(s("cb")))), (QStringList{s("a1"), s("a2"), s("a3")}));
        // Another copy of A's file (a restored one) gets A's rows back.
        QCOMPARE(ids(svc.get(s("sync/pull"), a, skipping(s("restored")))),
                 (QStringList{s("a1"), s("a2"), s("b1"), s("a3")}));
        QCOMPARE(ids(svc.get(s("sync/pull"), a)), (QStringList{s("a1"), s("a2"), s("b1"), s("a3")}));
        // The cursor went past a3, so nothing of it comes later.
        QUrlQuery after = cursors(mine.json.value(s("next")).toObject());
        // Uses the cursor from A's pull with B's token and without skip_own. Had it stopped at b1,
        // the row a3 that was left out would turn up here.
        QVERIFY(ids(svc.get(s("sync/pull"), b, after)).isEmpty());
        // B edits a3: now it is B's and comes to A.
        QVERIFY(svc.post(s("sync/push"), named(pushBody(s("sales"), {syncRow(s("a3"), 5)}), s("cb")), b).ok());
        after.addQueryItem(s("skip_own"), s("ca"));
        // The row now counts as sent by the copy that pushed it last. A wrote a3 first, but B's
        // edit has to reach A.
        QCOMPARE(ids(svc.get(s("sync/pull"), a, after)), QStringList{s("a3")});
    }

    // A device's own rows are read past, however many there are and wherever they lie among
    // the others': every other row arrives once and in order, no own row does, and a request
    // that reads only own rows says there is more.
    void pullPassesOverOwnRows_data()
    {
        // Even places are A's runs and odd ones B's, so a list that should begin with B's rows
        // starts with 0.
        QTest::addColumn<QList<int>>("runs"); // rows pushed in turn by A (own) and B, A first
        QTest::addColumn<bool>("emptyPage");  // a page with no row but more to come
        QTest::newRow("more own rows than a page, then others") << QList<int>{1200, 300} << false;
        QTest::newRow("own and others in turns") << QList<int>{200, 600, 400, 250, 200, 500} << false;
        QTest::newRow("others, then own rows to the end") << QList<int>{0, 1450, 900} << false;
        // 10100 own rows come first, more than one request reads through. Its answer has no row
        // but says more, and the 50 rows of B follow on a later one.
        QTest::newRow("more own rows than a request reads") << QList<int>{10100, 50} << true;
    }

    void pullPassesOverOwnRows()
    {
        QFETCH(QList<int>, runs);
        QFETCH(bool, emptyPage);
        const QString phone = uniquePhone();
        const QString a = svc.tokenFor(phone, s("dev-a"));
        const Reply b0 = svc.login(phone, s("secret1"), s("dev-b"));
        const QString b = verify(s("auth/login/verify"), b0, svc.lastCode()).json.value(s("token")).toString();
        QVERIFY(!b.isEmpty());
        // Filled in the order of pushing; the final comparison therefore fails on missing,
        // repeated and misplaced rows alike.
        QStringList others;
        int n = 0;
        for (qsizetype run = 0; run < runs.size(); ++run) {
            const bool own = run % 2 == 0;
            for (int start = 0; start < runs[run]; start += 200) {
                QJsonArray rows;
                // The counter n runs on across the runs and is not reset, so ids and times stay
                // unique over the whole case.
                for (int i = start; i < qMin(runs[run], start + 200); ++i, ++n) {
                    const QString id = QStringLiteral("%1%2").arg(own ? s("own") : s("other")).arg(n);
                    rows.append(syncRow(id, 1000 + n));
                    if (!own)
                        others << id;
                }
                QJsonObject body = pushBody(s("stock_moves"), rows);
                body.insert(s("origin"), own ? s("ca") : s("cb"));
                QVERIFY(svc.post(s("sync/push"), body, own ? a : b).ok());
            }
        }
        QStringList got;
        QJsonObject next;
        bool sawEmpty = false;
        int pages = 0;
        for (bool more = true; more; ++pages) {
            // Stops a pull that never ends, for instance when the cursor does not move over a
            // stretch of own rows.
            QVERIFY(pages < 40);
            QUrlQuery query = cursors(next);
            query.addQueryItem(s("skip_own"), s("ca"));
            const Reply r = svc.get(s("sync/pull"), a, query);
            QVERIFY(r.ok());
            const QJsonArray rows = r.json.value(s("tables")).toObject().value(s("stock_moves")).toArray();
            for (const QJsonValue& v : rows)
                got << v.toObject().value(s("id")).toString();
            next = r.json.value(s("next")).toObject();
            // Only "more" decides whether to go on. A device that stopped at an empty page would
            // miss B's rows in the last data row.
            more = r.json.value(s("more")).toBool();
            sawEmpty = sawEmpty || (rows.isEmpty() && more);
        }
        QCOMPARE(got, others);
        QCOMPARE(sawEmpty, emptyPage);
        // The cursor went past every row, the own ones at the end too.
        QUrlQuery query = cursors(next);
        // B asks from A's last cursor and without skip_own, so own rows of A that the cursor had
        // not passed would show up here.
        QVERIFY(svc.get(s("sync/pull"), b, query)
                    .json.value(s("tables"))
                    .toObject()
                    .value(s("stock_moves"))
                    .toArray()
                    .isEmpty());
    }

    // Two devices edit, push and pull in turns; both end with the same rows, and a third
    // device starting from nothing gets them all. Leaving out a device's own rows changes
    // none of that.
    void devicesConverge_data()
    {
        QTest::addColumn<bool>("skipOwn");
        QTest::newRow("every row back") << false;
        QTest::newRow("own rows left out") << true;
    }

    void devicesConverge()
    {
        QFETCH(bool, skipOwn);
        const QString phone = uniquePhone();
        const QString a = svc.tokenFor(phone, s("dev-a"));
        const Reply b0 = svc.login(phone, s("secret1"), s("dev-b"));
        const QString b = verify(s("auth/login/verify"), b0, svc.lastCode()).json.value(s("token")).toString();
        QVERIFY(!b.isEmpty());

        // A till in miniature: its sign-in, its local rows by id and the cursors of its last pull.
        // Both start without rows or cursors.
        struct Device {
            QString token;
            QHash<QString, QJsonObject> rows;
            QJsonObject next;
        };
        Device devA{a, {}, {}};
        Device devB{b, {}, {}};
        // Changes the local copy and pushes the row at once, without pulling first, so a device
        // can write over an edit it has not seen yet.
        auto edit = [&](Device& d, const QString& id, qint64 at, const QString& name) {
            d.rows.insert(id, syncRow(id, at, {{s("name"), name}}));
            QJsonObject body = pushBody(s("products"), {d.rows.value(id)});
            // The first eight characters of the token serve as the copy's name; pull uses the same
            // ones, so that a device leaves out just what it sent.
            body.insert(s("origin"), d.token.left(8));
            QVERIFY(svc.post(s("sync/push"), body, d.token).ok());
        };
        auto pull = [&](Device& d) {
            for (bool more = true; more;) {
                QUrlQuery query = cursors(d.next);
                if (skipOwn)
                    query.addQueryItem(s("skip_own"), d.token.left(8));
                const Reply r = svc.get(s("sync/pull"), d.token, query);
                QVERIFY(r.ok());
                for (const QJsonValue& v : r.json.value(s("tables")).toObject().value(s("products")).toArray()) {
                    const QJsonObject row = v.toObject();
                    const QString id = row.value(s("id")).toString();
                    // The till keeps a local row that is newer.
                    if (!d.rows.contains(id)
                        || d.rows.value(id).value(s("updated_at")).toInteger()
                               <= row.value(s("updated_at")).toInteger())
                        d.rows.insert(id, row);
                }
                // Kept on the device between calls, so each later pull goes on from where the last
                // one ended.
                d.next = r.json.value(s("next")).toObject();
                more = r.json.value(s("more")).toBool();
            }
        };
        edit(devA, s("shared"), 100, s("from A"));
        pull(devB);
        edit(devB, s("shared"), 200, s("from B"));
        edit(devA, s("a-only"), 150, s("A"));
        // A has not seen B's edit at 200 and writes 180. The service keeps B's row, and A's next
        // pull replaces its local 180 with the 200, so both end with "from B".
        edit(devA, s("shared"), 180, s("A late but older"));
        pull(devA);
        edit(devB, s("b-only"), 210, s("B"));
        // A stock take on B: more rows than one pull page.
        for (int start = 0; start < 1200; start += 200) {
            QJsonArray rows;
            for (int i = start; i < start + 200; ++i) {
                const QString id = QStringLiteral("bulk-%1").arg(i);
                devB.rows.insert(id, syncRow(id, 300 + i));
                rows.append(devB.rows.value(id));
            }
            // Sent without an origin, so these rows come back to B even with skip_own. They have
            // the same time and content as B's own, and taking them in changes nothing.
            QVERIFY(svc.post(s("sync/push"), pushBody(s("products"), rows), devB.token).ok());
        }
        // Goes in behind the 1200 rows, so B finds it only if it follows the pages to the end.
        edit(devA, s("a-only"), 400, s("A again"));
        pull(devB);
        pull(devA);
        QCOMPARE(devA.rows, devB.rows);
        QCOMPARE(devA.rows.value(s("shared")).value(s("name")).toString(), s("from B"));
        QCOMPARE(devA.rows.value(s("a-only")).value(s("name")).toString(), s("A again"));
        // 1200 rows of the stock take plus shared, a-only and b-only.
        QCOMPARE(devA.rows.size(), 1203);
        int pages = 0;
        // The third device: it pulls from nothing and must get what the two others hold. More than
        // one page is needed, so the paging is covered too.
        QCOMPARE(pullAll(a, s("products"), &pages), devA.rows);
        QVERIFY(pages > 1);
    }
    // Edits of different columns of one mergeable row from two tills both survive on the
    // service, and each till gets the merged row back, the one whose push lost a column too.
    void mergeableRowsMergeColumnByColumn()
    {
        const QString phone = uniquePhone();
        const QString a = svc.tokenFor(phone, s("dev-a"));
        const Reply b0 = svc.login(phone, s("secret1"), s("dev-b"));
        const QString b = verify(s("auth/login/verify"), b0, svc.lastCode()).json.value(s("token")).toString();
        auto push = [&](const QString& token, const QString& copy, const QJsonObject& row) {
            QJsonObject body = pushBody(s("products"), {row});
            body.insert(s("origin"), copy);
            return svc.post(s("sync/push"), body, token);
        };
        // Pulls from the start and returns the last product of the answer, or an empty object if
        // there is none. That is enough here, as the account has only the row p1.
        auto pulled = [&](const QString& token, const QString& copy) {
            QUrlQuery q;
            q.addQueryItem(s("skip_own"), copy);
            QJsonObject out;
            for (const QJsonValue& v :
                 svc.get(s("sync/pull"), token, q).json.value(s("tables")).toObject().value(s("products")).toArray())
                out = v.toObject();
            return out;
        };
        const QJsonObject base{{s("id"), s("p1")},
                               {s("name"), s("Tea")},
                               {s("sale_price"), 350},
                               {s("deleted"), 0},
                               {s("updated_at"), 1000}};
        QVERIFY(push(a, s("ca"), base).ok());
        // B changes the price at 2000; A, not having seen it, deletes the product at 1500.
        QJsonObject priced = base;
        priced.insert(s("sale_price"), 375);
        priced.insert(s("updated_at"), 2000);
        // A stamp gives the time a column was last changed when that is not the row's own time.
        // Name and deleted stay at 1000, while sale_price has no stamp and so counts as changed at
        // 2000.
        priced.insert(s("stamps"), QJsonObject{{s("name"), 1000}, {s("deleted"), 1000}});
        QVERIFY(push(b, s("cb"), priced).ok());
        QJsonObject deleted = base;
        deleted.insert(s("deleted"), 1);
        deleted.insert(s("updated_at"), 1500);
        // The other way round: deleted has no stamp and counts as changed at 1500, while the old
        // price of 350 is marked as dating from 1000.
        deleted.insert(s("stamps"), QJsonObject{{s("name"), 1000}, {s("sale_price"), 1000}});
        QVERIFY(push(a, s("ca"), deleted).ok());
        // Each till asks with its own copy left out. A pushed last and still gets the row, because
        // the merge gave it a price that A did not send.
        for (const auto& [token, copy] : {std::pair{a, s("ca")}, std::pair{b, s("cb")}}) {
            const QJsonObject row = pulled(token, copy);
            QCOMPARE(row.value(s("deleted")).toInt(), 1);
            QCOMPARE(row.value(s("sale_price")).toInt(), 375);
            // Column by column the later time wins: the price from 2000 beats 1000 and the
            // deletion from 1500 beats 1000. The row takes the latest time, 2000.
            QCOMPARE(row.value(s("updated_at")).toInteger(), 2000);
            // The price has no stamp because its time is the row's own; name and deleted keep
            // theirs, being older than 2000.
            QCOMPARE(row.value(s("stamps")).toObject(), (QJsonObject{{s("name"), 1000}, {s("deleted"), 1500}}));
        }
        // The same push again changes nothing B has to fetch.
        QUrlQuery q;
        q.addQueryItem(s("skip_own"), s("cb"));
        const QJsonObject next = svc.get(s("sync/pull"), b, q).json.value(s("next")).toObject();
        QVERIFY(push(b, s("cb"), priced).ok());
        QVERIFY(push(a, s("ca"), deleted).ok());
        QUrlQuery after = cursors(next);
        after.addQueryItem(s("skip_own"), s("cb"));
        const QJsonArray again =
            svc.get(s("sync/pull"), b, after).json.value(s("tables")).toObject().value(s("products")).toArray();
        for (const QJsonValue& v : again)
            QCOMPARE(v.toObject().value(s("sale_price")).toInt(), 375); // at most the merged row again
        // Stamps are whole numbers by column, and only on mergeable rows.
        QJsonObject bad = priced;
        // A stamp that is text is refused with 400, even though the rest of the row was accepted
        // before.
        bad.insert(s("stamps"), QJsonObject{{s("name"), s("yesterday")}});
        QCOMPARE(push(a, s("ca"), bad).status, 400);
        QJsonObject sale = syncRow(s("s1"), 5);
        // A whole-number stamp this time, so the refusal is due to the table: sales are not merged
        // by column.
        sale.insert(s("stamps"), QJsonObject{{s("total"), 4}});
        QCOMPARE(svc.post(s("sync/push"), pushBody(s("sales"), {sale}), a).status, 400);
    }

    // A till's clock as its ping reads it is named to the shop's other tills, and only to them.
    void pingNamesTillsWithWrongClocks()
    {
        const QString phone = uniquePhone();
        const QString a = svc.tokenFor(phone, s("dev-a"));
        const Reply b0 = svc.login(phone, s("secret1"), s("dev-b"));
        const QString b = verify(s("auth/login/verify"), b0, svc.lastCode()).json.value(s("token")).toString();
        // Sends the present time moved by skew, so the service sees a till whose clock is that
        // many milliseconds ahead. An empty token makes it a ping without a sign-in.
        auto ping = [&](const QString& token, qint64 skew) {
            QUrlQuery q;
            q.addQueryItem(s("client_time"), QString::number(QDateTime::currentMSecsSinceEpoch() + skew));
            return svc.get(s("ping"), token, q);
        };
        // A is three hours ahead, 10800000 ms. The service has to remember this from A's ping,
        // since it is B's ping that asks for it.
        QVERIFY(ping(a, 3 * 3600 * 1000).ok());
        const QJsonArray seen = ping(b, 30 * 1000).json.value(s("clocks")).toArray();
        // One entry, A's. B is not told about its own clock.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().toObject().value(s("device_name")).toString(), s("Till 1"));
        // The offset is measured against the service's clock when the ping arrives, so a minute is
        // allowed for the way there.
        QVERIFY(qAbs(seen.first().toObject().value(s("offset_ms")).toInteger() - 3 * 3600 * 1000) < 60 * 1000);
        // This ping also gives the service a new reading for A, which replaces the three hours.
        // The next line depends on that order.
        QVERIFY(ping(a, 0).json.value(s("clocks")).toArray().isEmpty()); // B is only 30 s off
        QVERIFY(ping(b, 0).json.value(s("clocks")).toArray().isEmpty()); // A is right again
        // Without a sign-in (or with a stale one) the ping answers as ever, naming nobody.
        const Reply open = ping(QString(), 3 * 3600 * 1000);
        QVERIFY(open.ok() && !open.json.contains(s("clocks")));
        const Reply stale = ping(s("not-a-token"), 0);
        QVERIFY(stale.ok() && !stale.json.contains(s("clocks")));
    }
};

} // namespace tovik::test
