#pragma once
// One installation of the till for tests that run several on one machine: its own support
// folder (preferences, store file), device id, session and sync service. The tills take turns
// at the process-wide folders (`use`) where start-up or a sign-in reads them.

#include "core/db/db_util.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tovik {
class AppDb;
class Session;
class SyncService;
} // namespace tovik

namespace tovik::test {

struct Till {
    Till();
    ~Till();

    QTemporaryDir dir;
    std::unique_ptr<Session> session;
    std::unique_ptr<SyncService> sync;

    // Points the process at this installation's folders.
    void use();
    // Starts the till as the program would, nobody signed in, speaking to `baseUrl`.
    void start(const QString& baseUrl);
    // Registers a shop, or signs in to one as a new device, answering the code the service sent
    // with `code()`. Empty when signed in, otherwise why not.
    QString registerShop(const QString& phone, const QString& password, const QString& owner, const QString& shop,
                         const std::function<QString()>& code);
    QString signIn(const QString& phone, const QString& password, const std::function<QString()>& code);

    AppDb& db();
    // One sync pass, waited for; false when it did not end within the time-out.
    bool syncAndWait();
    // One pass that ended without an error.
    bool syncCleanly();
    // This till's clock is `ms` off from now on.
    void setSkew(qint64 ms);
    // A cash sale (or on credit to `customerId` for what `tendered` leaves open) of one line.
    Row sell(const Row& product, double qty, const QString& customerId, double tendered);
    // A row as the store holds it; empty when there is none.
    Row row(const QString& table, const QString& id);
    Row product(const QString& id) { return row(QStringLiteral("products"), id); }
};

} // namespace tovik::test
