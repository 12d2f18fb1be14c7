// The SMS composer against the real account service: the balance rules, sending, the
// service's refusal and being offline.
#include "../shots.h"
#include "core/i18n/translate.h"
#include "core/sms_text/sms_text.h"
#include "screens/sms_composer/sms_composer.h"
#include "screens/sms_composer/sms_composer_dialog.h"
#include "screens/ui/error_text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"
#include "sms_fixture.h"

#include <QPlainTextEdit>

using namespace tovik;
using namespace tovik::test;

namespace {

const QString urdu = QString::fromUtf8("\u0628");

// Looks the button up by object name. An unknown name gives null, and the callers dereference the
// result directly, so the names used here must match the ones the composer sets.
TrButton* button(SmsComposer& c, const char* name) { return c.findChild<TrButton*>(QString::fromLatin1(name)); }
// Returns the warning text only while its label is visible, so text left in a hidden label counts
// as no warning. isVisible() is false under an unshown parent, so call show() on the composer
// before expecting text from this.
QString warning(SmsComposer& c)
{
    auto* w = c.findChild<ErrorText*>(QStringLiteral("smsNoCredits"));
    return w->isVisible() ? w->source() : QString();
}
// Reads the error label under the same visibility rule as warning(). Keeping the two apart lets a
// test tell a shortage of credits from a failure.
QString error(SmsComposer& c)
{
    auto* w = c.findChild<ErrorText*>(QStringLiteral("smsError"));
    return w->isVisible() ? w->source() : QString();
}
QString counter(SmsComposer& c) { return plain(c.findChild<Text*>(QStringLiteral("smsCounter"))->source()); }

// Runs `step` on the composer once it is open, while showSmsComposer waits for it.
void whenOpen(std::function<void(SmsComposer&)> step)
{
    // The zero timer fires once an event loop runs, which is the loop inside the blocking
    // showSmsComposer call. It must therefore be queued before that call. The step is moved into
    // the timer's lambda because the parameter is gone by the time it fires.
    QTimer::singleShot(0, [step = std::move(step)] {
        auto* c = qobject_cast<SmsComposer*>(QApplication::activeModalWidget());
        // QVERIFY returns from this lambda and not from the test, so a test that relies on the
        // step needs its own flag to prove the step ran.
        QVERIFY(c);
        step(*c);
    });
}

QString lastToast(KelvoraApp& root)
{
    // Takes the last bar in child order, which is the one added last when several toasts are up.
    // Without any bar the result is a null string, which compares equal to an empty one.
    const auto bars = root.findChildren<ToastBar*>();
    return bars.isEmpty() ? QString() : plain(bars.last()->message());
}

} // namespace

