// The settings screen over a real store file and the real root window; the account rows
// against the real account service.
#include "core/i18n/translate.h"
#include "core/sync/sync_service.h"
#include "print/direct_print.h"
#include "screens/otp_screen/code_field.h"
#include "screens/otp_screen/otp_screen.h"
#include "screens/settings_screen/backup_paths.h"
#include "screens/settings_screen/choice_strip.h"
#include "screens/settings_screen/settings_dialogs.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/text.h"
#include "screens/ui/tr_button.h"
#include "server/service_harness.h"
#include "settings_fixture.h"
#include "support/cups_queue.h"

#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QtTest>

using namespace tovik;
using test::SettingsTill;

namespace {

// Types `text` into the next text dialog and presses Enter there.
void answerText(const QString& text)
{
    // Call this before activating the row, since the handler waits for a dialog yet to open. The
    // text is captured by value because this function has returned by the time the handler runs.
    test::onDialog<EditTextDialog>([text](EditTextDialog* d) {
        d->field()->setText(text);
        QTest::keyClick(d->field(), Qt::Key_Return);
    });
}

// Builds the starting preferences for a till. The values go in as strings, and a key given twice
// keeps its last value.
QJsonObject prefsOf(std::initializer_list<std::pair<const char*, QString>> values)
{
    QJsonObject out;
    for (const auto& [k, v] : values)
        out.insert(QLatin1String(k), v);
    return out;
}

// Runs the event loop until no modal dialog is left, then lets the window settle so that rows show
// their new text. On a timeout the macro records the failure and returns from this helper only;
// the calling test goes on to its next line.
void waitForDialogToClose()
{
    QTRY_VERIFY(!QApplication::activeModalWidget());
    SettingsTill::settle();
}

} // namespace

