#pragma once

#include "core/backup/backup_service.h"
#include "core/cart/cart_state.h"
#include "core/sync/sync_service.h"

#include <QObject>

namespace tovik {

class Session;

// The shared objects every screen reaches: the session now; the cart and the sync
// service are made the first time a screen asks for them.
class AppContext : public QObject {
    Q_OBJECT

public:
    explicit AppContext(Session& session, QObject* parent = nullptr) : QObject(parent), m_session(session) {}
    Session& session() const { return m_session; }
    CartState& cart()
    {
        if (!m_cart)
            m_cart = new CartState(this);
        return *m_cart;
    }
    SyncService& sync()
    {
        if (!m_sync)
            m_sync = new SyncService(m_session, this);
        return *m_sync;
    }

    BackupService& backups()
    {
        if (!m_backups)
            m_backups = new BackupService(m_session, this);
        return *m_backups;
    }

private:
    Session& m_session;
    CartState* m_cart = nullptr;
    SyncService* m_sync = nullptr;
    BackupService* m_backups = nullptr;
};

} // namespace tovik
