/*
 * Sells SMS packages and keeps track of their payments. create writes a payment under a fresh
 * reference, with count, price and currency copied from the catalogue, so a later edit of the
 * catalogue does not alter it. A payfast payment then goes to the gateway's checkout and is
 * settled when the gateway calls confirm; a manual one is left for the operator to check. The till
 * follows either through status. m_gateway may be null: online payment is then refused, while
 * manual payment still works.
 */
#include "payment_controller.h"

#include "api/api_error.h"
#include "payments/payment_gateway.h"
#include "payments/sms_catalogue.h"
#include "service_config.h"
#include "store/payment_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cstdio>

namespace tovik::service {

namespace {

// Loads the file anew on each call, so changed packages and accounts count from the next request
// without a restart.
SmsCatalogue catalogue(const ServiceConfig& config)
{
    QString error;
    auto c = SmsCatalogue::load(config.smsPackages, &error);
    if (!c)
        throw DbFailure(error.toStdString()); // the operator broke the file after start: a server error
    return *c;
}

ApiError notOffered()
{
    return {503, QStringLiteral("not_available"), QStringLiteral("Online payment is not available right now.")};
}

// Unguessable and easy to read out on the phone: no 0/O or 1/I.
QString newReference()
{
    // 24 letters and 8 digits make 32 characters, so ten of them give 32^10, or 2^50, references.
    // sizeof also counts the closing zero byte, hence the minus 1. The system generator is used
    // because its output can't be predicted.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out = QStringLiteral("SMS-");
    for (int i = 0; i < 10; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// Refuses a value that is too long instead of cutting it, so what is stored is what the payer
// entered, apart from outer spaces.
QString field(const ApiRequest& r, const char* name, int max)
{
    const QString v = r.text(QLatin1String(name)).trimmed();
    if (v.size() > max)
        throw ApiError::badInput(QStringLiteral("Request failed"));
    return v;
}

// Compares only the opening and closing markers and does not decode the picture. The size test
// leaves room for all five marker bytes, so the two can't overlap.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.size() > 4 && bytes.startsWith("\xFF\xD8\xFF") && bytes.endsWith("\xFF\xD9");
}

} // namespace

// A configured folder wins. Otherwise the proofs go beside an SQLite database:
// "sqlite:/data/shop.db" loses its 7-character prefix and gives /data/payment-proofs. With any
// other database the result is empty, and _manual refuses a payment that needs a proof.
QString PaymentController::proofDir(const ServiceConfig& config)
{
    if (!config.proofDir.isEmpty())
        return config.proofDir;
    if (config.db.startsWith(QLatin1String("sqlite:")))
        return QFileInfo(config.db.mid(7)).absoluteDir().filePath(QStringLiteral("payment-proofs"));
    return {};
}

void PaymentController::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add("GET", QStringLiteral("sms/packages"), A::SignedIn, [this](const ApiRequest& r) { return packages(r); });
    router.add("GET", QStringLiteral("payments/accounts"), A::SignedIn,
               [this](const ApiRequest& r) { return accounts(r); });
    router.add("POST", QStringLiteral("payments/create"), A::SignedIn,
               [this](const ApiRequest& r) { return create(r); });
    router.add("GET", QStringLiteral("payments/status"), A::SignedIn,
               [this](const ApiRequest& r) { return status(r); });
    // Public because the gateway has no account to sign in with; confirm relies on the gateway's
    // own check of the message instead.
    router.add("POST", QStringLiteral("payments/payfast/notify"), A::Public,
               [this](const ApiRequest& r) { return confirm(r); });
}

QJsonObject PaymentController::packages(const ApiRequest&)
{
    const SmsCatalogue c = catalogue(m_ctx.config);
    QJsonArray list;
    // Prices are kept as whole cents and turned into a decimal only for the answer: 1250 becomes
    // 12.5.
    for (const SmsPackage& p : c.packages)
        list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("sms_count"), p.smsCount},
                                {QStringLiteral("price"), double(p.priceCents) / 100.0}});
    return {{QStringLiteral("packages"), list},
            {QStringLiteral("payfast"), m_gateway != nullptr},
            {QStringLiteral("currency"), c.currency}};
}

QJsonObject PaymentController::accounts(const ApiRequest&)
{
    const SmsCatalogue c = catalogue(m_ctx.config);
    return {{QStringLiteral("accounts"), c.accounts}, {QStringLiteral("note"), c.note}};
}

