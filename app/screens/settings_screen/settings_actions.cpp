/*
 * Carries out what the settings page offers: editing texts, choosing a printer, the recovery
 * email, account deletion, logout and a test print. Most actions open a dialog that does not block
 * and deletes itself on closing; the work happens in its accepted handler, which hands the values
 * to the session. Session requests that take time answer through a callback, and problems are
 * shown as toasts. Choosing a print method other than "dialog" leads on to pickPrinter().
 */
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/sync/sync_service.h"
#include "core/thermal/bluetooth_print.h"
#include "print/direct_print.h"
#include "print/receipt_print.h"
#include "root/app_context.h"
#include "root/navigator.h"
#include "screens/otp_screen/otp_screen.h"
#include "screens/settings_screen/settings_dialogs.h"
#include "screens/settings_screen/settings_screen.h"
#include "screens/settings_screen/settings_texts.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/navigator_of.h"
#include "screens/ui/toast_bar.h"

#include <QPointer>

namespace tovik {

void SettingsScreen::editText(const QString& title, const QString& key, const QString& prefill)
{
    auto* dialog = new EditTextDialog(title, prefill, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The key is captured by value, since this runs long after editText() has returned. The dialog
    // can still be read here: its deletion waits for the event loop.
    connect(dialog, &QDialog::accepted, this, [this, dialog, key] {
        const QString text = dialog->text();
        // Only the tax rate is put through taxRateText(); other keys store the text as the dialog
        // gives it.
        m_session.setPref(key, key == QLatin1String("tax_rate") ? taxRateText(text) : text);
    });
    dialog->open();
}

void SettingsScreen::pickMode()
{
    // The order must match the entries below, because chosen() is used as an index into this list.
    static const QStringList modes{QStringLiteral("dialog"), QStringLiteral("direct")};
    auto* dialog = new ChoiceDialog(QStringLiteral("Print method"),
                                    {{printMethodLabel(modes[0])}, {printMethodLabel(modes[1])}}, QString(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // value() answers an empty text for an index out of range, such as -1, and then nothing is
        // stored.
        const QString mode = modes.value(dialog->chosen());
        if (mode.isEmpty())
            return;
        PrinterChoice c;
        c.mode = mode;
        // Stored before pickPrinter() runs, because that method reads the mode back from the
        // session to decide which printers to list.
        m_session.setPrinter(c);
        if (mode != QLatin1String("dialog"))
            // After this dialog has closed, so the two never stack.
            QMetaObject::invokeMethod(this, &SettingsScreen::pickPrinter, Qt::QueuedConnection);
    });
    dialog->open();
}

void SettingsScreen::pickPrinter()
{
    const bool direct = m_session.printerMode() == QLatin1String("direct");
    QString error;
    PrinterEntries printers;
    if (direct)
        printers = windowsPrinters();
    else
        printers = pairedBluetoothPrinters(&error);
    if (!error.isEmpty()) {
        toast(this, trValues(QStringLiteral("Could not list printers: %1"), {error}));
        return;
    }
    QList<ChoiceDialog::Entry> entries;
    // Same order as `printers`, so the chosen index finds its printer. The handler keeps its own
    // copy of that list, as this method has returned by then.
    for (const PrinterEntry& p : printers)
        entries.append({p.name, false});
    auto* dialog = new ChoiceDialog(
        direct ? QStringLiteral("Choose printer") : QStringLiteral("Choose paired Bluetooth printer"), entries,
        QStringLiteral("None found. For Bluetooth, pair the printer in phone Settings first."), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, printers, direct] {
        if (dialog->chosen() < 0 || dialog->chosen() >= printers.size())
            return;
        const PrinterEntry& p = printers[dialog->chosen()];
        PrinterChoice c;
        // A direct printer is stored by name alone; a Bluetooth one needs its id as well, kept in
        // btMac.
        if (direct) {
            c.name = p.name;
        } else {
            c.btName = p.name;
            c.btMac = p.id;
        }
        m_session.setPrinter(c);
    });
    dialog->open();
}

void SettingsScreen::editEmail()
{
    auto* dialog = new RecoveryEmailDialog(m_session.recoveryEmail(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QString email = dialog->email();
        // An API error takes precedence, with its own wording when the network is the cause;
        // otherwise the result's failure text is shown.
        auto failed = [this](const AuthResult& r) {
            if (r.apiError)
                toast(this, r.apiError->isNetwork() ? QStringLiteral("Internet is needed to change the email")
                                                    : r.apiError->message());
            else
                toast(this, r.failure);
        };
        m_session.setRecoveryEmail(email, dialog->password(), this, [this, email, failed](const AuthResult& r) {
            if (!r.ok())
                return failed(r);
            // Success without a challenge means nothing is left to confirm, and an empty address
            // was a removal. With a challenge the code page follows.
            if (!r.challenge) {
                toast(this, email.isEmpty() ? QStringLiteral("Recovery email removed")
                                            : QStringLiteral("Recovery email saved"));
                return;
            }
            Navigator* nav = navigatorOf(this);
            if (!nav)
                return;
            // The two functions below outlive this call inside the code page, so they hold the
            // session and the challenge rather than this screen.
            Session* s = &m_session;
            const OtpChallengePtr challenge = r.challenge;
            auto verify = [s, challenge](const QString& code, QObject* receiver, AuthCallback done) {
                s->verifyRecoveryEmail(challenge, code, receiver, [receiver, done](const AuthResult& v) {
                    // done() runs the page's own handling and might delete it, so the page is
                    // watched and popped only if it is still there.
                    QPointer<QWidget> page = qobject_cast<QWidget*>(receiver);
                    done(v);
                    if (v.ok() && page)
                        if (Navigator* n = navigatorOf(page))
                            n->pop();
                });
            };
            auto resend = [s, challenge](QObject* receiver, AuthCallback done) {
                s->resendOtp(challenge, receiver, done);
            };
            auto* code = new OtpScreen(challenge, QStringLiteral("Confirm your email"), verify, resend);
            QPointer<SettingsScreen> self(this);
            // Runs however the page goes away, also when the person backs out, so the session's
            // verified flag is asked before anything is announced.
            connect(code, &QObject::destroyed, this, [self] {
                if (self && self->m_session.recoveryEmailVerified())
                    toast(self, QStringLiteral("Recovery email confirmed"));
            });
            nav->push(code);
        });
    });
    dialog->open();
}

void SettingsScreen::deleteAccount()
{
    auto* dialog = new DeleteAccountDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        m_session.deleteAccount(dialog->password(), this, [this](const AuthResult& r) {
            // A missing connection gets its own wording; other API errors show the message they
            // carry.
            if (r.apiError)
                toast(this, r.apiError->isNetwork() ? QStringLiteral("Internet is required to delete your account")
                                                    : r.apiError->message());
        });
    });
    dialog->open();
}

