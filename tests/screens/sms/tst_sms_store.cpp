// The SMS credits screen and both ways of paying, against the real account service with a
// fake PayFast on loopback.
#include "../shots.h"
#include "core/i18n/translate.h"
#include "screens/sms_store_screen/browser.h"
#include "screens/sms_store_screen/manual_payment_screen.h"
#include "screens/sms_store_screen/proof_image.h"
#include "screens/sms_store_screen/sms_store_screen.h"
#include "screens/sms_store_screen/start_payment.h"
#include "screens/sms_store_screen/wait_for_payment.h"
#include "screens/ui/confirm_dialog.h"
#include "screens/ui/error_text.h"
#include "screens/ui/toast_bar.h"
#include "screens/ui/tr_button.h"
#include "sms_fixture.h"
#include "support/scripted_http_server.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tovik;
using namespace tovik::test;

namespace {

const QByteArray merchant = "M-7";
// Shared by both ends: onlineService() writes it into the service's settings and confirmation()
// signs with it. If the two differed, the signatures would not match.
const QByteArray secret = "till-test-secret";

// Builds the packages the service sells. With accounts, the manual path opens the payment form;
// without them, it asks a plain confirmation first.
QJsonObject catalogue(bool withAccounts)
{
    // The prices give different unit costs, 750 / 500 = 1.50 and 2500 / 2000 = 1.25, which
    // packagesShown() checks.
    QJsonObject c{
        {s("currency"), s("PKR")},
        {s("note"), s("Payments are checked within one working day.")},
        {s("packages"),
         QJsonArray{
             QJsonObject{{s("id"), s("p500")}, {s("name"), s("500 SMS")}, {s("sms_count"), 500}, {s("price"), 750}},
             QJsonObject{
                 {s("id"), s("p2000")}, {s("name"), s("2000 SMS")}, {s("sms_count"), 2000}, {s("price"), 2500}}}}};
    // The second account has no account name, IBAN or instructions, so the form also has to cope
    // with an entry that lacks them. manualRequest() picks that one.
    if (withAccounts)
        c.insert(s("accounts"),
                 QJsonArray{
                     QJsonObject{{s("id"), 1},
                                 {s("title"), s("Meezan Bank")},
                                 {s("account_name"), s("Tovik Pvt Ltd")},
                                 {s("account_number"), s("0101-2233445")},
                                 {s("iban"), s("PK36MEZN0001010102233445")},
                                 {s("instructions"), s("Write your phone number.")}},
                     QJsonObject{{s("id"), 2}, {s("title"), s("JazzCash")}, {s("account_number"), s("0300-1112223")}}});
    return c;
}

// Writes the bytes and returns the full path. The QFile is closed when the function returns, so
// the content is on disk before a service started with that path reads it. An existing file of the
// same name is overwritten.
QString writeFile(QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

// Collects the texts in child order, so the expected lists must name the packages in the order the
// screen creates them.
QStringList buttonTexts(SmsStoreScreen& screen, const char* name)
{
    QStringList out;
    for (TrButton* b : screen.findChildren<TrButton*>(QString::fromLatin1(name)))
        out << plain(b->source());
    return out;
}

QStringList lines(SmsStoreScreen& screen)
{
    QStringList out;
    for (Text* t : screen.findChildren<Text*>(s("packageLine")))
        out << plain(t->source());
    return out;
}

// Searches below the given window, so pass the window the toast appears in: the till's root in
// some tests, the host dialog in another.
QString lastToast(QWidget* window)
{
    const auto bars = window->findChildren<ToastBar*>();
    return bars.isEmpty() ? QString() : plain(bars.last()->message());
}

// Asks the reader for the picture's size without decoding its pixels. Unreadable bytes give an
// invalid size, which makes the comparison fail.
QSize jpegSize(const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b, "jpeg");
    return r.size();
}

} // namespace

