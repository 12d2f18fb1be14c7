// tovik-account-service: the account service the tills sign in to and sync through.
#include "account_service.h"
#include "admin/admin_command.h"
#include "security/secrets.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

using namespace tovik::service;

namespace {

// Both ends stay at -1 until main makes the pair. The handler writes to end 0 and the notifier
// watches end 1; they are global because a handler is passed only the signal number.
int signalPipe[2] = {-1, -1};

// Only an async-signal-safe write here; the event loop does the quitting.
void onSignal(int)
{
    const char byte = 1;
    // What the byte holds does not matter, since its arrival is what makes the other end readable.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovik-account-service"));
    // Checked before the service options are parsed, so admin arguments never reach ServiceConfig;
    // mid(2) drops the program name and the word "admin".
    if (argc > 1 && QByteArray(argv[1]) == "admin")
        return runAdmin(QCoreApplication::arguments().mid(2));
    QString error;
    QString help;
    const auto config = ServiceConfig::parse(QCoreApplication::arguments(), &error, &help);
    // No config means either that help was asked for, which goes to stdout with exit code 0, or a
    // bad option, which exits with 2.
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
    // Stdout is block buffered when it is a pipe or a file, so without the flush a waiting parent
    // process would not see the line.
    std::fflush(stdout);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    return QCoreApplication::exec();
}
