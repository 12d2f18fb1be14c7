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
#include "sms/http_sms_gateway.h"
#include "sms/outbox_sms_gateway.h"
#include "store/account_store.h"
#include "store/challenge_store.h"
#include "store/payment_store.h"
#include "store/service_db.h"
#include "store/sms_store.h"
#include "store/sync_store.h"

namespace tovik::service {

namespace {

std::unique_ptr<SmsGateway> makeSmsGateway(const ServiceConfig& config, Delivery& outbox)
{
    if (config.smsGatewayUrl.isEmpty())
        return std::make_unique<OutboxSmsGateway>(outbox);
    return std::make_unique<HttpSmsGateway>(QUrl(config.smsGatewayUrl), config.smsGatewayKey, config.smsSender);
}

std::unique_ptr<PaymentGateway> makePayFast(const ServiceConfig& config)
{
    PayFastSettings settings{config.payfastMerchantId, config.payfastSecret, QUrl(config.payfastApiUrl),
                             QUrl(config.payfastNotifyUrl)};
    if (!settings.configured())
        return nullptr;
    return std::make_unique<PayFastGateway>(settings);
}

} // namespace

struct AccountService::Parts {
    explicit Parts(const ServiceConfig& config)
        : accounts(db), challenges(db), sync(db), delivery(config.outbox),
          otp(challenges, delivery, config), context{config, db, accounts, challenges, sync, otp}, router(accounts),
          smsStore(db), smsGateway(makeSmsGateway(config, delivery)), auth(context), account(context), info(context),
          sms(context, smsStore, *smsGateway), payments(db), payfast(makePayFast(config)),
          paymentApi(context, payments, payfast.get()), syncApi(context),
          server([this](const HttpRequest& r) { return router.handle(r); }, config.maxBody)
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
    HttpServer server;
};

AccountService::AccountService(ServiceConfig config, QObject* parent) : QObject(parent), m_config(std::move(config)) {}

AccountService::~AccountService() = default;

QString AccountService::start()
{
    if (!m_config.legal.isEmpty()) {
        const QString error = InfoController::checkLegalFile(m_config.legal);
        if (!error.isEmpty())
            return error;
    }
    QString packagesError;
    if (!SmsCatalogue::load(m_config.smsPackages, &packagesError))
        return packagesError;
    m_parts = std::make_unique<Parts>(m_config);
    try {
        m_parts->db.open(m_config.db);
    } catch (const DbFailure& e) {
        return QString::fromUtf8(e.what());
    }
    if (!m_config.tlsCert.isEmpty()) {
        const QString error = m_parts->server.useTls(m_config.tlsCert, m_config.tlsKey);
        if (!error.isEmpty())
            return error;
    }
    return m_parts->server.listen(m_config.host, m_config.port);
}

quint16 AccountService::port() const { return m_parts ? m_parts->server.port() : 0; }

} // namespace tovik::service
