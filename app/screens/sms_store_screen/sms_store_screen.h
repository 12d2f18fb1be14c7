#pragma once

#include <QWidget>

namespace tovik {

class Session;
class Text;

// The SMS credits screen: the balance and how credits are used.
class SmsStoreScreen : public QWidget {
    Q_OBJECT

public:
    explicit SmsStoreScreen(Session& session, QWidget* parent = nullptr);

private:
    void redraw();

    Session& m_session;
    Text* m_balance;
};

// Opens the SMS credits screen over `context` and returns when it is closed.
void showSmsStore(Session& session, QWidget* context);

} // namespace tovik
