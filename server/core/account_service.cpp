/*
 * Starts the account service and answers its HTTP requests. start checks the configured files, the
 * database and the code key in turn, gives back an error text at the first failure, and listens
 * last. The server's two callbacks then run on its answering threads, where threadParts finds or
 * builds that thread's own set of stores, controllers and router. The threads share the
 * configuration, which those sets are built from. Destruction stops the server first, since its
 * callbacks hold a pointer to this object.
 */
#include "account_service.h"

#include "api/router.h"
#include "controllers/account_controller.h"
#include "controllers/auth_controller.h"
#include "controllers/info_controller.h"
#include "controllers/payment_controller.h"
#include "controllers/sms_controller.h"
#include "controllers/sync_controller.h"
#include "http/http_server.h"
#include "otp/otp_service.h"
#include "otp/outbox_delivery.h"
#include "payments/payfast_gateway.h"
#include "payments/sms_catalogue.h"
#include "security/secrets.h"
#include "sms/http_sms_gateway.h"
#include "sms/outbox_sms_gateway.h"
#include "store/account_store.h"
#include "store/answer_store.h"
#include "store/challenge_store.h"
#include "store/payment_store.h"
#include "store/service_db.h"
#include "store/sms_store.h"
#include "store/sync_store.h"

#include <QDir>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unordered_map>

namespace tovik::service {

namespace {

std::unique_ptr<SmsGateway> makeSmsGateway(const ServiceConfig& config, Delivery& outbox)
{
    // Without a gateway URL the messages go through the same outbox delivery that the one-time
    // codes use, so the SMS routes still have a gateway to call.
    if (config.smsGatewayUrl.isEmpty())
        return std::make_unique<OutboxSmsGateway>(outbox);
    return std::make_unique<HttpSmsGateway>(QUrl(config.smsGatewayUrl), config.smsGatewayKey, config.smsSender);
}

std::unique_ptr<PaymentGateway> makePayFast(const ServiceConfig& config)
{
    PayFastSettings settings{config.payfastMerchantId, config.payfastSecret, QUrl(config.payfastApiUrl),
                             QUrl(config.payfastNotifyUrl)};
    // A null gateway is a normal result here: the payment controller is still built and its routes
    // still added, and it receives the null pointer.
    if (!settings.configured())
        return nullptr;
    return std::make_unique<PayFastGateway>(settings);
}

} // namespace

// Everything that answers requests, with its own database connection: one set per thread
// that answers (QtSql connections belong to the thread that made them), so a password hash or
// a slow statement holds one thread, not the service. Nothing in it outlives a request.
struct AccountService::Parts {
    // Members are built in the order they are declared below, not in the order of this list. The
    // database comes first because the stores take it, then the context before the controllers,
    // and each gateway before the controller that is handed it. Moving a field can pass on an
    // object that is not built yet. The database is still closed at this point; threadParts opens
    // it.
    explicit Parts(const ServiceConfig& config)
        : accounts(db), challenges(db), sync(db), answers(db), delivery(config.outbox),
          otp(challenges, accounts, delivery, config), context{config, db, accounts, challenges, sync, otp},
          router(accounts, answers), smsStore(db), smsGateway(makeSmsGateway(config, delivery)), auth(context),
          account(context), info(context), sms(context, smsStore, *smsGateway), payments(db),
          payfast(makePayFast(config)), paymentApi(context, payments, payfast.get()), syncApi(context)
    {
        auth.addRoutes(router);
        account.addRoutes(router);
        info.addRoutes(router);
        sms.addRoutes(router);
        paymentApi.addRoutes(router);
        syncApi.addRoutes(router);
    }