// Drives the composer in two ways. Tests that inspect it while it is open construct it directly
// and call show() and send(), then wait with QTRY macros for the service's reply. Tests of the
// full path call the blocking showSmsComposer, with their steps queued beforehand through
// whenOpen(). Each test starts its own SmsTill, so balances and sent messages do not carry over
// from one to the next.
class SmsComposerTest : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of the part limits. One SMS holds 160 characters of plain GSM
    // text, or 70 once a letter outside that alphabet makes the message Unicode.
    void balanceRules_data()
    {
        // QFETCH needs the exact column type, which is why the rows wrap their numbers in
        // qint64().
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counterLine");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("warningLine");
        QTest::newRow("no credits") << qint64(0) << s("Hello") << s("5 characters = 1 SMS  \u2022  you have 0") << false
                                    << s("You have no SMS credits.");
        // 161 characters is one over the single-part limit, so the text costs 2 SMS against a
        // balance of 1.
        QTest::newRow("one short") << qint64(1) << QString(161, u'a') << s("161 characters = 2 SMS  \u2022  you have 1")
                                   << false << s("Not enough SMS credits for this message.");
        // The same 2-part text with 2 credits: a cost equal to the balance must be allowed.
        QTest::newRow("just enough") << qint64(2) << QString(161, u'a')
                                     << s("161 characters = 2 SMS  \u2022  you have 2") << true << QString();
        // 70 Latin letters plus one Urdu letter make 71 characters. That would fit one GSM
        // message, but it passes the Unicode limit of 70 and so costs 2.
        QTest::newRow("Urdu letter makes it Unicode")
            << qint64(1) << QString(70, u'a') + urdu << s("71 characters = 2 SMS  \u2022  you have 1") << false
            << s("Not enough SMS credits for this message.");
        // Blank text shows 0 characters yet still 1 SMS. Sending is blocked because there is
        // nothing to send and not for want of credits, so no warning is expected.
        QTest::newRow("spaces only") << qint64(5) << s("    ") << s("0 characters = 1 SMS  \u2022  you have 5") << false
                                     << QString();
        // The raw text is 2 + 160 + 2 = 164 characters, which would cost 2 SMS and exceed the
        // single credit. Trimmed, it is exactly 160 and fits one.
        QTest::newRow("trimmed before counting")
            << qint64(1) << s("  ") + QString(160, u'a') + s("\n ") << s("160 characters = 1 SMS  \u2022  you have 1")
            << true << QString();
    }

    void balanceRules()
    {
        QFETCH(qint64, credits);
        QFETCH(QString, text);
        QFETCH(QString, counterLine);
        QFETCH(bool, canSend);
        QFETCH(QString, warningLine);
        SmsTill f;
        QVERIFY(f.start(credits));
        f.till->show(1280, 720);
        f.till->session->_setSmsBalance(99); // stale: the composer asks the service
        SmsComposer c(*f.till->session, s("credit_reminder"), s("0300 1234567"), text, s("Credit reminder to Ali"),
                      f.till->root.get());
        c.show();
        // No row uses 99, so this can pass only after the service's own balance has replaced the
        // stale one. The checks below depend on that.
        QTRY_COMPARE(f.till->session->smsBalance(), credits);
        QCOMPARE(counter(c), counterLine);
        QCOMPARE(button(c, "sendButton")->isEnabled(), canSend);
        QCOMPARE(warning(c), warningLine);
        // The buy button follows the warning and not the state of Send: in the "spaces only" row
        // Send is disabled, yet nothing is offered for sale.
        QCOMPARE(button(c, "buyButton")->isVisible(), !warningLine.isEmpty());
        QCOMPARE(c.findChild<Text*>(QStringLiteral("smsCounter"))->property("shortOfCredits").toBool(),
                 !warningLine.isEmpty());
        // Being short of credits is reported as a warning, so the error label must stay out of
        // sight in all rows.
        QCOMPARE(error(c), QString());
    }

    // The text sent is one part long, so each row ends one credit lower: 5 to 4, 2 to 1 and 1 to
    // 0. Just the middle row takes the singular "credit"; zero takes the plural.
    void sendTakesCredits_data()
    {
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QString>("toastLine");
        QTest::newRow("plural") << qint64(5) << s("SMS sent. 4 credits left.");
        QTest::newRow("singular") << qint64(2) << s("SMS sent. 1 credit left.");
        QTest::newRow("none left") << qint64(1) << s("SMS sent. 0 credits left.");
    }

    void sendTakesCredits()
    {
        QFETCH(qint64, credits);
        QFETCH(QString, toastLine);
        SmsTill f;
        QVERIFY(f.start(credits));
        KelvoraApp& root = f.till->show(1280, 720);
        bool pressed = false;
        // Queued first because showSmsComposer below does not return until the composer closes.
        // The captured locals outlive the step for the same reason.
        whenOpen([&](SmsComposer& c) {
            QTRY_COMPARE(f.till->session->smsBalance(), credits);
            // The spaces at both ends are deliberate: the message recorded by the service is
            // compared with the trimmed text further down.
            c.findChild<QPlainTextEdit*>(QStringLiteral("smsText"))->setPlainText(s("  Please pay PKR 1,500.  "));
            button(c, "sendButton")->click();
            pressed = true;
            // The reply needs the event loop, so right after the click the request is still under
            // way. Cancel has to be disabled during that time.
            QVERIFY(c.sending());
            QVERIFY(!button(c, "cancelButton")->isEnabled());
        });
        QVERIFY(showSmsComposer(*f.till->session, f.till->home(), s("credit_reminder"), s("03001234567"), s("Dear Ali"),
                                s("Credit reminder to Ali")));
        // Proves that the queued step got as far as pressing Send, since a failed check inside it
        // would leave just the lambda.
        QVERIFY(pressed);
        QCOMPARE(lastToast(root), toastLine);
        QCOMPARE(f.till->session->smsBalance(), credits - 1);
        // The new balance must also be in the "plan" record in the preferences, and not just in
        // the session's memory. An absent record becomes an empty object here.
        const QJsonObject stored =
            QJsonDocument::fromJson(f.till->session->prefs().getString(s("plan")).value_or(QString()).toUtf8())
                .object();
        QCOMPARE(stored.value(s("sms_balance")).toInteger(), credits - 1);
        const QJsonObject sent = f.service.messages().last();
        QCOMPARE(sent.value(s("text")).toString(), s("Please pay PKR 1,500."));
        // The local number 03001234567 reaches the service in international form: the leading 0
        // gives way to 92.
        QCOMPARE(sent.value(s("to")).toString(), s("923001234567"));
    }

    // The till believes it has credits while the service has none. The refusal must correct the
    // balance, show the shortage warning in place of an error, and leave the composer open with a
    // way to buy.
    void serviceRefusalOffersToBuy()
    {
        SmsTill f;
        QVERIFY(f.start(0));
        f.till->show(1280, 720);
        SmsComposer c(*f.till->session, s("supplier_order"), s("03001234567"), s("Send 5 bags"), s("Order"),
                      f.till->root.get());
        c.show();
        // The warning shows that the first balance of 0 has been taken in. Setting 3 before that
        // would risk a late reply overwriting it.
        QTRY_VERIFY(!warning(c).isEmpty());
        // Another till spent the credits after this one last heard the balance.
        f.till->session->_setSmsBalance(3);
        // Send goes by the session's balance, so the outdated 3 is enough to enable it although
        // the service would refuse.
        QVERIFY(button(c, "sendButton")->isEnabled());
        c.send();
        QTRY_VERIFY(!c.sending());
        // The refused send brings the real balance back: the session drops from 3 to 0 without a
        // separate refresh by the test.
        QTRY_COMPARE(f.till->session->smsBalance(), qint64(0));
        QCOMPARE(warning(c), s("You have no SMS credits."));
        QCOMPARE(error(c), QString());
        QVERIFY(button(c, "buyButton")->isVisible());
        // A refusal must not close the composer as if the message had gone out.
        QVERIFY(c.result() != QDialog::Accepted);
        QCOMPARE(f.sentCount(), 0);

        // "Buy SMS" opens the SMS credits screen over the composer.
        bool shown = false;
        // Armed before the click, because the store runs as a dialog on top of the composer. The
        // accept() closes it again so that the test can go on.
        onDialog(s("smsStore"), [&](QDialog& store) {
            shown = store.findChild<QWidget*>(s("SmsStoreScreen")) != nullptr;
            store.accept();
        });
        button(c, "buyButton")->click();
        QVERIFY(shown);

        bool opened = false;
        // Replaces what the buy button does, so the second click runs this lambda in place of the
        // store. It adds 4 credits at the service and asks the session to fetch them.
        c.setBuyAction([&] {
            opened = true;
            QVERIFY(f.addCredits(4));
            f.till->session->refreshAccountRecord();
        });
        button(c, "buyButton")->click();
        QVERIFY(opened);
        QTRY_COMPARE(f.till->session->smsBalance(), qint64(4));
        // The open composer must react to the new balance by itself: the warning goes and Send is
        // enabled without reopening it.
        QCOMPARE(warning(c), QString());
        QVERIFY(button(c, "sendButton")->isEnabled());
    }

    // A failed send must keep the dialog and its text, so that the same composer can send
    // successfully once the connection is back.
    void offlineKeepsTheText()
    {
        SmsTill f;
        QVERIFY(f.start(3));
        f.till->show(1280, 720);
        SmsComposer c(*f.till->session, s("credit_reminder"), s("03001234567"), s("Dear Ali"), s("Reminder"),
                      f.till->root.get());
        c.show();
        QTRY_COMPARE(f.till->session->smsBalance(), qint64(3));
        const QString base = f.till->session->baseUrl();
        // Nothing is expected to listen on this loopback port, so the request fails without
        // reaching a service. The real address is kept in `base` for the second attempt.
        f.till->session->setBaseUrl(s("http://127.0.0.1:9/api"));
        c.send();
        QTRY_VERIFY(!c.sending());
        QCOMPARE(error(c), s("Internet is needed to send an SMS."));
        QCOMPARE(c.message(), s("Dear Ali"));
        QVERIFY(c.isVisible());
        f.till->session->setBaseUrl(base);
        c.send();
        QTRY_COMPARE(c.result(), int(QDialog::Accepted));
        // One part was paid for, so 3 credits become 2. The count of 1 below shows that the failed
        // attempt was neither stored nor charged.
        QCOMPARE(c.sentBalance(), qint64(2));
        QCOMPARE(f.sentCount(), 1);
    }

    // Three spaces count as no phone number. The call must return false without opening a dialog,
    // which is why no whenOpen() step is queued to close one.
    void blankPhoneOpensNothing()
    {
        SmsTill f;
        QVERIFY(f.start(3));
        KelvoraApp& root = f.till->show(1280, 720);
        QVERIFY(!showSmsComposer(*f.till->session, f.till->home(), s("credit_reminder"), s("   "), s("Hi"), s("R")));
        QCOMPARE(lastToast(root), s("Add a phone number first (edit the contact)."));
    }

    void textIsCutAtTheLimit()
    {
        SmsTill f;
        QVERIFY(f.start(20));
        f.till->show(1280, 720);
        SmsComposer c(*f.till->session, s("credit_reminder"), s("03001234567"), QString(700, u'a'), s("R"),
                      f.till->root.get());
        // 700 characters are given to the constructor and 640 are kept, so the limit holds for the
        // initial text as well as for later edits.
        QCOMPARE(c.message().size(), 640);
        auto* field = c.findChild<QPlainTextEdit*>(QStringLiteral("smsText"));
        // Each emoji is one character but two UTF-16 units. 639 letters plus one emoji reach the
        // limit of 640 characters, while size() would say 641. The cut has to drop the second
        // emoji whole and must not split the first.
        field->setPlainText(QString(639, u'a') + s("\U0001F600\U0001F600"));
        QCOMPARE(c.message().toUcs4().size(), 640);
        QCOMPARE(c.message().right(2), s("\U0001F600"));
    }

    // Two themes times two languages give four rows, and each row saves two pictures.
    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                QTest::addRow("%s-%s", theme, lang) << s(theme) << s(lang);
    }

    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        SmsTill f;
        // One credit serves both pictures: it pays for the first composer's state and leaves the
        // second one short.
        QVERIFY(f.start(1, {{s("theme"), theme}, {s("lang"), lang}}));
        f.till->show(1280, 720);
        // The two bills of 700 and 800 add up to the 1500 passed as the total.
        const QString reminder =
            creditReminderText({{QDateTime(QDate(2026, 12, 5), QTime(10, 0)), 700, s("INV-0042")},
                                {QDateTime(QDate(2026, 11, 28), QTime(10, 0)), 800, s("INV-0031")}},
                               s("PKR"), s("Ali Raza"), s("Ali Store"), 1500);
        SmsComposer enough(*f.till->session, s("credit_reminder"), s("0300 1234567"), reminder,
                           s("Credit reminder to ") + isolate(s("Ali Raza")), f.till->root.get());
        enough.show();
        QTRY_COMPARE(f.till->session->smsBalance(), qint64(1));
        // Urdu is written from right to left, so the whole dialog must be mirrored and not just
        // its text.
        QCOMPARE(enough.layoutDirection(), lang == s("ur") ? Qt::RightToLeft : Qt::LeftToRight);
        saveShot(&enough, s("sms_composer_%1_%2").arg(theme, lang));
        enough.close();
        // The Urdu words and spaces make 18 characters, and 80 dots bring the text to 98. That is
        // over the Unicode limit of 70, so it needs 2 SMS while the till has 1 credit.
        SmsComposer shortOf(
            *f.till->session, s("supplier_order"), s("0321 7654321"),
            s("\u0622\u062f\u06be\u0627 \u06a9\u0644\u0648 \u0686\u06cc\u0646\u06cc \u0627\u0648\u0631 ")
                + QString(80, u'.'),
            s("Order to Bilal Traders"), f.till->root.get());
        shortOf.show();
        QTRY_VERIFY(!warning(shortOf).isEmpty());
        saveShot(&shortOf, s("sms_composer_short_%1_%2").arg(theme, lang));
    }
};

// The .moc include below is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(SmsComposerTest)
#include "tst_sms_composer.moc"
