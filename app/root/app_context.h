#pragma once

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

private:
    Session& m_session;
};

} // namespace tovik
