// tovik-account-service: the account service the tills sign in to and sync through.
#include "account_service.h"
#include "security/secrets.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace tovik::service;

namespace {

void quitOnSignal(int)
{
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovik-account-service"));
    QString error;
    QString help;
    const auto config = ServiceConfig::parse(QCoreApplication::arguments(), &error, &help);
    if (!config) {
        if (!help.isEmpty()) {
            std::printf("%s", help.toUtf8().constData());
            return 0;
        }
        std::fprintf(stderr, "tovik-account-service: %s\n(see --help)\n", error.toUtf8().constData());
        return 2;
    }
    if (!Secrets::init()) {
        std::fprintf(stderr, "tovik-account-service: libsodium did not start\n");
        return 1;
    }
    AccountService service(*config);
    error = service.start();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tovik-account-service: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("listening on %s:%u\n", config->host.toString().toUtf8().constData(), unsigned(service.port()));
    std::fflush(stdout);
    std::signal(SIGTERM, quitOnSignal);
    std::signal(SIGINT, quitOnSignal);
    return QCoreApplication::exec();
}
