/*
 * Keeps the state of one signed-in shop on this machine: token, account record, open store, staff
 * list and who is at the till. load() must run before preferences are read; it rebuilds that state
 * from the preferences file and the secret store, then opens the account's store. Most shop
 * settings are answered from the preferences, and setPref() also copies the shared ones into the
 * store's settings row, from which applySettingsFromDb() brings them back. An empty m_operator
 * stands for the owner, while m_unlocked says separately whether the till is open. Listeners hear
 * of changes through changed(), usually sent once a method has finished its updates.
 */
#include "core/session/session.h"

#include "core/db/shop_settings.h"
#include "core/i18n/language.h"
#include "core/session/app_paths.h"
#include "core/session/permissions.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// The same key names the token in the secret store and in the preferences file, which lets load()
// move it from one to the other.
const QString kToken = QStringLiteral("token");

// The stored user record, when it is a JSON object with an integer "id".
std::optional<QJsonObject> parseUser(const QString& text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue id = doc.object().value(QStringLiteral("id"));
    // The id must be a JSON number: 42 passes, while the text "42" or a missing id is refused.
    if (!id.isDouble())
        return std::nullopt;
    const double d = id.toDouble();
    // 12.5 fails because its floor is 12. The upper bound stays below 2^53, where a double still
    // holds every whole number exactly, so load() can cast the id to qint64 without changing it.
    if (std::floor(d) != d || d < 0 || d > 9e15)
        return std::nullopt;
    return doc.object();
}

} // namespace

// Keys of the preferences that also live in the store's settings row. setPref() writes through to
// the row for these keys only, and applySettingsFromDb() reads only these back.
const QStringList& Session::sharedSettingKeys() { return shopSettingKeys(); }

// m_prefs stays null until load(). m_api is declared last in the class, so the other members exist
// before it receives *this, and it is destroyed before them.
Session::Session(std::unique_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent), m_secrets(std::move(secrets)), m_baseUrl(QStringLiteral(TOVIK_API_BASE_URL)),
      m_api(std::make_unique<ApiClient>(*this))
{
}

Session::~Session()
{
    // The store is closed first, then pending preference writes are waited for. m_prefs is null
    // when load() never ran.
    closeStore();
    if (m_prefs)
        m_prefs->waitForSaved();
}

PrefStore& Session::prefs()
{
    Q_ASSERT_X(m_prefs, "Session", "a preference was read before load()");
    return *m_prefs;
}

void Session::load()
{
    m_prefs = std::make_unique<PrefStore>(AppPaths::prefsFile());
    // A non-empty path means the old file was moved out of the way, so the user is told where to
    // find it.
    if (!m_prefs->setAsidePath().isEmpty())
        m_loadProblem = QStringLiteral("The settings file could not be read. It was kept aside and the app "
                                       "started with fresh settings.\n")
                        + m_prefs->setAsidePath();

    setCurrentLanguage(lang());

    // A token left in the preferences file by an older build moves into the credential store.
    if (const auto inFile = m_prefs->getString(kToken)) {
        // The copy in the file is removed only after the secret store has accepted the token. If
        // the write fails, the token stays in the file and the move is tried again at the next
        // start; this run uses it either way.
        if (m_secrets->write(kToken, *inFile))
            m_prefs->remove(kToken);
        m_token = *inFile;
    } else {
        m_token = m_secrets->read(kToken);
    }

    const auto userText = m_prefs->getString(QStringLiteral("user"));
    // A token without a user record, or the reverse, cannot restore a sign-in. Only the token in
    // memory is dropped here, and no problem is reported, since this is also the normal state when
    // signed out.
    if (!m_token || !userText) {
        m_token.reset();
        return;
    }
    const auto user = parseUser(*userText);
    if (!user) {
        // The copy is taken before the removals, so it still contains the unreadable record. With
        // "user" gone, the next start takes the quiet signed-out path above instead of reporting
        // the same problem again.
        const QString aside = m_prefs->keepCopyAside(QStringLiteral("bad-user"));
        m_prefs->remove(QStringLiteral("user"));
        m_prefs->remove(QStringLiteral("plan"));
        m_token.reset();
        m_loadProblem = QStringLiteral("The saved sign-in could not be read, so you are signed out. "
                                       "The old settings were kept aside.\n")
                        + aside;
        return;
    }
    m_user = *user;
    // Unlike the user record, a missing or unreadable plan does not end the sign-in; the account
    // record just stays empty until setAccountRecord() fills it.
    if (const auto plan = m_prefs->getString(QStringLiteral("plan"))) {
        const QJsonDocument doc = QJsonDocument::fromJson(plan->toUtf8());
        if (doc.isObject())
            m_accountRecord = doc.object();
    }

    try {
        m_db = AppDb::open(static_cast<qint64>(m_user.value(QStringLiteral("id")).toDouble()), deviceUid());
    } catch (const DbError& e) {
        // Only the state in memory is cleared. The stored token, user and plan remain, so the next
        // start can try to open the store again.
        m_token.reset();
        m_user = {};
        m_accountRecord = {};
        m_loadProblem = QStringLiteral("The shop's data file could not be opened.\n") + e.message();
        return;
    }
    refreshStaff();
    // Must follow refreshStaff(), which fills the list hasStaff() looks at. With active staff the
    // till starts locked and someone has to choose who is working; without staff it opens for the
    // owner.
    m_unlocked = !hasStaff();
}

