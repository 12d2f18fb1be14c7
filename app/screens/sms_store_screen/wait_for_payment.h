#pragma once

#include <QDialog>
#include <QTimer>
#include <QUrl>

namespace tovik {

class ErrorText;
class Session;

// "Complete the payment": asks the service every 4 seconds (and on "I have paid") whether the
// online payment is paid, one check at a time, and closes itself accepted when it is.
class WaitForPayment : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCheckMs = 4000;

    WaitForPayment(Session& session, QString reference, QUrl checkout, QWidget* parent = nullptr);
    void check();
    QString note() const { return m_note; }
    bool checking() const { return m_checking; }
    const QTimer& timer() const { return m_timer; }

private:
    Session& m_session;
    QString m_reference;
    QUrl m_checkout;
    QString m_note;
    bool m_checking = false;
    QTimer m_timer;
    ErrorText* m_noteLine;
};

} // namespace tovik
