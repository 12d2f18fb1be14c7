#pragma once

#include "core/session/auth_result.h"

#include <QTimer>
#include <QWidget>

namespace tovik {

class ErrorText;
class Text;
class TrButton;

// "Resend code in Ns" counting down each second, then a "Resend code" button.
class ResendBar : public QWidget {
    Q_OBJECT

public:
    using Resend = std::function<void(QObject* receiver, AuthCallback done)>;

    ResendBar(int seconds, Resend onResend, QWidget* parent = nullptr);

    int left() const { return m_left; }
    // One second passing; the bar's own timer calls it.
    void tick();
    QTimer* timer() { return &m_timer; }

private:
    void resend();
    void refresh();

    Resend m_onResend;
    QTimer m_timer;
    int m_left;
    bool m_running = false;
    Text* m_countdown;
    TrButton* m_button;
    ErrorText* m_error;
};

} // namespace tovik