QString Session::deviceUid()
{
    // An empty stored id counts as none. A new id is saved on first use, so later calls and later
    // runs get the same one. Needs load() first, because prefs() relies on it.
    if (const auto id = prefs().getString(QStringLiteral("device_uid")); id && !id->isEmpty())
        return *id;
    const QString id = newId();
    prefs().setString(QStringLiteral("device_uid"), id);
    return id;
}

QString Session::deviceName() const
{
#if defined(Q_OS_WIN)
    const QString system = QStringLiteral("Windows");
#else
    // The kernel name comes in lower case, so "linux" on a host called till2 gives "Linux -
    // till2".
    QString system = QSysInfo::kernelType();
    if (!system.isEmpty())
        system[0] = system[0].toUpper();
#endif
    return system + QStringLiteral(" - ") + QHostInfo::localHostName();
}

QString Session::text(const char* key, const QString& fallback) const
{
    Q_ASSERT_X(m_prefs, "Session", "a preference was read before load()");
    return m_prefs->getString(QString::fromLatin1(key)).value_or(fallback);
}

QString Session::lang() const { return text("lang", QStringLiteral("en")); }
QString Session::themeChoice() const { return text("theme", QStringLiteral("system")); }

QString Session::shopName() const
{
    // A stored preference wins, then the name in the user record, then a fixed default.
    if (const auto v = m_prefs->getString(QStringLiteral("shop_name")))
        return *v;
    const QString fromUser = m_user.value(QStringLiteral("shop_name")).toString();
    return fromUser.isEmpty() ? QStringLiteral("My Shop") : fromUser;
}

QString Session::shopAddress() const { return text("shop_address"); }

QString Session::shopPhone() const
{
    // Falls back to the phone number of the signed-in account, or to empty text when there is
    // none.
    if (const auto v = m_prefs->getString(QStringLiteral("shop_phone")))
        return *v;
    return m_user.value(QStringLiteral("phone")).toString();
}

QString Session::receiptFooter() const { return text("receipt_footer", QStringLiteral("Thank you for shopping!")); }
QString Session::currency() const { return text("currency", QStringLiteral("PKR")); }
QString Session::taxName() const { return text("tax_name", QStringLiteral("GST")); }

double Session::taxRate() const
{
    bool ok = false;
    // " 17.5 " gives 17.5. Missing text, "abc" and "17,5" fail to parse and give 0, and the finite
    // check also turns "inf" and "nan" into 0, so a caller can calculate with the result directly.
    const double rate = text("tax_rate").trimmed().toDouble(&ok);
    return ok && std::isfinite(rate) ? rate : 0.0;
}

bool Session::taxInclusive() const { return text("tax_inclusive") == QLatin1String("1"); }
QString Session::ownerPinHash() const { return text("owner_pin_hash"); }
bool Session::autoPrint() const { return m_prefs->getBool(QStringLiteral("auto_print")).value_or(false); }
QString Session::printerMode() const { return text("printer_mode", QStringLiteral("dialog")); }
QString Session::printerName() const { return text("printer_name"); }
int Session::paperMm() const { return static_cast<int>(m_prefs->getInt(QStringLiteral("paper_mm")).value_or(80)); }
QString Session::bluetoothName() const { return text("bt_name"); }
QString Session::bluetoothMac() const { return text("bt_mac"); }
QString Session::labelMode() const { return text("label_mode", QStringLiteral("dialog")); }
QString Session::labelPrinterName() const { return text("label_printer_name"); }
QString Session::labelBtMac() const { return text("label_bt_mac"); }
QString Session::labelBtName() const { return text("label_bt_name"); }
QString Session::labelLang() const { return text("label_lang", QStringLiteral("tspl")); }
double Session::labelWidthMm() const { return m_prefs->getDouble(QStringLiteral("label_w")).value_or(50.0); }
double Session::labelHeightMm() const { return m_prefs->getDouble(QStringLiteral("label_h")).value_or(30.0); }
bool Session::labelShowName() const { return m_prefs->getBool(QStringLiteral("label_name")).value_or(true); }
bool Session::labelShowPrice() const { return m_prefs->getBool(QStringLiteral("label_price")).value_or(true); }
std::optional<qint64> Session::ownerId() const { return m_prefs->getInt(QStringLiteral("owner_id")); }
// No default is filled in for the grid choices: an empty result tells the caller that nothing has
// been stored yet.
std::optional<bool> Session::productsGrid() const { return m_prefs->getBool(QStringLiteral("products_grid")); }
std::optional<bool> Session::sellGrid() const { return m_prefs->getBool(QStringLiteral("sell_grid")); }

