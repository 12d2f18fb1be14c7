#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace tovik {

class ErrorText;
class Session;
class Text;
class TrButton;

// Checks and edits one SMS before it goes: the text with its segment count against the
// balance, the shortfall with "Buy SMS", and "Send". Follows the session, so a balance that
// arrives later redraws it. Accepted once the service has sent the message.
class SmsComposer : public QDialog {
    Q_OBJECT

public:
    static constexpr int maxLength = 640; // characters (code points), as the service allows

    SmsComposer(Session& session, const QString& kind, const QString& phone, const QString& text, const QString& title,
                QWidget* parent = nullptr);

    QString message() const; // trimmed
    int parts() const;
    bool sending() const { return m_sending; }
    qint64 sentBalance() const { return m_sentBalance; }
    // What "Buy SMS" opens; the SMS credits screen unless a test puts something else here.
    void setBuyAction(std::function<void()> action) { m_buy = std::move(action); }

    void send();
    void reject() override;

private:
    void redraw();
    void limitLength();

    Session& m_session;
    QString m_kind;
    QString m_phone;
    QString m_requestKey;
    QString m_lastError;
    bool m_sending = false;
    bool m_noCredits = false;
    qint64 m_sentBalance = 0;
    std::function<void()> m_buy;

    QPlainTextEdit* m_text;
    QLabel* m_icon;
    Text* m_counter;
    ErrorText* m_warning;
    ErrorText* m_error;
    TrButton* m_cancel;
    TrButton* m_buyButton;
    TrButton* m_send;
};

} // namespace tovik
