/*
 * Keeps the state of one request for a reset code: the channel chosen, whether an answer is
 * awaited, and the widgets the constructor makes.
 */
#pragma once

#include "core/session/auth_config.h"

#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace tovik {

class ErrorText;
class FormField;
class Session;
class Text;
class TrButton;

// Password recovery: asks for a code by SMS or e-mail, as the service offers.
class ForgotScreen : public QWidget {
    Q_OBJECT

public:
    ForgotScreen(Session& session, const AuthConfig& config, const QString& phone, QWidget* parent = nullptr);

    QString channel() const { return m_channel; }
    bool busy() const { return m_busy; }

private:
    void setChannel(const QString& channel);
    void setError(const QString& english);
    void send();

    // Held by reference, so the session must outlive the screen.
    Session& m_session;
    AuthConfig m_config;
    QString m_channel;
    bool m_busy = false;
    // The widgets below stay null when the config offers neither channel.
    QPushButton* m_sms = nullptr;
    QPushButton* m_emailChoice = nullptr;
    FormField* m_phone = nullptr;
    FormField* m_email = nullptr;
    ErrorText* m_error = nullptr;
    TrButton* m_send = nullptr;
};

} // namespace tovik