QString Session::operatorName() const
{
    return m_operator ? m_operator->value(QStringLiteral("name")).toString() : QStringLiteral("Owner");
}

QString Session::recoveryEmail() const { return m_user.value(QStringLiteral("email")).toString(); }
bool Session::recoveryEmailVerified() const { return m_user.value(QStringLiteral("email_verified")).toBool(false); }

qint64 Session::smsBalance() const
{
    // The balance may arrive as a number or as text: 120 and "120" both give 120. Text that is not
    // a whole number, or a missing field, gives 0.
    const QJsonValue v = m_accountRecord.value(QStringLiteral("sms_balance"));
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    if (v.isString())
        return v.toString().toLongLong();
    return 0;
}

void Session::notify() { emit changed(); }

void Session::setThemeChoice(const QString& theme) { setPref(QStringLiteral("theme"), theme); }
void Session::setShopName(const QString& name) { setPref(QStringLiteral("shop_name"), name); }
void Session::setShopAddress(const QString& address) { setPref(QStringLiteral("shop_address"), address); }
void Session::setShopPhone(const QString& phone) { setPref(QStringLiteral("shop_phone"), phone); }
void Session::setReceiptFooter(const QString& footer) { setPref(QStringLiteral("receipt_footer"), footer); }
void Session::setCurrency(const QString& currency) { setPref(QStringLiteral("currency"), currency); }
void Session::setTaxName(const QString& name) { setPref(QStringLiteral("tax_name"), name); }

void Session::setTaxRate(double percent)
{
    // Stored as the shortest text that reads back as the same number ("17.5", "0").
    setPref(QStringLiteral("tax_rate"), QString::number(std::isfinite(percent) ? percent : 0.0, 'g', 15));
}

void Session::setTaxInclusive(bool inclusive)
{
    // Stored as text, not as a flag, because taxInclusive() compares the text with "1". Passing
    // the bool itself would send it to setBool() in setPref().
    setPref(QStringLiteral("tax_inclusive"), inclusive ? QStringLiteral("1") : QStringLiteral("0"));
}

void Session::setAutoPrint(bool on) { setPref(QStringLiteral("auto_print"), on); }
void Session::setProductsGrid(bool grid) { setPref(QStringLiteral("products_grid"), grid); }
void Session::setSellGrid(bool grid) { setPref(QStringLiteral("sell_grid"), grid); }

void Session::setPref(const QString& key, const QVariant& value)
{
    // The type of the value decides how it is stored, and the getter must match: autoPrint() reads
    // a flag, while most others read text.
    if (value.typeId() == QMetaType::Bool)
        prefs().setBool(key, value.toBool());
    else
        prefs().setString(key, value.toString());
    // The preference is written before this point because _sharedValues() reads it back. A failure
    // to save the row is only logged: the local value stands and the listeners are still told.
    if (m_db && sharedSettingKeys().contains(key)) {
        try {
            // Only this setting: the row may hold newer values of the others from another till
            // that the preferences have not caught up with yet.
            m_db->saveSettings(_sharedValues(), key);
        } catch (const DbError& e) {
            qWarning("Could not save the shop settings row: %s", qPrintable(e.message()));
        }
    }
    notify();
}

QVariantMap Session::_sharedValues() const
{
    // Every shared key gets an entry, empty when nothing is stored. The getters below then replace
    // some of them, so that their defaults are included: with no stored currency the map holds
    // "PKR" instead of empty text.
    QVariantMap values;
    for (const QString& key : sharedSettingKeys())
        values.insert(key, m_prefs->getString(key).value_or(QString()));
    values.insert(QStringLiteral("shop_name"), shopName());
    values.insert(QStringLiteral("shop_address"), shopAddress());
    values.insert(QStringLiteral("shop_phone"), shopPhone());
    values.insert(QStringLiteral("receipt_footer"), receiptFooter());
    values.insert(QStringLiteral("currency"), currency());
    return values;
}