// Every test builds its own till, so no stored preference carries over from one to the next. The
// usual course is to arrange the answer to a dialog, emit the row's activated signal, wait, and
// then compare what was stored with what the row shows.
class TestSettingsScreen : public QObject {
    Q_OBJECT

private slots:
    // Each case gives the text typed, the string kept in the preferences and the row's subtitle.
    // The three differ: a whole rate gains a decimal in storage but not on screen, so "17" is kept
    // as "17.0" and shown as "17%".
    void taxRate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("17") << "17"
                            << "17.0"
                            << "17%";
        // Spaces around the number are dropped, and a rate with a fraction is shown to three
        // places: " 17.5 " is kept as "17.5" and shown as "17.500%".
        QTest::newRow("decimal") << " 17.5 "
                                 << "17.5"
                                 << "17.500%";
        QTest::newRow("zero") << "0"
                              << "0.0"
                              << "No tax charged";
        // Text that is no number counts as no tax and is kept as "0", as empty input is. A typed
        // zero is kept as "0.0", so the stored string differs although the subtitle is the same.
        QTest::newRow("letters") << "abc"
                                 << "0"
                                 << "No tax charged";
        QTest::newRow("nothing") << ""
                                 << "0"
                                 << "No tax charged";
    }
    void taxRate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        SettingsTill t;
        QCOMPARE(t.shown(QStringLiteral("taxRateRow")), QStringLiteral("No tax charged"));
        // The answer has to be in place before the signal is emitted, because the dialog it opens
        // is modal and has nobody else to close it.
        answerText(typed);
        emit t.row(QStringLiteral("taxRateRow"))->activated();
        waitForDialogToClose();
        QCOMPARE(t.pref("tax_rate"), std::optional<QString>(stored));
        QCOMPARE(t.shown(QStringLiteral("taxRateRow")), shown);
        // Shared with the other devices through the settings row.
        QCOMPARE(t.db().settingsRow()->value(QStringLiteral("tax_rate")).toString(), stored);
        // The dialog opens with the rate, or empty when there is none.
        test::onDialog<EditTextDialog>([&](EditTextDialog* d) {
            // The expected prefill is taken from the subtitle, not from the stored string:
            // "17.500%" loses its last character and gives "17.500", while "No tax charged" has no
            // percent sign and gives an empty field.
            QCOMPARE(d->field()->text(), shown.endsWith(u'%') ? shown.chopped(1) : QString());
            d->reject();
        });
        emit t.row(QStringLiteral("taxRateRow"))->activated();
        waitForDialogToClose();
        // Rejecting the second dialog must not write the prefill back: the stored "17.5" would
        // otherwise be replaced by the "17.500" in the field.
        QCOMPARE(t.pref("tax_rate"), std::optional<QString>(stored));
    }

    // The row is found by its object name, while the key names both the preference and the column
    // of the shared settings row. "before" is the subtitle on a till where nothing has been set,
    // so these cases also pin the defaults.
    void textRows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("shop name") << "shopNameRow"
                                   << "shop_name"
                                   << "Asad General Store"
                                   << "  Bilal Mart "
                                   << "Bilal Mart";
        // Saving an empty address keeps an empty string, and the row still shows "-". The dash is
        // only a display for an empty value and must not end up in storage.
        QTest::newRow("address cleared") << "addressRow"
                                         << "shop_address"
                                         << "-"
                                         << ""
                                         << "-";
        QTest::newRow("address") << "addressRow"
                                 << "shop_address"
                                 << "-"
                                 << "Main Bazar, Lahore"
                                 << "Main Bazar, Lahore";
        QTest::newRow("phone") << "phoneRow"
                               << "shop_phone"
                               << "03001234567"
                               << "042-111"
                               << "042-111";
        QTest::newRow("footer") << "footerRow"
                                << "receipt_footer"
                                << "Thank you for shopping!"
                                << "Shukriya"
                                << "Shukriya";
        QTest::newRow("currency") << "currencyRow"
                                  << "currency"
                                  << "PKR"
                                  << "Rs"
                                  << "Rs";
        QTest::newRow("tax name") << "taxNameRow"
                                  << "tax_name"
                                  << "GST"
                                  << "VAT"
                                  << "VAT";
    }
    void textRows()
    {
        QFETCH(QString, row);
        QFETCH(QString, key);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        SettingsTill t;
        QCOMPARE(t.shown(row), before);
        // The handler uses the test's locals by reference. That works because the test waits for
        // the dialog to close before they go out of scope.
        test::onDialog<EditTextDialog>([&](EditTextDialog* d) {
            // The prefill is the value, never the "-" of an empty address.
            QCOMPARE(d->field()->text(), before == QLatin1String("-") ? QString() : before);
            d->field()->setText(typed);
            QTest::keyClick(d->field(), Qt::Key_Return);
        });
        emit t.row(row)->activated();
        waitForDialogToClose();
        // The preference must exist even when the text is empty: after the cleared address it
        // holds an empty string, not nothing. For "  Bilal Mart " both this and the settings row
        // hold "Bilal Mart", without the spaces.
        QCOMPARE(t.pref(key.toLatin1().constData()), std::optional<QString>(typed.trimmed()));
        QCOMPARE(t.shown(row), after);
        QCOMPARE(t.db().settingsRow()->value(key).toString(), typed.trimmed());
    }

    void cancelChangesNothing()
    {
        SettingsTill t;
        // The store's change count is taken before the dialog opens, so a write of any kind on the
        // cancel path shows up as a difference, even one that leaves the values as they were.
        const int changes = t.db().changes();
        test::onDialog<EditTextDialog>([](EditTextDialog* d) {
            d->field()->setText(QStringLiteral("Other"));
            d->reject();
        });
        emit t.row(QStringLiteral("shopNameRow"))->activated();
        waitForDialogToClose();
        // The shop name on show is there without this preference being set. Cancelling has to
        // leave it unset, rather than save either the prefill or the typed "Other".
        QVERIFY(!t.pref("shop_name"));
        QCOMPARE(t.db().changes(), changes);
    }

    void switchesAndChoices()
    {
        SettingsTill t;
        SettingsScreen* s = t.screen();
        QCOMPARE(t.shown(QStringLiteral("taxInclusiveRow")), QStringLiteral("Tax is added on top of the price"));
        // The setting can be changed in two ways, and both must reach the same preference: the
        // space key on the focused row turns it on here, and a click on the switch itself turns it
        // off below.
        QTest::keyClick(t.row(QStringLiteral("taxInclusiveRow")), Qt::Key_Space);
        QCOMPARE(t.pref("tax_inclusive"), std::optional<QString>(QStringLiteral("1")));
        QVERIFY(s->taxInclusiveSwitch()->isChecked());
        QCOMPARE(t.shown(QStringLiteral("taxInclusiveRow")), QStringLiteral("Tax is shown inside the price"));
        QCOMPARE(t.db().settingsRow()->value(QStringLiteral("tax_inclusive")).toString(), QStringLiteral("1"));
        s->taxInclusiveSwitch()->click();
        QCOMPARE(t.pref("tax_inclusive"), std::optional<QString>(QStringLiteral("0")));

        // Counted only now, after the tax changes have been written to the shared settings row.
        // From here on the auto print and theme choices must add nothing to the store.
        const int changes = t.db().changes();
        s->autoPrintSwitch()->click();
        QVERIFY(t.session->autoPrint());
        s->themeStrip()->button(2)->click();
        QCOMPARE(t.session->themeChoice(), QStringLiteral("dark"));
        // Device settings stay on this device.
        QCOMPARE(t.db().changes(), changes);
        QVERIFY(t.screen()); // rebuilt in the new colours, still there
        // Changing the theme rebuilds the screen, so the pointer taken at the start of the test
        // must not be used from here on. The screen is fetched again for each later step.
        t.settle();
        QCOMPARE(t.screen()->themeStrip()->current(), 2);
        t.screen()->languageStrip()->button(1)->click();
        t.settle();
        QCOMPARE(t.session->lang(), QStringLiteral("ur"));
        QCOMPARE(t.root->layoutDirection(), Qt::RightToLeft);
        // The expected title goes through the translation as well, so this checks that the row
        // follows the language now chosen without fixing the Urdu wording here.
        QCOMPARE(t.row(QStringLiteral("taxRateRow"))->titleShown(), tovik::tr(QStringLiteral("Tax rate (%)")));
        t.screen()->languageStrip()->button(0)->click();
        QCOMPARE(t.session->lang(), QStringLiteral("en"));
    }

    void paperWidthToggles()
    {
        SettingsTill t;
        // With nothing stored the row shows 80 mm. The first activation therefore goes to 58, and
        // the second stores 80 outright instead of clearing the preference again.
        QVERIFY(!t.session->prefs().getInt(QStringLiteral("paper_mm")));
        QCOMPARE(t.shown(QStringLiteral("paperWidthRow")), isolate(QStringLiteral("80")) + QStringLiteral(" mm"));
        emit t.row(QStringLiteral("paperWidthRow"))->activated();
        QCOMPARE(t.session->prefs().getInt(QStringLiteral("paper_mm")), std::optional<qint64>(58));
        QCOMPARE(t.shown(QStringLiteral("paperWidthRow")), isolate(QStringLiteral("58")) + QStringLiteral(" mm"));
        emit t.row(QStringLiteral("paperWidthRow"))->activated();
        QCOMPARE(t.session->prefs().getInt(QStringLiteral("paper_mm")), std::optional<qint64>(80));
    }

    void printerRowsByMode_data()
    {
        QTest::addColumn<QJsonObject>("prefs");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("printer"); // empty: the row is hidden
        QTest::newRow("dialog") << QJsonObject{} << "Ask every time (system print dialog)"
                                << "";
        // Direct mode without a printer name still shows the printer row, with a prompt in place
        // of the name, so that the user has somewhere to choose one.
        QTest::newRow("direct, none yet")
            << prefsOf({{"printer_mode", QStringLiteral("direct")}}) << "Windows printer, no dialog"
            << "Tap to choose";
        QTest::newRow("direct") << prefsOf(
            {{"printer_mode", QStringLiteral("direct")}, {"printer_name", QStringLiteral("Counter")}})
                                << "Windows printer, no dialog"
                                << "Counter";
        // The name of a Windows printer is set here on purpose. In Bluetooth mode the row must
        // pass over printer_name and read bt_name, so it still asks for a choice.
        QTest::newRow("bluetooth, none yet")
            << prefsOf({{"printer_mode", QStringLiteral("bluetooth")}, {"printer_name", QStringLiteral("Counter")}})
            << "Bluetooth thermal printer"
            << "Tap to choose";
        QTest::newRow("bluetooth") << prefsOf(
            {{"printer_mode", QStringLiteral("bluetooth")}, {"bt_name", QStringLiteral("BT-58")}})
                                   << "Bluetooth thermal printer"
                                   << "BT-58";
    }
    void printerRowsByMode()
    {
        QFETCH(QJsonObject, prefs);
        QFETCH(QString, method);
        QFETCH(QString, printer);
        SettingsTill t(prefs);
        QCOMPARE(t.shown(QStringLiteral("printMethodRow")), method);
        QCOMPARE(t.row(QStringLiteral("selectedPrinterRow"))->isVisible(), !printer.isEmpty());
        if (!printer.isEmpty())
            QCOMPARE(t.shown(QStringLiteral("selectedPrinterRow")), printer);
        // The label printer does not depend on the receipt printer's mode, so the same text is
        // expected in all five cases.
        QCOMPARE(t.shown(QStringLiteral("labelPrinterRow")),
                 isolate(QStringLiteral("50 x 30 mm")) + QStringLiteral("  •  print dialog"));
    }

    void choosingDirectListsThePrinters()
    {
        SettingsTill t;
        // Read from the machine running the test, so the number of printers is unknown. The checks
        // below cover both a machine with printers and one with none.
        const PrinterEntries installed = windowsPrinters();
        test::onDialog<ChoiceDialog>([&](ChoiceDialog* d) {
            // Two methods are offered: the system dialog at index 0 and the direct Windows printer
            // at index 1. Bluetooth is not in this list, although a stored preference can select
            // it.
            QCOMPARE(d->entryButtons().size(), 2);
            QCOMPARE(d->entryButtons()[1]->text(), QStringLiteral("Windows printer, no dialog"));
            d->entryButtons()[1]->click();
            // The printer list follows at once.
            test::onDialog<ChoiceDialog>([&](ChoiceDialog* list) {
                QCOMPARE(list->findChild<Text*>(QStringLiteral("dialogTitle"))->text(),
                         QStringLiteral("Choose printer"));
                QCOMPARE(list->entryButtons().size(), installed.size());
                // With no printers the list shows an explanatory text instead of buttons and can
                // only be dismissed. Otherwise the last printer is taken, which is the name
                // compared at the end.
                if (installed.isEmpty()) {
                    QVERIFY(list->findChild<Text*>(QStringLiteral("emptyText")));
                    list->reject();
                } else {
                    list->entryButtons().last()->click();
                }
            });
        });
        emit t.row(QStringLiteral("printMethodRow"))->activated();
        // Between the two dialogs there can be a moment with no modal window, so the first wait
        // also asks for the new mode. The settle then gives the printer list time to open, and the
        // second wait sees it closed.
        QTRY_VERIFY(!QApplication::activeModalWidget() && t.session->printerMode() == QLatin1String("direct"));
        t.settle(100);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // The method is kept as soon as it is chosen. Dismissing an empty printer list leaves the
        // till in direct mode, with the row visible and asking for a printer.
        QVERIFY(t.row(QStringLiteral("selectedPrinterRow"))->isVisible());
        if (installed.isEmpty()) {
            QCOMPARE(t.shown(QStringLiteral("selectedPrinterRow")), QStringLiteral("Tap to choose"));
        } else {
            QCOMPARE(t.session->printerName(), installed.last().name);
            QCOMPARE(t.shown(QStringLiteral("selectedPrinterRow")), installed.last().name);
        }

        // Back to the dialog: the printer row goes.
        test::onDialog<ChoiceDialog>([](ChoiceDialog* d) { d->entryButtons()[0]->click(); });
        emit t.row(QStringLiteral("printMethodRow"))->activated();
        waitForDialogToClose();
        QCOMPARE(t.session->printerMode(), QStringLiteral("dialog"));
        QVERIFY(!t.row(QStringLiteral("selectedPrinterRow"))->isVisible());
    }

    void testPrintGoesToTheQueue()
    {
        // The job goes through a real CUPS queue, so the test is skipped, not failed, on a machine
        // that has no such queue.
        if (!QPrinterInfo::availablePrinterNames().contains(test::cupsQueue()))
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        SettingsTill t(prefsOf({{"printer_mode", QStringLiteral("direct")},
                                {"printer_name", test::cupsQueue()},
                                {"shop_name", QStringLiteral("Test Print Shop")}}));
        emit t.row(QStringLiteral("testPrintRow"))->activated();
        // An empty toast means that the direct print reported no problem. The receipt's text is
        // then read back from the queue, where the sample line of 2 x 75.00 must come to 150.00.
        QCOMPARE(t.toastText(), QString());
        const QString text = test::printedJobText(QStringLiteral("Test Print Shop"));
        QVERIFY(text.contains(QStringLiteral("TEST-001")));
        QVERIFY(text.contains(QStringLiteral("2 x 75.00")));
        QVERIFY(text.contains(QStringLiteral("150.00")));
    }

    void testPrintReportsTheProblem()
    {
        // Direct mode with no printer name is what makes the print fail. The handler that follows
        // must be set before the row is activated, since the fallback dialog would otherwise stay
        // open.
        SettingsTill t(prefsOf({{"printer_mode", QStringLiteral("direct")}}));
        // The failed direct print falls back to the dialog, then says why.
        test::onDialog<QDialog>([](QDialog* d) { d->reject(); });
        emit t.row(QStringLiteral("testPrintRow"))->activated();
        // The toast is read without a retry, so the failed print, the fallback dialog and its
        // rejection must all be over when the signal returns.
        QCOMPARE(t.toastText(), QStringLiteral("Printer error: No printer selected in Settings"));
    }

    void logoutNamesWhatIsNotUploaded_data()
    {
        QTest::addColumn<int>("unsent");
        QTest::newRow("3 waiting") << 3;
        QTest::newRow("none") << 0;
    }
    void logoutNamesWhatIsNotUploaded()
    {
        QFETCH(int, unsent);
        SettingsTill t;
        // A fresh till may hold rows that were never sent. Marking them as sent first makes the
        // count in the question equal to the customers added here, 3 or 0.
        t.allSent();
        for (int i = 0; i < unsent; ++i)
            t.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Customer %1").arg(i)}});
        // The answer is set ahead and used for the next question, and confirmAsked() then tells
        // what was asked. Each activation below needs an answer of its own.
        setNextConfirmAnswer(false);
        emit t.row(QStringLiteral("logoutRow"))->activated();
        QString expected = QStringLiteral("You will need internet to login again.");
        // The warning is added only when something is waiting. With nothing unsent the message
        // must be the first sentence alone, not a line about 0 changes.
        if (unsent)
            expected += QStringLiteral("\n\n") + isolate(QString::number(unsent))
                        + QStringLiteral(" changes have not been uploaded yet. Connect to the internet and sync first, "
                                         "or they stay only on this device.");
        QCOMPARE(confirmAsked()->title, QStringLiteral("Logout?"));
        QCOMPARE(confirmAsked()->message, expected);
        QCOMPARE(confirmAsked()->action, QStringLiteral("Logout"));
        // Declining must leave the session as it was. Only the second round, answered with yes,
        // signs out.
        QVERIFY(t.session->signedIn());
        setNextConfirmAnswer(true);
        emit t.row(QStringLiteral("logoutRow"))->activated();
        QVERIFY(!t.session->signedIn());
    }

    void syncRow()
    {
        SettingsTill t;
        t.allSent();
        t.ctx->sync().refreshPending();
        QCOMPARE(t.row(QStringLiteral("syncRow"))->titleShown(), QStringLiteral("Everything is synced"));
        t.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Bilal")}});
        // The customer is written straight to the store, so the pending count is refreshed by hand
        // before the title is read.
        t.ctx->sync().refreshPending();
        QCOMPARE(t.row(QStringLiteral("syncRow"))->titleShown(),
                 isolate(QStringLiteral("1")) + QStringLiteral(" changes waiting to upload"));
        QCOMPARE(t.shown(QStringLiteral("syncRow")), QStringLiteral("Works offline. Syncs automatically when online."));
        // The fixture's service is out of reach: a pass ends as offline, with no error.
        t.screen()->syncButton()->click();
        QTRY_VERIFY(!t.ctx->sync().busy());
        // The button must come back to its resting label and be enabled again after a pass that
        // could not reach the service, or the user could not try once more.
        QCOMPARE(t.screen()->syncButton()->source(), QStringLiteral("Sync now"));
        QVERIFY(t.screen()->syncButton()->isEnabled());
    }

    void accountAgainstTheService()
    {
        // The service runs as a process of its own, and the session is given its token and address
        // before any request is made. Both must be set on the till for the password checks below
        // to be answered by this service.
        test::ServiceProcess service;
        QVERIFY(service.start());
        const QString token = service.tokenFor(QStringLiteral("0300-7771234"));
        QVERIFY(!token.isEmpty());
        SettingsTill t;
        t.session->storeToken(token);
        QString base = service.base();
        base.chop(1);
        t.session->setBaseUrl(base);
        QCOMPARE(t.row(QStringLiteral("accountRow"))->titleShown(), QStringLiteral("Asad"));
        QCOMPARE(t.shown(QStringLiteral("recoveryEmailRow")),
                 QStringLiteral("Not set. Add one to reset a forgotten password by email."));

        // Opens the dialog, checks its prefill, fills both fields and submits with Enter. The
        // prefill is compared with the session at each call: empty for the first two, and the
        // confirmed address when it is about to be removed. The strings are captured by value for
        // the handler, which runs later.
        auto setEmail = [&](const QString& email, const QString& password) {
            test::onDialog<RecoveryEmailDialog>([&t, email, password](RecoveryEmailDialog* d) {
                QCOMPARE(d->emailField()->text(), t.session->recoveryEmail());
                d->emailField()->setText(email);
                d->passwordField()->setText(password);
                QTest::keyClick(d->passwordField(), Qt::Key_Return);
            });
            emit t.row(QStringLiteral("recoveryEmailRow"))->activated();
        };

        // A wrong password: the service's own words, nothing changes.
        setEmail(QStringLiteral("asad@example.com"), QStringLiteral("wrong-one"));
        // The wording belongs to the service, so the test asks only that some message appears,
        // then that no address was kept.
        QTRY_VERIFY(!t.toastText().isEmpty());
        QVERIFY(t.session->recoveryEmail().isEmpty());

        // A new address is confirmed with the code sent to it.
        setEmail(QStringLiteral(" asad@example.com "), QStringLiteral("secret1"));
        // Declared outside the macro because the lookup is repeated until the code screen turns
        // up, and the pointer found is used afterwards.
        OtpScreen* code = nullptr;
        QTRY_VERIFY((code = t.root->findChild<OtpScreen*>()) != nullptr);
        QTRY_VERIFY(code->isVisible());
        // Filling in the whole code is enough; no button is pressed. The screen closes by itself
        // once the code is accepted.
        code->codeField()->edit()->setText(service.lastCode());
        QTRY_VERIFY(!t.root->findChild<OtpScreen*>());
        QTRY_COMPARE(t.toastText(), QStringLiteral("Recovery email confirmed"));
        // The address was typed with a space on either side, and the one kept has neither.
        QCOMPARE(t.session->recoveryEmail(), QStringLiteral("asad@example.com"));
        QCOMPARE(t.shown(QStringLiteral("recoveryEmailRow")),
                 isolate(QStringLiteral("asad@example.com")) + QStringLiteral("  (confirmed)"));

        // Saving it empty removes it.
        setEmail(QString(), QStringLiteral("secret1"));
        QTRY_COMPARE(t.toastText(), QStringLiteral("Recovery email removed"));
        QVERIFY(t.session->recoveryEmail().isEmpty());
        QCOMPARE(t.shown(QStringLiteral("recoveryEmailRow")),
                 QStringLiteral("Not set. Add one to reset a forgotten password by email."));

        // Deleting the account: a wrong password is refused, the right one signs out.
        auto remove = [&](const QString& password) {
            test::onDialog<DeleteAccountDialog>([password](DeleteAccountDialog* d) {
                d->passwordField()->setText(password);
                d->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
            });
            emit t.row(QStringLiteral("deleteAccountRow"))->activated();
        };
        remove(QStringLiteral("wrong-one"));
        QTRY_VERIFY(!t.toastText().isEmpty());
        QVERIFY(t.session->signedIn());
        remove(QStringLiteral("secret1"));
        QTRY_VERIFY(!t.session->signedIn());

        // Offline, the screen's own words.
        service.stop();
    }

    void offlineMessages()
    {
        SettingsTill t; // its service address answers nothing
        test::onDialog<RecoveryEmailDialog>([](RecoveryEmailDialog* d) {
            d->emailField()->setText(QStringLiteral("a@b.pk"));
            d->passwordField()->setText(QStringLiteral("secret1"));
            d->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        });
        emit t.row(QStringLiteral("recoveryEmailRow"))->activated();
        QTRY_COMPARE(t.toastText(), QStringLiteral("Internet is needed to change the email"));
        test::onDialog<DeleteAccountDialog>([](DeleteAccountDialog* d) {
            d->passwordField()->setText(QStringLiteral("secret1"));
            d->accept();
        });
        emit t.row(QStringLiteral("deleteAccountRow"))->activated();
        QTRY_COMPARE(t.toastText(), QStringLiteral("Internet is required to delete your account"));
        // Without an answer from the service the account has not been deleted, so the till must
        // stay signed in.
        QVERIFY(t.session->signedIn());
    }

    void backUpAndRestoreFromTheScreen()
    {
        SettingsTill t;
        QTemporaryDir usb;
        // Done before the product is added, so the tea and the two customers saved later are
        // written after the mark.
        t.allSent();
        const Row tea = t.addProduct(QStringLiteral("Tea"), 100);
        // Stands in for the file chooser: a folder when backing up, a file when restoring. It has
        // to be set again before each activation.
        setNextChosenPath(usb.path());
        emit t.row(QStringLiteral("backUpNowRow"))->activated();
        QTRY_VERIFY(t.toastText().startsWith(QStringLiteral("Backup saved: ")));
        const QStringList made = QDir(usb.path()).entryList({QStringLiteral("*.db")});
        QCOMPARE(made.size(), 1);
        const QString file = QDir(usb.path()).filePath(made.first());
        QVERIFY(t.toastText().contains(isolate(QDir::toNativeSeparators(file))));

        // Two more products after the copy, never sent: the question names them.
        t.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Bilal")}});
        t.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Kamran")}});
        // Read from the store instead of being written as 2, because other rows not yet sent count
        // as well. The question must name this total.
        const int pending = t.db().pendingCount();
        setNextConfirmAnswer(false);
        setNextChosenPath(file);
        emit t.row(QStringLiteral("restoreRow"))->activated();
        QTRY_VERIFY(confirmAsked().has_value() && confirmAsked()->title == QLatin1String("Restore this backup?"));
        QVERIFY(confirmAsked()->message.contains(isolate(QString::number(pending))
                                                 + QStringLiteral(" changes on this till have not been uploaded yet")));
        // The rows added after the copy are customers, which the backup lacks. Their number
        // therefore tells which store is open: 2 while the restore is declined, 0 once it has gone
        // through.
        QCOMPARE(t.db().customers().size(), 2); // nothing replaced
        // Declining must also leave no half-prepared copy beside the store file.
        QVERIFY(!QFile::exists(t.db().filePath() + QStringLiteral(".restoring")));

        setNextConfirmAnswer(true);
        setNextChosenPath(file);
        emit t.row(QStringLiteral("restoreRow"))->activated();
        QTRY_VERIFY(t.toastText().startsWith(QStringLiteral("Backup of ")));
        QCOMPARE(t.db().customers().size(), 0);
        // The tea was in the store when the copy was made, so it must be there after the restore.
        // Together with the missing customers this shows that the contents came from the backup
        // and not from an emptied store.
        QVERIFY(t.db().selectOne(QStringLiteral("SELECT id FROM products WHERE id = ?"),
                                 {tea.value(QStringLiteral("id"))}));
        // The screen reads the reopened store.
        QCOMPARE(t.shown(QStringLiteral("shopNameRow")), t.session->shopName());

        // A file that is no backup: said so, nothing asked.
        QFile junk(usb.filePath(QStringLiteral("junk.db")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database");
        junk.close();
        // No confirm answer is set this time, since the file must be turned down before any
        // question is asked.
        setNextChosenPath(junk.fileName());
        emit t.row(QStringLiteral("restoreRow"))->activated();
        QTRY_COMPARE(t.toastText(), QStringLiteral("This file is not a Tovik POS backup, or it is damaged."));
    }

    void settingsNeedThePermission()
    {
        // Uses the plain till, as the settings fixture would try to navigate to a screen this user
        // is not given. The lookups ask whether the screen exists at all, not whether it is
        // visible: it must be absent for a user limited to selling and customers, and present
        // after the owner unlocks, without any navigation.
        test::Till t({QStringLiteral("sell,customers")});
        t.show(1280, 720);
        QVERIFY(!t.root->findChild<SettingsScreen*>());
        t.session->unlock(std::nullopt); // the owner
        t.settle();
        QVERIFY(t.root->findChild<SettingsScreen*>());
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
