#pragma once

#include <QString>

namespace tovik::service {

// Random values and their stored forms. Tokens and codes are kept only as digests.
class Secrets {
public:
    static bool init();
    static QString newToken();                   // 256 random bits, URL-safe text
    static QString newRequestId();               // 128 random bits, hex
    static QString newCode();                    // 6 random digits
    static QString digest(const QString& value); // SHA-256, hex
    // HMAC-SHA256 under the service's code key: a copy of the database alone does not give
    // the codes back (six digits are found from a plain digest in seconds).
    static QString codeDigest(const QString& requestId, const QString& code);
    // The code key from FILE, made there (owner-only) on first use; empty on success, else why not.
    static QString loadCodeKey(const QString& file);
    static bool equalDigests(const QString& a, const QString& b);
};

} // namespace tovik::service
