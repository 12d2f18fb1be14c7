/*
 * Derives three separate values from one request key and uses them to store an answer and get it
 * back. The constructor does all the deriving, so the same who, route and key rebuild the same
 * object later. The lookup text then finds the row, bodyDigest() tells whether a body is the same,
 * and open() undoes seal().
 */
#include "answer_seal.h"

#include <sodium.h>

namespace tovik::service {

namespace {

const auto* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

// BLAKE2b of `in` under `key`; a fixed label as the key keeps the derivations apart.
QByteArray keyedHash(const QByteArray& in, const QByteArray& key)
{
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), bytes(in), size_t(in.size()),
                       bytes(key), size_t(key.size()));
    return out;
}

QByteArray additional(const QString& lookup, int status)
{
    return (lookup + QLatin1Char(':') + QString::number(status)).toLatin1();
}

} // namespace

AnswerSeal::AnswerSeal(const QString& who, const QString& route, const QByteArray& key)
{
    // All three parts count: the same key sent by another caller or to another route gives other
    // values. Changing this layout or a label below makes answers already stored impossible to
    // find or open.
    const QByteArray material = who.toUtf8() + '\n' + route.toUtf8() + '\n' + key;
    m_lookup = QString::fromLatin1(keyedHash(material, QByteArrayLiteral("tovik kept answer lookup")).toHex());
    m_sealKey = keyedHash(material, QByteArrayLiteral("tovik kept answer sealing"));
    m_bodyKey = keyedHash(material, QByteArrayLiteral("tovik kept answer body digest"));
}

AnswerSeal::~AnswerSeal()
{
    // sodium_memzero is used because the compiler may drop a plain memset on memory that is about
    // to be freed.
    sodium_memzero(m_sealKey.data(), size_t(m_sealKey.size()));
    sodium_memzero(m_bodyKey.data(), size_t(m_bodyKey.size()));
}

QString AnswerSeal::bodyDigest(const QByteArray& body) const
{
    return QString::fromLatin1(keyedHash(body, m_bodyKey).toHex());
}

QString AnswerSeal::seal(int status, const QByteArray& answer) const
{
    // The hash output serves directly as the cipher key, so the two sizes must agree.
    static_assert(crypto_generichash_BYTES == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    // The lookup and status are not encrypted but are covered by the tag, so an answer moved to
    // another row or paired with another status does not open.
    const QByteArray ad = additional(m_lookup, status);
    // The layout is nonce, ciphertext, tag. An answer of 100 bytes takes 24 + 100 + 16 = 140
    // bytes, or 188 characters in Base64.
    QByteArray out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + answer.size()
                       + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A fresh nonce for each seal; 24 random bytes are long enough that repeats need not be
    // tracked.
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length,
                                               bytes(answer), size_t(answer.size()), bytes(ad), size_t(ad.size()),
                                               nullptr, nonce, bytes(m_sealKey));
    out.truncate(qsizetype(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + length));
    return QString::fromLatin1(out.toBase64());
}

std::optional<QByteArray> AnswerSeal::open(int status, const QString& sealed) const
{
    const QByteArray in = QByteArray::fromBase64(sealed.toLatin1());
    constexpr qsizetype head = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr qsizetype tag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Anything shorter cannot hold a nonce and a tag, and would make the size of the output buffer
    // negative.
    if (in.size() < head + tag)
        return std::nullopt;
    const QByteArray ad = additional(m_lookup, status);
    QByteArray out(in.size() - head - tag, Qt::Uninitialized);
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out.data()), &length, nullptr,
                                                   bytes(in) + head, size_t(in.size() - head), bytes(ad),
                                                   size_t(ad.size()), bytes(in), bytes(m_sealKey))
        != 0)
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

} // namespace tovik::service