    ServiceDb db;
    AccountStore accounts;
    ChallengeStore challenges;
    SyncStore sync;
    AnswerStore answers;
    OutboxDelivery delivery;
    OtpService otp;
    ServiceContext context;
    Router router;
    SmsStore smsStore;
    std::unique_ptr<SmsGateway> smsGateway;
    AuthController auth;
    AccountController account;
    InfoController info;
    SmsController sms;
    PaymentStore payments;
    std::unique_ptr<PaymentGateway> payfast;
    PaymentController paymentApi;
    SyncController syncApi;
};

namespace {

// The body is fixed text, so the client learns nothing of the exception behind it.
HttpResponse serverError()
{
    HttpResponse r;
    r.status = 500;
    r.body = R"({"ok":false,"error":"server_error","message":"Server error"})";
    return r;
}

} // namespace

AccountService::AccountService(ServiceConfig config, QObject* parent) : QObject(parent), m_config(std::move(config)) {}

AccountService::~AccountService()
{
    // The answering threads end here, each closing its own connection.
    if (m_server)
        m_server->stop();
}

AccountService::Parts& AccountService::threadParts()
{
    // The map is keyed by service, so two services answering on one thread keep separate parts. An
    // entry lives until its thread ends, which is when its connection closes.
    thread_local std::unordered_map<const AccountService*, std::unique_ptr<Parts>> mine;
    std::unique_ptr<Parts>& parts = mine[this];
    if (!parts) {
        auto made = std::make_unique<Parts>(m_config);
        // Opened before the parts are stored: if this throws, the slot stays empty and the
        // thread's next request tries again instead of using a closed database.
        made->db.open(m_config.db, m_config.statementTimeout);
        parts = std::move(made);
    }
    return *parts;
}

QString AccountService::start()
{
    // The legal file is optional; a path that is given must pass the check or the service does not
    // start.
    if (!m_config.legal.isEmpty()) {
        const QString error = InfoController::checkLegalFile(m_config.legal);
        if (!error.isEmpty())
            return error;
    }
    QString packagesError;
    if (!SmsCatalogue::load(m_config.smsPackages, &packagesError))
        return packagesError;
    // Opened once here, so the schema is made or upgraded before any request and a database
    // that cannot be opened stops the start.
    try {
        // This connection closes at the end of the block; the answering threads open their own
        // later, with the statement timeout that is not passed here.
        ServiceDb db;
        db.open(m_config.db);
    } catch (const DbFailure& e) {
        return QString::fromUtf8(e.what());
    }
    QDir().mkpath(QFileInfo(m_config.codeKeyFile).absolutePath());
    if (const QString error = Secrets::loadCodeKey(m_config.codeKeyFile); !error.isEmpty())
        return error;
    // Raised before the server exists, so the limit is in place when the first connection arrives.
    raiseOpenFileLimit(m_config.maxConnections);
    HttpLimits limits;
    // Zero threads in the configuration means one per hardware thread. hardware_concurrency may
    // itself answer 0 when it cannot tell, hence the floor of 1.
    limits.threads = m_config.threads ? m_config.threads : std::max(1u, std::thread::hardware_concurrency());
    limits.maxConnections = m_config.maxConnections;
    limits.maxPerAddress = m_config.maxPerAddress;
    limits.headSeconds = m_config.headTimeout;
    limits.bodySeconds = m_config.bodyTimeout;
    limits.idleSeconds = m_config.idleTimeout;
    limits.maxBodyBytes = m_config.maxBody;
    m_server = std::make_unique<HttpServer>(
        [this](const HttpRequest& r) {
            // Building the parts is inside the try as well, so a database that fails to open on
            // this thread becomes a 500 answer rather than an exception leaving the callback.
            try {
                return threadParts().router.handle(r);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "cannot answer: %s\n", e.what());
                return serverError();
            }
        },
        [this](const HttpRequest& r) -> std::optional<HttpResponse> {
            try {
                return threadParts().router.checkHead(r);
            } catch (const std::exception&) {
                return serverError();
            }
        },
        limits);
    // TLS is set up before listening, so a certificate error ends the start with no port open; an
    // empty certificate path skips this step.
    if (!m_config.tlsCert.isEmpty()) {
        const QString error = m_server->useTls(m_config.tlsCert, m_config.tlsKey);
        if (!error.isEmpty())
            return error;
    }
    return m_server->listen(m_config.host, m_config.port);
}

// Gives 0 until start has got as far as making the server.
quint16 AccountService::port() const { return m_server ? m_server->port() : 0; }

void AccountService::raiseOpenFileLimit(unsigned connections)
{
    // Each connection is a file, and each thread keeps its database open: room for both.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // With 1000 connections this asks for 1256 files. A soft limit already that high is left
    // alone.
    const rlim_t want = rlim_t(connections) + 256;
    if (limit.rlim_cur >= want)
        return;
    // The soft limit can rise only to the hard one: if that is 1024 and 1256 are wanted, 1024 is
    // set and the warning below is printed, but the service still starts.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(want, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < want)
        std::fprintf(stderr, "warning: only %lu open files allowed; --max-connections %u needs %lu\n",
                     static_cast<unsigned long>(limit.rlim_cur), connections, static_cast<unsigned long>(want));
}

} // namespace tovik::service