void Session::applySettingsFromDb()
{
    if (!m_db)
        return;
    const auto row = m_db->settingsRow();
    if (!row)
        return;
    bool changedAny = false;
    for (const QString& key : sharedSettingKeys()) {
        const QVariant v = row->value(key);
        // A null or empty column means the row has nothing to say about this setting, so the local
        // preference is kept.
        if (v.isNull() || !v.isValid())
            continue;
        const QString value = v.toString();
        if (value.isEmpty())
            continue;
        if (m_prefs->getString(key) == value)
            continue;
        // Written straight to the preferences, not through setPref(), which would save the value
        // back into the row it came from and notify once for each key.
        m_prefs->setString(key, value);
        changedAny = true;
    }
    // One wait and one notification cover the whole batch, and neither happens when the row
    // matches the preferences.
    if (changedAny) {
        m_prefs->waitForSaved();
        notify();
    }
}

void Session::setPrinter(const PrinterChoice& c)
{
    // Only the fields that are set get written; the others keep their stored value. These writes
    // bypass setPref(), so they do not reach the shop's settings row, and listeners are told once
    // at the end.
    if (c.mode)
        prefs().setString(QStringLiteral("printer_mode"), *c.mode);
    if (c.name)
        prefs().setString(QStringLiteral("printer_name"), *c.name);
    if (c.btMac)
        prefs().setString(QStringLiteral("bt_mac"), *c.btMac);
    if (c.btName)
        prefs().setString(QStringLiteral("bt_name"), *c.btName);
    if (c.paperMm)
        prefs().setInt(QStringLiteral("paper_mm"), *c.paperMm);
    notify();
}

void Session::setLabelPrinter(const LabelPrinterChoice& c)
{
    // Works like setPrinter(): unset fields are left alone, nothing goes to the settings row, and
    // one notification follows all the writes.
    if (c.mode)
        prefs().setString(QStringLiteral("label_mode"), *c.mode);
    if (c.name)
        prefs().setString(QStringLiteral("label_printer_name"), *c.name);
    if (c.btMac)
        prefs().setString(QStringLiteral("label_bt_mac"), *c.btMac);
    if (c.btName)
        prefs().setString(QStringLiteral("label_bt_name"), *c.btName);
    if (c.lang)
        prefs().setString(QStringLiteral("label_lang"), *c.lang);
    if (c.w)
        prefs().setDouble(QStringLiteral("label_w"), *c.w);
    if (c.h)
        prefs().setDouble(QStringLiteral("label_h"), *c.h);
    if (c.showName)
        prefs().setBool(QStringLiteral("label_name"), *c.showName);
    if (c.showPrice)
        prefs().setBool(QStringLiteral("label_price"), *c.showPrice);
    notify();
}

void Session::setLang(const QString& lang)
{
    prefs().setString(QStringLiteral("lang"), lang);
    // Switched before notify(), so listeners that rebuild their texts already find the new
    // language.
    setCurrentLanguage(lang);
    notify();
}

void Session::refreshStaff(bool onlyWhenChanged)
{
    // Without an open store the list ends up empty, which also locks the till if a staff member
    // was at work.
    Rows active;
    if (m_db) {
        for (const Row& r : m_db->staffList())
            if (num0(r.value(QStringLiteral("active"))) == 1)
                active.append(r);
    }
    const bool same = onlyWhenChanged && active == m_staff;
    m_staff = active;
    if (m_operator) {
        // Compared by id alone, so a change in another column, such as the name, does not lock the
        // till.
        const QString id = m_operator->value(QStringLiteral("id")).toString();
        const bool stillHere = std::any_of(m_staff.cbegin(), m_staff.cend(), [&](const Row& r) {
            return r.value(QStringLiteral("id")).toString() == id;
        });
        if (!stillHere) {
            lock();
            return; // lock() has told the listeners
        }
    }
    if (!same)
        notify();
}

void Session::lock()
{
    // Clearing the operator alone would mean the owner is at work, so m_unlocked has to go false
    // with it.
    m_operator.reset();
    m_unlocked = false;
    notify();
}

void Session::unlock(const std::optional<QString>& id)
{
    m_operator.reset();
    if (id) {
        for (const Row& r : m_staff)
            if (r.value(QStringLiteral("id")).toString() == *id) {
                m_operator = r;
                break;
            }
        if (!m_operator)
            return; // not an active member: the till stays as it is
    }
    m_unlocked = true;
    notify();
}

