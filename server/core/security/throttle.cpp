/*
 * Works out the wait from the number and time of a subject's stored failures. Nothing is kept
 * here, so check() sees whatever fail() and clear() left in the store.
 */
#include "throttle.h"

#include "api/api_error.h"
#include "store/account_store.h"

#include <algorithm>

namespace tovik::service {

namespace {
constexpr qint64 kDayMs = 24 * 3600 * 1000LL;
}

void Throttle::check(AccountStore& store, const QString& subject, const ThrottleRule& rule, qint64 now)
{
    const AccountStore::Failures failures = store.failuresSince(subject, now - kDayMs);
    if (failures.count < rule.free)
        return;
    // The cap keeps the shift below within range. With the default rule, 5 failures give 1 s, 8
    // give 8 s, and 15 give 1024 s, cut to 900.
    const int over = std::min(failures.count - rule.free, 30);
    const qint64 delayMs = std::min<qint64>(qint64(1) << over, rule.maxDelaySeconds) * 1000;
    const qint64 wait = failures.latest + delayMs - now;
    if (wait <= 0)
        return;
    throw ApiError(429, QStringLiteral("too_many_attempts"),
                   QStringLiteral("Too many attempts. Wait %1s.").arg(std::max<qint64>((wait + 999) / 1000, 1)));
}

void Throttle::fail(AccountStore& store, const QString& subject, qint64 now) { store.addFailure(subject, now); }

void Throttle::clear(AccountStore& store, const QString& subject) { store.clearFailures(subject); }

} // namespace tovik::service
