#pragma once

#include <QJsonArray>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tovik {

class ErrorText;
class Session;
class Text;

// The SMS credits screen: the balance, how credits are used, and the packages the service
// sells, each with its price button that starts the payment.
class SmsStoreScreen : public QWidget {
    Q_OBJECT

public:
    explicit SmsStoreScreen(Session& session, QWidget* parent = nullptr);

    void load();
    bool loading() const { return m_loading; }
    const std::optional<QJsonArray>& packages() const { return m_packages; }
    bool payfast() const { return m_payfast; }
    QString currency() const { return m_currency; }
    QString error() const;

private:
    void redraw();
    void buy(const QJsonObject& package);

    Session& m_session;
    std::optional<QJsonArray> m_packages;
    bool m_payfast = false;
    QString m_currency;
    bool m_loading = false;
    int m_generation = 0;
    Text* m_balance;
    ErrorText* m_error;
    Text* m_empty;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
};

// Opens the SMS credits screen over `context` and returns when it is closed.
void showSmsStore(Session& session, QWidget* context);

} // namespace tovik