bool Session::verifyPin(const std::optional<QString>& id, const QString& pin) const
{
    // With no id the owner's PIN is checked, and while no owner hash is stored any PIN is
    // accepted. A staff PIN is hashed with the member's own id, and an id outside the active list
    // fails. This only answers the question; opening the till is left to unlock().
    if (!id) {
        const QString stored = ownerPinHash();
        return stored.isEmpty() || stored == hashPin(ownerSalt(), pin);
    }
    for (const Row& r : m_staff)
        if (r.value(QStringLiteral("id")).toString() == *id)
            return r.value(QStringLiteral("pin_hash")).toString() == hashPin(*id, pin);
    return false;
}

// Hashes with the same ownerSalt() that verifyPin() uses; if the two differed, the right PIN would
// no longer match.
void Session::setOwnerPin(const QString& pin) { setPref(QStringLiteral("owner_pin_hash"), hashPin(ownerSalt(), pin)); }

bool Session::can(const QString& perm) const
{
    if (!m_operator)
        return true;
    // The stored permissions are split into single names and compared whole, so part of a name
    // does not match.
    return splitPerms(m_operator->value(QStringLiteral("perms")).toString()).contains(perm);
}

bool Session::storeToken(const QString& token)
{
    // The token is kept in memory whether or not the write succeeds. False tells the caller that
    // the secret store did not take it.
    m_token = token;
    return m_secrets->write(kToken, token);
}

void Session::clearToken()
{
    m_token.reset();
    m_secrets->remove(kToken);
    // The preferences copy has to go too, since load() prefers it to the one in the secret store.
    // The check allows a call before load().
    if (m_prefs)
        m_prefs->remove(kToken);
}

void Session::setSignedIn(const QString& token, const QJsonObject& user, const QJsonObject& plan,
                          std::unique_ptr<AppDb> db)
{
    // The previous store is closed before its pointer is replaced. The Session takes ownership of
    // the new one.
    closeStore();
    storeToken(token);
    m_user = user;
    m_accountRecord = plan;
    prefs().setString(QStringLiteral("user"), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    prefs().setString(QStringLiteral("plan"), QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact)));
    m_db = std::move(db);
    // Reset before refreshStaff(), which would otherwise look for the previous operator in the new
    // staff list and lock the till.
    m_operator.reset();
    refreshStaff();
    // A fresh sign-in opens the till for the owner even when the shop has staff, unlike load(),
    // which then starts locked.
    m_unlocked = true;
    notify();
}

void Session::setUnlocked(bool unlocked)
{
    m_unlocked = unlocked;
    notify();
}

void Session::setOperator(const std::optional<Row>& op)
{
    // Leaves m_unlocked as it is and does not check the row against the staff list; unlock() looks
    // the member up by id instead.
    m_operator = op;
    notify();
}

void Session::closeStore()
{
    // Does nothing when no store is open, so the destructor and setSignedIn() can call it in any
    // state.
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
}

void Session::setAccountRecord(const QJsonObject& plan)
{
    // Fetched after every sync pass; an unchanged record rebuilds nothing.
    if (m_accountRecord == plan && !plan.isEmpty())
        return;
    // An empty record gets this far even when the current one is empty too, so it is always stored
    // and announced.
    m_accountRecord = plan;
    prefs().setString(QStringLiteral("plan"), QString::fromUtf8(QJsonDocument(plan).toJson(QJsonDocument::Compact)));
    notify();
}

std::unique_ptr<AppDb> Session::_signOutLocally()
{
    // Taken out of the session first, so signedIn() is already false when listeners are told. The
    // store is still open when returned, and null if there was none.
    std::unique_ptr<AppDb> db = std::move(m_db);
    // The next sign-in pulls everything again, as from a new till.
    if (db) {
        try {
            db->clearSyncState();
        } catch (const DbError& e) {
            qWarning("Sign-out: the sync cursors could not be cleared: %s", qPrintable(e.message()));
        }
    }
    // Also queues the removal of the token's preference, which the wait below covers together with
    // the keys in the loop.
    clearToken();
    m_staff.clear();
    m_operator.reset();
    m_unlocked = true;
    // The file is replaced whole, so one wait covers the four removals in order.
    for (const char* key : {"user", "plan", "sync_state"})
        prefs().remove(QString::fromLatin1(key));
    // Waits before telling anyone, so the sign-in records are gone from the file by the time
    // listeners or the caller act on the sign-out.
    prefs().waitForSaved();
    notify();
    return db;
}

} // namespace tovik
