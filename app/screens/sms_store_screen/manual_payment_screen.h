#pragma once

#include "screens/sms_store_screen/proof_image.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tovik {

class ErrorText;
class Session;
class Text;
class TrButton;

// "Pay manually": the accounts to pay into, the transfer's details and a screenshot of the
// receipt, sent as a request the service's operator approves. Accepted with the service's
// answer once the request went through.
class ManualPaymentScreen : public QDialog {
    Q_OBJECT

public:
    ManualPaymentScreen(Session& session, QJsonArray accounts, const QString& note, QJsonObject body,
                        const QString& title, const QString& priceText, QWidget* parent = nullptr);

    const QJsonObject& answer() const { return m_answer; }
    int chosen() const { return m_chosen; }
    void choose(int index);
    QLineEdit* field(const char* name) const;
    void chooseScreenshot();
    void setProof(const std::optional<ProofPicture>& proof);
    const std::optional<ProofPicture>& proof() const { return m_proof; }
    void send();
    bool sending() const { return m_sending; }
    QString error() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();

    Session& m_session;
    QJsonArray m_accounts;
    QJsonObject m_body;
    QJsonObject m_answer;
    std::optional<ProofPicture> m_proof;
    int m_chosen = 0;
    bool m_sending = false;

    QList<QWidget*> m_cards;
    QLineEdit* m_txn;
    QLineEdit* m_payer;
    QLineEdit* m_payerAccount;
    QLineEdit* m_note;
    TrButton* m_choose;
    QWidget* m_proofBox;
    QLabel* m_picture;
    Text* m_proofName;
    TrButton* m_remove;
    ErrorText* m_error;
    TrButton* m_send;
};

} // namespace tovik
