#pragma once

#include "core/session/auth_config.h"
#include "core/session/auth_result.h"

#include <QWidget>

class QGridLayout;
class QToolButton;

namespace tovik {

class FormField;
class Session;
class ErrorText;
class Text;
class TrButton;

// Sign-in and registration with a mobile number and password; what else it offers
// (codes, SMS sign-in, recovery) follows the service's "auth/config".
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoginScreen(Session& session, QWidget* parent = nullptr);

    bool registering() const { return m_registering; }
    bool busy() const { return m_busy; }
    const AuthConfig& config() const { return m_config; }
    bool configLoaded() const { return m_configLoaded; }
    QString error() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kCardWidth = 440;
    static constexpr int kPairedCardWidth = 720;
    static constexpr int kPairedWidth = 820;

    void rebuild();
    void placeFields();
    void setError(const QString& english);
    void setBusy(bool busy);
    bool validate();
    void submit();
    void loginWithSms();
    void openForgot();
    // Runs one service call with the busy state and the error text of the screen.
    void run(const std::function<void(AuthCallback)>& action, std::function<void(const AuthResult&)> onOk);
    void openCode(const OtpChallengePtr& challenge, const QString& title);

    Session& m_session;
    AuthConfig m_config;
    bool m_configLoaded = false;
    bool m_registering = false;
    bool m_busy = false;

    int m_paired = -1;
    class AuthCard* m_card;
    QGridLayout* m_fields;
    QToolButton* m_langButton;
    Text* m_heading;
    FormField* m_name;
    FormField* m_shop;
    FormField* m_phone;
    FormField* m_email;
    FormField* m_password;
    TrButton* m_forgot;
    ErrorText* m_error;
    TrButton* m_submit;
    TrButton* m_smsLogin;
    TrButton* m_toggle;
};

} // namespace tovik
