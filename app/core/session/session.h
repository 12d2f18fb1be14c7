#pragma once

#include "core/db/app_db.h"
#include "core/session/api_client.h"
#include "core/session/auth_config.h"
#include "core/session/auth_result.h"
#include "core/session/pref_store.h"
#include "core/session/secret_store.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovik {

struct PrinterChoice {
    std::optional<QString> mode;
    std::optional<QString> name;
    std::optional<QString> btMac;
    std::optional<QString> btName;
    std::optional<int> paperMm;
};

struct LabelPrinterChoice {
    std::optional<QString> mode;
    std::optional<QString> name;
    std::optional<QString> btMac;
    std::optional<QString> btName;
    std::optional<QString> lang;
    std::optional<double> w;
    std::optional<double> h;
    std::optional<bool> showName;
    std::optional<bool> showPrice;
};

// Who is signed in on this machine and how this shop is set up. The one writer of the
// installation's preferences; tells its listeners after every change.
class Session : public QObject {
    Q_OBJECT

public:
    static const QStringList& sharedSettingKeys();

    explicit Session(std::unique_ptr<SecretStore> secrets, QObject* parent = nullptr);
    ~Session() override;

    // Restores the session from the preferences (start-up only).
    void load();

    // What went wrong while restoring, for the root to tell the user; empty when nothing did.
    QString loadProblem() const { return m_loadProblem; }

