#pragma once

#include <QString>

namespace tovik::service {

// Argon2id password hashes (libsodium's string form carries salt and parameters).
class Passwords {
public:
    static QString hash(const QString& password);
    static bool verify(const QString& stored, const QString& password);
    // Spends the same work as a real check, so an unknown number answers as slowly.
    static void verifyNothing(const QString& password);
};

} // namespace tovik::service
