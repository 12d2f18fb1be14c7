#pragma once

#include "core/session/otp_challenge.h"

#include <QWidget>

namespace tovik {

class CodeField;
class FormField;
class ResendBar;
class Session;
class ErrorText;
class Text;
class TrButton;

// The code from the recovery message and the new password, twice. Signs nobody in.
class ResetPasswordScreen : public QWidget {
    Q_OBJECT

public:
    ResetPasswordScreen(Session& session, OtpChallengePtr challenge, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    QString error() const;

private:
    void setError(const QString& english);
    void submit();

    Session& m_session;
    OtpChallengePtr m_challenge;
    bool m_busy = false;
    CodeField* m_code;
    FormField* m_password;
    FormField* m_repeat;
    ErrorText* m_error;
    TrButton* m_submit;
    ResendBar* m_resend;
};

} // namespace tovik
