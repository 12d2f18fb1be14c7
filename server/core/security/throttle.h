#pragma once

#include <QString>

namespace tovik::service {

class AccountStore;

// Growing delays after failures (wrong passwords, wrong codes) of one subject within a day: the
// first `free` cost nothing, then each further try waits 2^(n - free) seconds after the last
// failure, at most `maxDelaySeconds`. Unlike a lock for a fixed time, a stranger's failures
// cost the stranger as much as anyone, and subjects that include the client's address keep
// another address's failures from delaying the owner.
struct ThrottleRule {
    int free = 5;
    int maxDelaySeconds = 15 * 60;
};

class Throttle {
public:
    // Throws the 429 "too_many_attempts" answer while the subject must wait.
    static void check(AccountStore& store, const QString& subject, const ThrottleRule& rule, qint64 now);
    static void fail(AccountStore& store, const QString& subject, qint64 now);
    static void clear(AccountStore& store, const QString& subject);
};

} // namespace tovik::service
