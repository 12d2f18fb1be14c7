/*
 * Plays one device of a shop, with its own folder, session and sync service, so that a test can
 * run several in one process. The folder settings are global, so starting, signing in, registering
 * and syncing first point them at this till. The session and the sync service are created by
 * start, which therefore has to come first. Asynchronous calls are made to block by running the
 * event loop until they report back.
 */
#include "support/till.h"

#include "core/cart/cart_line.h"
#include "core/db/app_db.h"
#include "core/session/app_paths.h"
#include "core/session/auth_result.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <optional>

namespace tovik::test {
namespace {

// Runs the event loop until the callback has delivered a result. After 15 seconds it returns an
// error result instead, which callers handle like any other failure.
AuthResult await(const std::function<void(AuthCallback)>& op)
{
    std::optional<AuthResult> out;
    op([&out](const AuthResult& r) { out = r; });
    if (!QTest::qWaitFor([&out] { return out.has_value(); }, 15000))
        return AuthResult{ApiException(QStringLiteral("timed out"), QStringLiteral("timeout")), {}, nullptr};
    return *out;
}

// An empty text stands for success, here and in the sign-in calls built on it. An API error's
// message goes before the general failure text.
QString why(const AuthResult& r)
{
    if (r.ok())
        return {};
    return r.apiError ? r.apiError->message() : r.failure;
}

// Answers the code challenge of a sign-in, when there is one.
QString finish(Session& session, AuthResult r, const std::function<QString()>& code)
{
    if (!r.ok())
        return why(r);
    // The code is asked for only now, once the challenge exists, so the caller can look up the one
    // just issued.
    if (r.challenge) {
        const OtpChallengePtr challenge = r.challenge;
        r = await([&](AuthCallback done) { session.verifyOtp(challenge, code(), nullptr, done); });
        if (!r.ok())
            return why(r);
    }
    return session.signedIn() ? QString() : QStringLiteral("not signed in");
}

} // namespace

Till::Till() = default;
Till::~Till() = default;

void Till::use()
{
    AppPaths::setSupportDirForTesting(dir.path());
    QDir().mkpath(AppPaths::databasesDir());
    AppDb::setDatabaseFolder(AppPaths::databasesDir());
}

void Till::start(const QString& baseUrl)
{
    use();
    session = loadedSession(std::make_unique<MemorySecretStore>());
    session->setBaseUrl(baseUrl);
    sync = std::make_unique<SyncService>(*session);
}

QString Till::registerShop(const QString& phone, const QString& password, const QString& owner, const QString& shop,
                           const std::function<QString()>& code)
{
    use();
    const AuthResult r = await(
        [&](AuthCallback done) { session->registerAccount(QString(), owner, password, phone, shop, nullptr, done); });
    return finish(*session, r, code);
}

QString Till::signIn(const QString& phone, const QString& password, const std::function<QString()>& code)
{
    use();
    const AuthResult r = await([&](AuthCallback done) { session->login(phone, password, nullptr, done); });
    return finish(*session, r, code);
}

// Needs a session that has its store open, as the pointer is followed unchecked.
AppDb& Till::db() { return *session->db(); }

bool Till::syncAndWait()
{
    use(); // settings a pull brings are written to this till's preferences
    sync->syncNow();
    // With nothing running there may be no further signal, and the loop below would then wait
    // until its deadline.
    if (!sync->busy())
        return true;
    // Woken by the service's own signal rather than polled, so a pass costs what it takes.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The signal alone does not end the wait, since it may come while a pass is still running.
    // Having the loop as context ends the connection along with it.
    QObject::connect(sync.get(), &SyncService::changed, &loop, [this, &loop] {
        if (!sync->busy())
            loop.quit();
    });
    deadline.start(60000);
    loop.exec();
    // False means that the deadline passed with the service still busy. True says nothing about
    // errors; syncCleanly checks those.
    return !sync->busy();
}

Row Till::sell(const Row& product, double qty, const QString& customerId, double tendered)
{
    CartLine line = CartLine::fromProduct(product);
    line.qty = qty;
    // The name "Owner" is passed on as an empty text, any other name as it is.
    const QString op = session->operatorName();
    return db().completeSale(op == QLatin1String("Owner") ? QString() : op, customerId, {line}, QStringLiteral("Cash"),
                             false, 0, tendered, 0);
}

bool Till::syncCleanly() { return syncAndWait() && !sync->lastError(); }

void Till::setSkew(qint64 ms)
{
    // The offset is added to the running clock, so time still moves on: 5000 puts this till five
    // seconds ahead, a negative value behind.
    db().setNowFunction([ms] { return QDateTime::currentMSecsSinceEpoch() + ms; });
}

// An id that is not found gives an empty row.
Row Till::row(const QString& table, const QString& id)
{
    // Table names come from the tests themselves.
    return db().selectOne(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).value_or(Row{});
}

} // namespace tovik::test