void SettingsScreen::logout()
{
    SyncService& sync = m_ctx.sync();
    // Counts again first, so the warning rests on the current number. With 3 changes waiting the
    // second paragraph appears and says 3; with 0 only the login reminder is shown.
    sync.refreshPending();
    QString shown = tovik::tr(QStringLiteral("You will need internet to login again."));
    if (sync.pending() >= 1)
        shown += QStringLiteral("\n\n")
                 + trValues(QStringLiteral("%1 changes have not been uploaded yet. Connect to the internet and sync "
                                           "first, or they stay only on this device."),
                            {QString::number(sync.pending())});
    if (confirm(this, QStringLiteral("Logout?"), shown, QStringLiteral("Logout")))
        m_session.logout();
}

void SettingsScreen::testPrint()
{
    // A made-up sale that is handed straight to the printing and not stored. Its figures agree
    // with the item below: 2 at 75 make 150, paid in full, with no discount.
    const Row sale{{QStringLiteral("invoice_no"), QStringLiteral("TEST-001")},
                   {QStringLiteral("updated_at"), nowMs()},
                   {QStringLiteral("subtotal"), 150.0},
                   {QStringLiteral("discount"), 0.0},
                   {QStringLiteral("total"), 150.0},
                   {QStringLiteral("paid"), 150.0},
                   {QStringLiteral("payment_method"), QStringLiteral("Cash")}};
    // The name mixes Latin and Urdu letters, so one slip tries both scripts.
    const Rows items{{{QStringLiteral("name"), QStringLiteral("Test item / ٹیسٹ آئٹم")},
                      {QStringLiteral("qty"), 2},
                      {QStringLiteral("price"), 75.0}}};
    const QString message = printReceipt(m_session, sale, items);
    // An empty message means there is nothing to report.
    if (!message.isEmpty())
        toast(this, message);
}

} // namespace tovik