    PrefStore& prefs();
    SecretStore& secrets() { return *m_secrets; }
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& url) { m_baseUrl = url; }

    AppDb* db() const { return m_db.get(); }
    std::optional<QString> token() const { return m_token; }
    const QJsonObject& user() const { return m_user; }
    const QJsonObject& accountRecord() const { return m_accountRecord; }
    const Rows& staff() const { return m_staff; }
    const std::optional<Row>& operatorRow() const { return m_operator; }
    bool unlocked() const { return m_unlocked; }
    bool signedIn() const { return m_token.has_value() && m_db != nullptr; }

    QString deviceUid();
    QString deviceName() const;

    // Preference getters, each answered from memory.
    QString lang() const;
    QString themeChoice() const;
    QString shopName() const;
    QString shopAddress() const;
    QString shopPhone() const;
    QString receiptFooter() const;
    QString currency() const;
    QString taxName() const;
    double taxRate() const;
    bool taxInclusive() const;
    QString ownerPinHash() const;
    bool autoPrint() const;
    QString printerMode() const;
    QString printerName() const;
    int paperMm() const;
    QString bluetoothName() const;
    QString bluetoothMac() const;
    QString labelMode() const;
    QString labelPrinterName() const;
    QString labelBtMac() const;
    QString labelBtName() const;
    QString labelLang() const;
    double labelWidthMm() const;
    double labelHeightMm() const;
    bool labelShowName() const;
    bool labelShowPrice() const;
    std::optional<qint64> ownerId() const;
    std::optional<bool> productsGrid() const;
    std::optional<bool> sellGrid() const;

    QString operatorName() const;
    QString recoveryEmail() const;
    bool recoveryEmailVerified() const;
    qint64 smsBalance() const;
    bool hasStaff() const { return !m_staff.isEmpty(); }

    // A flag (bool) is stored as a flag, anything else as text.
    void setPref(const QString& key, const QVariant& value);
    void setPrinter(const PrinterChoice& choice);
    void setLabelPrinter(const LabelPrinterChoice& choice);
    void setLang(const QString& lang);
    // Typed setters of the preferences above; each goes through setPref.
    void setThemeChoice(const QString& theme);
    void setShopName(const QString& name);
    void setShopAddress(const QString& address);
    void setShopPhone(const QString& phone);
    void setReceiptFooter(const QString& footer);
    void setCurrency(const QString& currency);
    void setTaxName(const QString& name);
    void setTaxRate(double percent);
    void setTaxInclusive(bool inclusive);
    void setAutoPrint(bool on);
    void setProductsGrid(bool grid);
    void setSellGrid(bool grid);
    void applySettingsFromDb();
    QVariantMap _sharedValues() const;

    // The staff list from the store: active members only, in the store's order. Locks the
    // till when the person at work is no longer among them.
    void refreshStaff();

    // Turns at the till. `id` none means the owner.
    void lock();
    void unlock(const std::optional<QString>& id);
    bool verifyPin(const std::optional<QString>& id, const QString& pin) const;
    void setOwnerPin(const QString& pin);
    // Whether the person at work holds the permission; the owner holds all.
    bool can(const QString& perm) const;

    // Sign-in state, for the sign-in and sign-out code.
    bool storeToken(const QString& token);
    void clearToken();
    void setSignedIn(const QString& token, const QJsonObject& user, const QJsonObject& plan, std::unique_ptr<AppDb> db);
    void setUnlocked(bool unlocked);
    void setOperator(const std::optional<Row>& op);
    void closeStore();

    // The account-service client and its operations (see ApiClient).
    ApiClient& api() { return *m_api; }
    void request(const QString& method, const QString& path, const ApiArgs& args, QObject* receiver, ApiCallback done)
    {
        m_api->request(method, path, args, receiver, std::move(done));
    }
    void logout(bool remote = true) { m_api->logout(remote); }
    void refreshAccountRecord(QObject* receiver = nullptr, std::function<void()> done = {})
    {
        m_api->refreshAccountRecord(receiver, std::move(done));
    }
    void legalTexts(QObject* receiver, std::function<void(const std::optional<QJsonObject>&)> done)
    {
        m_api->legalTexts(receiver, std::move(done));
    }
    // Replaces the account record, stores it under "plan" and notifies.
    void setAccountRecord(const QJsonObject& plan);
    // The local half of sign-out: clears the sign-in, removes its preferences (waiting for
    // the file), notifies, and hands back the store for the caller to close.
    std::unique_ptr<AppDb> _signOutLocally();

    // ---- Sign-in, registration and recovery (session_auth.cpp) ----
    // Each answers once through its callback, unless `receiver` was destroyed first.
    void authConfig(QObject* receiver, std::function<void(const AuthConfig&)> done);
    void login(const QString& phone, const QString& password, QObject* receiver, AuthCallback done);
    // "register" is a C++ keyword; this is the registration operation.
    void registerAccount(const QString& email, const QString& name, const QString& password, const QString& phone,
                         const QString& shopName, QObject* receiver, AuthCallback done);
    void _auth(const QString& path, const QJsonObject& body, bool isNew, QObject* receiver, AuthCallback done);
    // The end of every successful sign-in; an empty text on success, else what went wrong.
    QString _finishAuth(const QJsonObject& answer, bool isNew);
    void verifyOtp(const OtpChallengePtr& challenge, const QString& code, QObject* receiver, AuthCallback done);
    void resendOtp(const OtpChallengePtr& challenge, QObject* receiver, AuthCallback done);
    void loginWithSmsCode(const QString& phone, QObject* receiver, AuthCallback done);
    void forgotPassword(const QString& phone, const QString& channel, QObject* receiver, AuthCallback done);
    void forgotPasswordByEmail(const QString& email, QObject* receiver, AuthCallback done);
    void resetPassword(const OtpChallengePtr& challenge, const QString& code, const QString& newPassword,
                       QObject* receiver, AuthCallback done);
    void setRecoveryEmail(const QString& email, const QString& password, QObject* receiver, AuthCallback done);
    void verifyRecoveryEmail(const OtpChallengePtr& challenge, const QString& code, QObject* receiver,
                             AuthCallback done);
    void _saveEmail(const QString& email, bool verified);
    void deleteAccount(const QString& password, QObject* receiver, AuthCallback done);
    // ---- end of sign-in ----

    // ---- Restoring a backup (session_restore.cpp) ----
    // Swaps a checked copy of this account's store (`staged`, beside the live file) in for the
    // open one, which is kept in `aside`; reopens it, pulls everything again at the next sync
    // and notifies. An empty text on success; otherwise the open store is as it was.
    QString restoreStore(const QString& staged, const QString& aside);
    // The account id of the signed-in user (0 when none).
    qint64 accountId() const;

    // ---- SMS and SMS credits (session_sms.cpp) ----
    // Posts "sms/send"; on success stores the answer's balance and hands it on. `requestKey`
    // names this request: the same key again (after a lost answer) is never sent twice.
    void sendSms(const QString& kind, const QString& phone, const QString& text, const QString& requestKey,
                 QObject* receiver, std::function<void(const ApiResult&, qint64 balance)> done);
    // Replaces "sms_balance" in the account record, stores it (waited for) and notifies.
    void _setSmsBalance(qint64 balance);

signals:
    void changed();

private:
    QString text(const char* key, const QString& fallback = {}) const;
    void notify();

    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<PrefStore> m_prefs;
    QString m_baseUrl;
    std::unique_ptr<AppDb> m_db;
    std::optional<QString> m_token;
    QJsonObject m_user;
    QJsonObject m_accountRecord;
    Rows m_staff;
    std::optional<Row> m_operator;
    bool m_unlocked = true;
    QString m_loadProblem;
    std::unique_ptr<ApiClient> m_api;
};

} // namespace tovik
