#pragma once

#include "core/session/auth_result.h"

#include <QWidget>

namespace tovik {

class CodeField;
class ResendBar;
class Text;
class TrButton;

// Entry of a six-digit one-time code. What the code does and how it is sent again are
// handed in, so registration, new devices, SMS sign-in and the recovery e-mail share it.
class OtpScreen : public QWidget {
    Q_OBJECT

public:
    using Verify = std::function<void(const QString& code, QObject* receiver, AuthCallback done)>;
    using Resend = std::function<void(QObject* receiver, AuthCallback done)>;

    OtpScreen(OtpChallengePtr challenge, const QString& title, Verify onVerify, Resend onResend,
              QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    CodeField* codeField() const { return m_code; }
    ResendBar* resendBar() const { return m_resend; }

private:
    void submit();
    void setBusy(bool busy);

    OtpChallengePtr m_challenge;
    Verify m_onVerify;
    bool m_busy = false;
    CodeField* m_code;
    TrButton* m_verify;
    ResendBar* m_resend;
};

} // namespace tovik