// Follows a purchase from the package list to the credited balance. startPayment() offers the
// online or the manual way; the online one opens a browser address and waits for a signed
// confirmation, the manual one sends a receipt for approval. The dialogs block, so the tests
// register handlers before the action that opens them. The gateway and the temporary directory are
// shared by all tests, while each test starts its own service and till.
class SmsStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Lives as long as the test object, so its request log grows from row to row. Readers must
    // take the last request and not the first.
    ScriptedHttpServer gateway;

    // Returns the command-line arguments for a service with packages, online payment and a folder
    // for receipts. The checkout address points at the fake gateway, so the gateway must be up
    // before this is called.
    QStringList onlineService(bool withAccounts)
    {
        const QString env = writeFile(dir, s("pf.env"),
                                      "TOVIK_PAYFAST_MERCHANT_ID=" + merchant + "\nTOVIK_PAYFAST_SECRET=" + secret
                                          + "\nTOVIK_PAYFAST_API_URL=" + gateway.baseUrl().toUtf8()
                                          + "/checkout\nTOVIK_PAYFAST_NOTIFY_URL=https://tovik.example/notify\n");
        return {s("--sms-packages"), writeFile(dir, s("cat.json"), QJsonDocument(catalogue(withAccounts)).toJson()),
                s("--env-file"),     env,
                s("--proof-dir"),    dir.filePath(s("proofs"))};
    }

    // Builds the message the gateway sends to the service about a payment. The reference must be
    // the one the service used at checkout, and the amount is fixed at the price of the first
    // package, so it fits just that purchase.
    QJsonObject confirmation(const QString& reference, const QString& status)
    {
        // The order matters, because the signature covers these six values joined by "|", as in
        // M-7|reference|750.00|PKR|paid|PF-9. The free-text message below is not part of it.
        const QStringList f{QString::fromLatin1(merchant), reference, s("750.00"), s("PKR"), status, s("PF-9")};
        // HMAC-SHA256 over the joined text, written as lowercase hex.
        const QString signature = QString::fromLatin1(
            QMessageAuthenticationCode::hash(f.join(u'|').toUtf8(), secret, QCryptographicHash::Sha256).toHex());
        return {{s("merchant_id"), f[0]},
                {s("reference"), reference},
                {s("amount"), f[2]},
                {s("currency"), f[3]},
                {s("status"), status},
                {s("transaction_id"), f[5]},
                {s("message"), s("Waiting for the bank")},
                {s("signature"), signature}};
    }