QJsonObject PaymentController::create(const ApiRequest& request)
{
    const SmsCatalogue c = catalogue(m_ctx.config);
    // The id may arrive as a JSON number or as text; 3 and "3" both look up package "3".
    const QJsonValue idValue = request.body.value(QStringLiteral("sms_package_id"));
    const QString packageId = idValue.isDouble() ? QString::number(idValue.toInteger()) : idValue.toString();
    const auto package = c.package(packageId);
    if (!package)
        throw ApiError(400, QStringLiteral("unknown_package"),
                       QStringLiteral("This SMS package is not offered any more."));
    const QString method = request.text(QStringLiteral("method"));
    // Count, price and currency come from the catalogue, never from the request, so the till can't
    // name its own price.
    NewPayment p;
    p.reference = newReference();
    p.accountId = request.accountId;
    p.packageId = package->id;
    p.smsCount = package->smsCount;
    p.amountCents = package->priceCents;
    p.currency = c.currency;
    p.method = method;
    if (method == QLatin1String("manual"))
        return _manual(request, p);
    if (method != QLatin1String("payfast"))
        throw ApiError::badInput(QStringLiteral("Choose how to pay"));
    if (!m_gateway)
        throw notOffered();
    // Stored before the checkout starts, because the gateway's confirmation looks the payment up
    // by its reference. If the checkout then fails, the payment is rejected so that it doesn't
    // stay open.
    m_store.create(p, QDateTime::currentMSecsSinceEpoch());
    QString error;
    const auto checkout = m_gateway->startCheckout({p.reference, p.amountCents, p.currency, package->name}, &error);
    if (!checkout) {
        std::fprintf(stderr, "payment %s not started: %s\n", qPrintable(p.reference), qPrintable(error));
        m_store.reject(p.reference, QStringLiteral("gateway"), QStringLiteral("not started"),
                       QDateTime::currentMSecsSinceEpoch());
        throw ApiError(502, QStringLiteral("payment_failed"),
                       QStringLiteral("The payment could not be started. Please try again."));
    }
    return {{QStringLiteral("checkout_url"), *checkout}, {QStringLiteral("reference"), p.reference}};
}

