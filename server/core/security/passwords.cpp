/*
 * Hashes passwords at libsodium's interactive cost and checks them against the stored text. The
 * cost is read back from that text, so hashes made under other limits still verify after these
 * constants change.
 */
#include "passwords.h"

#include <QByteArray>

#include <sodium.h>

#include <stdexcept>

namespace tovik::service {

QString Passwords::hash(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool Passwords::verify(const QString& stored, const QString& password)
{
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

void Passwords::verifyNothing(const QString& password)
{
    // Made once, on the first call, which therefore takes about twice as long as later ones.
    static const QString dummy = hash(QStringLiteral("not-a-password"));
    verify(dummy, password);
}

} // namespace tovik::service
