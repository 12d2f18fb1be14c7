/*
 * Makes random tokens, ids and codes, and the digests they are stored and compared as. The code
 * key is shared state of the process: init() must come first, then loadCodeKey(), and only then
 * codeDigest(), or its digests will not match those made under the key in the file.
 */
#include "secrets.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

namespace tovik::service {

// sodium_init() answers 1 when it has already run, so calling this again still counts as success.
bool Secrets::init() { return sodium_init() >= 0; }

QString Secrets::newToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Secrets::newRequestId()
{
    QByteArray bytes(16, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toHex());
}

// randombytes_uniform gives 0 to 999999 without the bias of a plain remainder, and the padding
// keeps six digits: 42 becomes "000042".
QString Secrets::newCode() { return QStringLiteral("%1").arg(randombytes_uniform(1'000'000), 6, 10, QLatin1Char('0')); }

QString Secrets::digest(const QString& value)
{
    return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {
// Set once at start, before any thread answers; read-only afterwards.
QByteArray g_codeKey;
} // namespace

QString Secrets::loadCodeKey(const QString& file)
{
    QFile f(file);
    if (!f.exists()) {
        QByteArray key(crypto_auth_hmacsha256_KEYBYTES, Qt::Uninitialized);
        randombytes_buf(key.data(), size_t(key.size()));
        // QSaveFile writes to a temporary file and renames it on commit(). The permissions are set
        // before that, so the key does not appear under its final name half written or with wider
        // permissions.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(key.toHex() + '\n') < 0
            || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !out.commit())
            return QStringLiteral("cannot write the code key ") + file;
    }
    // A key made just above is read back the same way as an old one, so both pass the same check.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the code key ") + file;
    const QByteArray key = QByteArray::fromHex(f.readAll().trimmed());
    // fromHex skips characters that are not hex digits, so a damaged file shows up as a short key.
    if (key.size() < 32)
        return QStringLiteral("the code key in %1 is not 64 hex digits").arg(file);
    g_codeKey = key;
    return {};
}

QString Secrets::codeDigest(const QString& requestId, const QString& code)
{
    if (g_codeKey.isEmpty()) {
        // Only a process that never loaded a key (an operator command) gets here; it has no
        // codes to check, and must not make digests anyone could redo.
        g_codeKey = QByteArray(crypto_auth_hmacsha256_KEYBYTES, Qt::Uninitialized);
        randombytes_buf(g_codeKey.data(), size_t(g_codeKey.size()));
    }
    // With the request id in the text, the same code in two requests gives two different digests,
    // and a digest copied to another request does not match.
    const QByteArray text = (requestId + QLatin1Char(':') + code).toUtf8();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    // The init, update and final calls take a key of any length, while the one-call form expects
    // exactly 32 bytes.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(g_codeKey.constData()),
                                size_t(g_codeKey.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.constData()),
                                  size_t(text.size()));
    crypto_auth_hmacsha256_final(&state, mac);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), sizeof mac).toHex());
}

bool Secrets::equalDigests(const QString& a, const QString& b)
{
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    return x.size() == y.size() && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

} // namespace tovik::service