QJsonObject PaymentController::_manual(const ApiRequest& request, NewPayment& p)
{
    const SmsCatalogue c = catalogue(m_ctx.config);
    // With accounts listed, the shop says which it paid into and shows the receipt; without,
    // it only asks, and the operator settles the rest with it.
    if (!c.accounts.isEmpty()) {
        // A missing or non-integer id becomes -1, which is refused unless the catalogue lists an
        // account with that number.
        const qint64 account = request.body.value(QStringLiteral("account_id")).toInteger(-1);
        if (!c.hasAccount(account))
            throw ApiError::badInput(QStringLiteral("Choose the account you paid into"));
        p.payAccount = account;
        p.txnId = field(request, "txn_id", 100);
        if (p.txnId.size() < 4)
            throw ApiError::badInput(QStringLiteral("Enter the transaction ID from your payment receipt."));
        p.payerName = field(request, "payer_name", 200);
        p.payerAccount = field(request, "payer_account", 200);
        p.note = field(request, "note", 1000);
        // Base64 is plain ASCII. Any character outside Latin-1 turns into a question mark here,
        // which the strict decoding below rejects.
        const QByteArray encoded = request.text(QStringLiteral("proof")).toLatin1();
        if (encoded.isEmpty())
            throw ApiError::badInput(QStringLiteral("Add a screenshot of your payment receipt."));
        // Turns away an oversized text before memory is spent on decoding it. Base64 writes 3
        // bytes as 4 characters, and the extra 4 cover a last, padded group: a limit of 10 bytes
        // would allow 10 / 3 * 4 + 4 = 16 characters. Rounding can let a few bytes too many
        // through, so the decoded size is checked again.
        if (encoded.size() > maxProofBytes / 3 * 4 + 4)
            throw ApiError(413, QStringLiteral("proof_too_large"),
                           QStringLiteral("The screenshot is too large. Choose a smaller picture."));
        // Strict decoding, since the default skips invalid characters and would quietly yield a
        // damaged picture. A failure leaves decoded empty, passes the size test and is then
        // reported as invalid_proof.
        const auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        const QByteArray decoded = result ? *result : QByteArray();
        if (decoded.size() > maxProofBytes)
            throw ApiError(413, QStringLiteral("proof_too_large"),
                           QStringLiteral("The screenshot is too large. Choose a smaller picture."));
        if (!result || !isJpeg(decoded))
            throw ApiError(400, QStringLiteral("invalid_proof"),
                           QStringLiteral("The screenshot could not be read. Choose it again."));
        const QString dir = proofDir(m_ctx.config);
        // mkpath also succeeds when the folder exists already. Failing here leaves no payment
        // behind.
        if (dir.isEmpty() || !QDir().mkpath(dir)) {
            std::fprintf(stderr, "manual payment refused: no folder for payment proofs (--proof-dir)\n");
            throw ApiError(503, QStringLiteral("not_available"),
                           QStringLiteral("Manual payments are not available right now."));
        }
        // The name is ours alone: nothing the till sent reaches the path.
        p.proofFile = p.reference + QStringLiteral(".jpg");
        // QSaveFile writes to a temporary file and renames it on commit, so a half-written proof
        // never appears under the final name.
        QSaveFile file(QDir(dir).filePath(p.proofFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(decoded) != decoded.size() || !file.commit())
            throw DbFailure("the payment proof could not be saved");
        // The receipt shows personal bank details, so only the service's own user may read it.
        QFile::setPermissions(QDir(dir).filePath(p.proofFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Comes after the proof is saved, so a failed write can't leave a payment that names a missing
    // file.
    m_store.create(p, QDateTime::currentMSecsSinceEpoch());
    return {{QStringLiteral("reference"), p.reference},
            {QStringLiteral("currency"), p.currency},
            {QStringLiteral("amount"), double(p.amountCents) / 100.0},
            {QStringLiteral("note"),
             QStringLiteral("Your credits are added as soon as the payment is checked. Keep this reference.")}};
}

QJsonObject PaymentController::status(const ApiRequest& request)
{
    const auto row = m_store.byReference(request.queryValue(QStringLiteral("reference")));
    // Another account's reference answers exactly as one that does not exist.
    if (!row || row->value(QStringLiteral("account_id")).toLongLong() != request.accountId)
        throw ApiError(404, QStringLiteral("not_found"), QStringLiteral("No such payment"));
    return {{QStringLiteral("status"), row->value(QStringLiteral("status")).toString()},
            {QStringLiteral("note"), row->value(QStringLiteral("status_note")).toString()}};
}

QJsonObject PaymentController::confirm(const ApiRequest& request)
{
    if (!m_gateway)
        throw notOffered();
    // The payment is looked up and compared only with what the gateway object accepted and read
    // out of the message; the raw body is not used again.
    const auto c = m_gateway->readConfirmation(request.body);
    if (!c)
        throw ApiError(403, QStringLiteral("bad_signature"), QStringLiteral("Request failed"));
    const auto row = m_store.byReference(c->reference);
    // Only a payment begun as payfast can be settled this way; a manual one answers like an
    // unknown reference.
    if (!row || row->value(QStringLiteral("method")).toString() != QLatin1String("payfast"))
        throw ApiError(404, QStringLiteral("not_found"), QStringLiteral("No such payment"));
    // Compared with the stored payment, not today's catalogue, so a price changed since then does
    // no harm. Both amounts are whole cents and must match exactly.
    if (c->amountCents != row->value(QStringLiteral("amount_cents")).toLongLong()
        || c->currency != row->value(QStringLiteral("currency")).toString()) {
        std::fprintf(stderr, "payment %s: confirmed amount %lld %s does not match\n", qPrintable(c->reference),
                     c->amountCents, qPrintable(c->currency));
        throw ApiError(400, QStringLiteral("amount_mismatch"), QStringLiteral("Request failed"));
    }
    // A notice that is not a payment only updates the note. The payment is not rejected here, and
    // the gateway still gets a normal answer.
    if (!c->paid) {
        m_store.setNote(c->reference, c->note);
        return {};
    }
    // A repeated confirmation finds the payment paid already and adds nothing.
    m_store.settle(c->reference, QStringLiteral("payfast"), c->transactionId, QDateTime::currentMSecsSinceEpoch());
    return {};
}

} // namespace tovik::service
