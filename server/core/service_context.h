#pragma once

namespace tovik::service {

struct ServiceConfig;
class ServiceDb;
class AccountStore;
class ChallengeStore;
class SyncStore;
class OtpService;

// The parts every controller works with; owned by the service.
struct ServiceContext {
    const ServiceConfig& config;
    ServiceDb& db;
    AccountStore& accounts;
    ChallengeStore& challenges;
    SyncStore& sync;
    OtpService& otp;
};

} // namespace tovik::service