private slots:
    void initTestCase()
    {
        // Every checkout gets this same address, which the tests then expect in the browser or in
        // the toast.
        gateway.onJson(s("/api/checkout"), 200, "{\"checkout_url\": \"https://pay.example/checkout/77\"}");
    }

    // Qt Test runs this after each test and each data row. Removing the hook keeps a lambda that
    // captured a finished test's locals from being called later.
    void cleanup() { setBrowserForTests({}); }

    void packagesShown()
    {
        SmsTill f;
        QVERIFY(f.start(12, {}, onlineService(true)));
        f.till->show(1280, 720);
        SmsStoreScreen screen(*f.till->session);
        // packages() stays empty until the service has answered, so the labels cannot be checked
        // before this point.
        QTRY_VERIFY(screen.packages().has_value());
        QCOMPARE(lines(screen),
                 QStringList({s("500 SMS  \u2022  PKR 1.50 each"), s("2000 SMS  \u2022  PKR 1.25 each")}));
        QCOMPARE(buttonTexts(screen, "buyPackage"), QStringList({s("PKR 750.00"), s("PKR 2,500.00")}));
        QCOMPARE(plain(screen.findChild<Text*>(s("smsBalance"))->source()), s("12 SMS left"));
        QVERIFY(screen.payfast());
        // The screen is never shown in this test, so isVisible() would be false for any label.
        // isHidden() asks for the label's own state.
        QVERIFY(screen.findChild<Text*>(s("noPackages"))->isHidden());
        QCOMPARE(screen.error(), QString());
    }

    void noPackagesOrOffline_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing on sale") << false << QString();
        QTest::newRow("offline") << true << s("Connect to the internet to see SMS packages.");
    }

    // Both cases end without a package button, but for different reasons: an empty answer shows
    // the "noPackages" label, while a failed request shows an error and keeps that label away.
    void noPackagesOrOffline()
    {
        QFETCH(bool, offline);
        QFETCH(QString, error);
        SmsTill f;
        QVERIFY(f.start(0));
        // Must come before the screen is created, so that its first load already fails.
        if (offline)
            f.till->session->setBaseUrl(s("http://127.0.0.1:9/api"));
        f.till->show(1280, 720);
        SmsStoreScreen screen(*f.till->session);
        screen.show();
        QTRY_VERIFY(!screen.loading());
        QCOMPARE(screen.error(), error);
        QCOMPARE(screen.findChildren<TrButton*>(s("buyPackage")).size(), 0);
        QCOMPARE(screen.findChild<Text*>(s("noPackages"))->isVisible(), !offline);
    }

    // The width is capped at 1400 and the height follows in proportion: 3000 × 1400 / 4000 = 1050.
    void shrink_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("sent");
        QTest::newRow("large photo") << QSize(4000, 3000) << QSize(1400, 1050);
        // 1200 is within the width cap, so the picture keeps its size. A height of 2400 is not
        // limited.
        QTest::newRow("narrow screenshot") << QSize(1200, 2400) << QSize(1200, 2400);
        // 1001 × 1400 / 2801 is about 500.3, which has to end up as 500 whole pixels.
        QTest::newRow("odd height rounds") << QSize(2801, 1001) << QSize(1400, 500);
    }

    void shrink()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, sent);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
        const auto jpeg = shrinkProof(png);
        QVERIFY(jpeg);
        // These are the opening bytes of a JPEG. The input is a PNG, so it must be re-encoded even
        // when its size does not change.
        QVERIFY(jpeg->startsWith("\xFF\xD8\xFF"));
        QCOMPARE(jpegSize(*jpeg), sent);
        // Bytes that are no picture give an empty result, which the caller can turn into a
        // message.
        QVERIFY(!shrinkProof("not a picture at all"));
    }

    // storeDialog and manualRequest reuse these four rows through their own _data functions.
    void onlinePayment_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        QTest::newRow("light-en") << s("light") << s("en");
        QTest::newRow("dark-ur") << s("dark") << s("ur");
        QTest::newRow("light-ur") << s("light") << s("ur");
        QTest::newRow("dark-en") << s("dark") << s("en");
    }

    // Buys the first package online. The handlers for the choice sheet and the waiting dialog are
    // set up first; the click on the package then starts the chain, and the confirmations are
    // posted from inside the waiting dialog.
    void onlinePayment()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        const QString tag = theme + u'_' + lang;
        SmsTill f;
        QVERIFY(f.start(3, {{s("theme"), theme}, {s("lang"), lang}}, onlineService(true)));
        f.till->show(1280, 720);
        QDialog host(f.till->root.get());
        host.setObjectName(s("hostForTest"));
        // Owned by the host dialog, which is a local variable and deletes the screen when the test
        // ends.
        auto* screen = new SmsStoreScreen(*f.till->session, &host);
        (new QVBoxLayout(&host))->addWidget(screen);
        host.resize(560, 560);
        host.show();
        QTRY_VERIFY(screen->packages().has_value());
        saveShot(&host, s("sms_store_") + tag);

        QUrl opened;
        // Stands in for the system browser: it records the address and reports success, so the
        // payment goes on to the waiting dialog.
        setBrowserForTests([&](const QUrl& url) {
            opened = url;
            return true;
        });
        bool sawNote = false;
        onDialog(s("payChoice"), [&](QDialog& sheet) {
            saveShot(&sheet, s("sms_pay_choice_") + tag);
            // The choices are frames and not buttons, so they have no click() and need a simulated
            // mouse press.
            QTest::mouseClick(sheet.findChild<QFrame*>(s("payOnline")), Qt::LeftButton);
        });
        onModal<WaitForPayment>([&](WaitForPayment& wait) {
            // The dialog polls every 4 seconds. The test checks the timer but does not wait for
            // it, using the button and check() instead.
            QCOMPARE(wait.timer().interval(), 4000);
            QVERIFY(wait.timer().isActive());
            // The payment's reference is read from the request the service made to the gateway.
            // Without it the confirmations could not be matched to this purchase.
            const QJsonObject asked =
                QJsonDocument::fromJson(gateway.requestsTo(s("/api/checkout")).last().body).object();
            const QString ref = asked.value(s("reference")).toString();
            // Not paid yet: the gateway's word shows and the dialog keeps waiting.
            QVERIFY(f.service.post(s("payments/payfast/notify"), confirmation(ref, s("pending"))).ok());
            wait.findChild<QPushButton*>(s("checkNow"))->click();
            QTRY_COMPARE(wait.note(), s("Waiting for the bank"));
            // note() holds the gateway's bare words, while the label adds who said them.
            QCOMPARE(plain(wait.findChild<ErrorText*>(s("payfastNote"))->source()),
                     s("PayFast says: Waiting for the bank"));
            QVERIFY(wait.isVisible() && wait.timer().isActive());
            sawNote = true;
            saveShot(&wait, s("sms_waiting_") + tag);
            // The same reference is confirmed again, now as paid. The check that follows finds the
            // payment complete, and the purchase ends with the thank-you toast.
            QVERIFY(f.service.post(s("payments/payfast/notify"), confirmation(ref, s("paid"))).ok());
            wait.check();
        });
        // The first button is the 500 SMS package at 750.00, the amount that confirmation() signs.
        screen->findChildren<TrButton*>(s("buyPackage")).first()->click();
        QTRY_VERIFY(sawNote);
        QTRY_COMPARE(lastToast(&host), s("Payment received. Thank you!"));
        QCOMPARE(opened, QUrl(s("https://pay.example/checkout/77")));
        // The 3 credits from the start plus the 500 bought.
        QCOMPARE(f.till->session->smsBalance(), qint64(503));
        QTRY_COMPARE(plain(screen->findChild<Text*>(s("smsBalance"))->source()), s("503 SMS left"));
    }

    void storeDialog_data() { onlinePayment_data(); }

    void storeDialog()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        SmsTill f;
        QVERIFY(f.start(40, {{s("theme"), theme}, {s("lang"), lang}}, onlineService(true)));
        f.till->show(1280, 720);
        // Raised near the end of the handler. A failed check leaves the handler early, so a final
        // value of 1 proves that it ran through once.
        int loads = 0;
        onDialog(s("smsStore"), [&](QDialog& d) {
            auto* screen = d.findChild<SmsStoreScreen*>();
            QTRY_VERIFY(screen->packages().has_value());
            QCOMPARE(d.layoutDirection(), lang == s("ur") ? Qt::RightToLeft : Qt::LeftToRight);
            saveShot(&d, s("sms_store_dialog_%1_%2").arg(theme, lang));
            // The refresh button loads again.
            QVERIFY(f.addCredits(5));
            d.findChild<QToolButton*>(s("refreshButton"))->click();
            // Checked straight after the click: loading has to begin at once, or the wait below
            // could pass on the old state.
            QVERIFY(screen->loading());
            QTRY_VERIFY(!screen->loading());
            // The 5 credits were added at the service without telling the till, so 40 + 5 = 45 can
            // only come from the reload.
            QCOMPARE(plain(screen->findChild<Text*>(s("smsBalance"))->source()), s("45 SMS left"));
            ++loads;
            d.findChild<QPushButton*>(s("closeButton"))->click();
        });
        // Blocks until the handler above presses the close button.
        showSmsStore(*f.till->session, f.till->home());
        QCOMPARE(loads, 1);
    }

    // When the browser cannot be opened, the customer still needs the address. The toast must
    // carry it, the call must report false, and no waiting dialog may stay open.
    void browserThatWillNotOpen()
    {
        SmsTill f;
        QVERIFY(f.start(0, {}, onlineService(true)));
        KelvoraApp& root = f.till->show(1280, 720);
        setBrowserForTests([](const QUrl&) { return false; });
        onDialog(s("payChoice"),
                 [](QDialog& sheet) { QTest::mouseClick(sheet.findChild<QFrame*>(s("payOnline")), Qt::LeftButton); });
        QVERIFY(!startPayment(*f.till->session, f.till->home(), s("PKR 750.00"), {{s("sms_package_id"), s("p500")}},
                              true, s("500 SMS")));
        QCOMPARE(lastToast(&root),
                 s("Could not open the browser. Open this link yourself:\nhttps://pay.example/checkout/77"));
        QVERIFY(!qobject_cast<WaitForPayment*>(QApplication::activeModalWidget()));
    }

    void manualRequest_data() { onlinePayment_data(); }

    // Pays by hand: picks an account, runs into each refusal of the form in turn, attaches a
    // receipt and sends it. The test then reads the file the service stored.
    void manualRequest()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        const QString tag = theme + u'_' + lang;
        SmsTill f;
        QVERIFY(f.start(0, {{s("theme"), theme}, {s("lang"), lang}}, onlineService(true)));
        f.till->show(1280, 720);
        QImage photo(4000, 3000, QImage::Format_RGB32);
        photo.fill(QColor(0x2F6B4F));
        // The painter is a temporary, so painting has ended by the next statement and the image
        // can be saved.
        QPainter(&photo).fillRect(200, 200, 1600, 900, Qt::white);
        const QString photoFile = dir.filePath(s("receipt_%1.png").arg(tag));
        QVERIFY(photo.save(photoFile));

        QString reference;
        onDialog(s("payChoice"),
                 [](QDialog& sheet) { QTest::mouseClick(sheet.findChild<QFrame*>(s("payManually")), Qt::LeftButton); });
        onModal<ManualPaymentScreen>([&](ManualPaymentScreen& m) {
            // The first account is chosen in advance, so the form is usable without a choice.
            QCOMPARE(m.chosen(), 0);
            m.choose(1);
            QCOMPARE(m.chosen(), 1);
            // Not empty, but just three characters without the spaces, and still refused. The
            // transaction ID is checked before the screenshot, which is why this error comes
            // first.
            m.field("txnId")->setText(s(" T12 "));
            m.send();
            QCOMPARE(m.error(), s("Enter the transaction ID from your payment receipt."));
            m.field("txnId")->setText(s("TX-558812"));
            m.send();
            QCOMPARE(m.error(), s("Add a screenshot of your payment receipt."));
            m.field("payerName")->setText(s("Ali Raza"));
            // Supplies the answer the file picker would give. The file does not exist, so the form
            // has to show its picture error and stay open.
            setNextProofFile(dir.filePath(s("no-such-file.png")));
            m.chooseScreenshot();
            QTRY_COMPARE(m.error(),
                         s("That file could not be used as a picture. Choose a screenshot or photo (JPG or PNG)."));
            setNextProofFile(photoFile);
            m.chooseScreenshot();
            QTRY_VERIFY(m.proof().has_value());
            // The 4000 × 3000 photo is already shrunk when it is attached, and not first on
            // sending.
            QCOMPARE(jpegSize(m.proof()->jpeg), QSize(1400, 1050));
            QCOMPARE(m.proof()->name, s("receipt_%1.png").arg(tag));
            saveShot(&m, s("sms_manual_") + tag);
            QScrollBar* bar = m.findChild<QScrollArea*>()->verticalScrollBar();
            // Scrolls to the end of the form for the second picture, which is meant to show the
            // attached receipt.
            bar->setValue(bar->maximum());
            saveShot(&m, s("sms_manual_proof_") + tag);
            // Registered from inside the form's handler, just before the send() that opens this
            // dialog on top of the form.
            onDialog(s("requestSent"), [&](QDialog& sent) {
                // The first line of the text holds the reference, which is kept for finding the
                // stored file later.
                reference = plain(sent.findChild<Text*>(s("requestText"))->property("fullText").toString())
                                .section(u'\n', 0, 0);
                QVERIFY2(plain(sent.findChild<Text*>(s("requestText"))->property("fullText").toString())
                             .contains(s("Amount: PKR 750.00")),
                         qPrintable(sent.findChild<Text*>(s("requestText"))->property("fullText").toString()));
                saveShot(&sent, s("sms_request_sent_") + tag);
                sent.findChild<QPushButton*>(s("okButton"))->click();
            });
            m.send();
        });
        // Returns false even though the request was sent: nothing has been credited yet.
        QVERIFY(!startPayment(*f.till->session, f.till->home(), s("PKR 750.00"), {{s("sms_package_id"), s("p500")}},
                              true, s("500 SMS")));
        QVERIFY2(reference.startsWith(s("Reference: SMS-")), qPrintable(reference));
        // What reached the service is the shrunk JPEG.
        const QString proof = dir.filePath(s("proofs/") + reference.mid(11) + s(".jpg"));
        // "Reference: " is 11 characters long, so mid(11) leaves the bare reference, and the
        // service names the stored receipt after it.
        QFile stored(proof);
        QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(proof));
        QCOMPARE(jpegSize(stored.readAll()), QSize(1400, 1050));
        // A manual request adds no credits by itself; the balance stays at 0 while it awaits
        // approval.
        QCOMPARE(f.till->session->smsBalance(), qint64(0));
    }

    // Without accounts there is no form to fill in, so a confirmation comes first and then the
    // same "request sent" dialog as after the form.
    void manualWithoutAccountsAsksFirst()
    {
        SmsTill f;
        // No settings file is passed, so this service runs without online payment.
        const QStringList args{s("--sms-packages"),
                               writeFile(dir, s("plain.json"), QJsonDocument(catalogue(false)).toJson())};
        QVERIFY(f.start(0, {}, args));
        f.till->show(1280, 720);
        QString text;
        // Answers the next confirmation with yes, so it does not block the test. confirmAsked()
        // later tells what was asked.
        setNextConfirmAnswer(true);
        onDialog(s("requestSent"), [&](QDialog& sent) {
            text = plain(sent.findChild<Text*>(s("requestText"))->property("fullText").toString());
            sent.accept();
        });
        // Without PayFast the package goes straight to the manual path.
        QVERIFY(!startPayment(*f.till->session, f.till->home(), s("PKR 750.00"), {{s("sms_package_id"), s("p500")}},
                              false, s("500 SMS")));
        const auto asked = confirmAsked();
        QVERIFY(asked);
        QCOMPARE(asked->title, s("Request 500 SMS"));
        QCOMPARE(asked->message, s("PKR 750.00\n\nThe admin will approve it after you pay."));
        QVERIFY2(text.startsWith(s("Reference: SMS-")) && text.contains(s("\nAmount: PKR 750.00\n\n")),
                 qPrintable(text));
    }
};

QTEST_MAIN(SmsStoreTest)
#include "tst_sms_store.moc"
