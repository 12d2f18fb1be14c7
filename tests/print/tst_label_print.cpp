/*
 * Checks label printing from the list of products to the printer: jobs that must be refused, the
 * fall back to the print dialog, the bytes sent over Bluetooth, and a real job on the CUPS queue.
 * Bad jobs are reported by an exception, while printer trouble comes back as an optional message
 * after the dialog has been offered. A fake transport records what is written, and a timer closes
 * dialogs that would otherwise block the print call. Label settings are separate from the receipt
 * printer's, and the tests hold the two apart.
 */
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/thermal/bluetooth_print.h"
#include "core/thermal/bt_transport.h"
#include "print/label_print.h"
#include "support/cups_queue.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDateTime>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QtTest>

using namespace tovik;
using namespace Qt::Literals::StringLiterals;

namespace {

// Closes every print dialog that opens and notes the job it was opened for and its page.
class DialogWatcher : public QObject {
public:
    QStringList opened;
    // Size in millimetres of the last dialog's page; it stays invalid until a dialog is caught.
    QSizeF page;

    DialogWatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                opened << d->printer()->docName();
                // The full rectangle is taken, not the printable area, so margins do not change
                // the size compared with the label.
                page = d->printer()->pageLayout().fullRect(QPageLayout::Millimeter).size();
                d->reject();
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

// A label printer that takes every write and keeps it.
struct RecordingBt final : BtTransport {
    // Points to a list owned by the test, because the transport itself is handed over and can no
    // longer be read. The list must still exist whenever something is written.
    QList<QByteArray>* writes;
    // Decides whether connecting succeeds; when false, no write should ever be recorded.
    bool reachable;
    RecordingBt(QList<QByteArray>* w, bool ok) : writes(w), reachable(ok) {}
    bool requestPermission() override { return true; }
    bool isOn() override { return true; }
    bool isConnected() override { return false; }
    void disconnect() override {}
    bool connectTo(const QString&) override { return reachable; }
    bool write(const QByteArray& bytes) override
    {
        writes->append(bytes);
        return true;
    }
    PrinterEntries paired(QString*) override { return {}; }
};

Row product(const QString& name, const QString& barcode, double price = 99)
{
    return {{u"name"_s, name}, {u"barcode"_s, barcode}, {u"sale_price"_s, price}};
}

// The Bluetooth address and name are filled in for every mode, so a test shows that the mode alone
// picks the path. Width and height keep their defaults unless the test sets them.
LabelPrinterChoice choice(const QString& mode, const QString& name = {}, const QString& lang = {})
{
    LabelPrinterChoice c;
    c.mode = mode;
    c.name = name;
    c.btMac = u"AA:BB:CC:DD:EE:01"_s;
    c.btName = u"Label BT"_s;
    // An empty language leaves the default of LabelPrinterChoice in place instead of overwriting
    // it with nothing.
    if (!lang.isEmpty())
        c.lang = lang;
    return c;
}

} // namespace

class TstLabelPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempSupportDir> m_support;
    std::unique_ptr<Session> m_session;

private slots:
    void init()
    {
        m_support = std::make_unique<test::TempSupportDir>();
        m_session = test::loadedSession();
    }

    void cleanup()
    {
        // The transport and the remembered connection outlive the session, so a fake left here
        // would serve the next case.
        setBtTransport(nullptr);
        _connectedMac().reset();
        m_session.reset();
        m_support.reset();
    }

    void refusedJobs_data()
    {
        QTest::addColumn<LabelItems>("items");
        QTest::addColumn<QString>("message");
        const QString noCode = u" has no barcode. Open the product and tap the magic wand to make one."_s;
        QTest::newRow("no items") << LabelItems{} << u"Nothing to print"_s;
        // Counts of zero or below are dropped, so 0 and -2 together leave nothing to print.
        QTest::newRow("all counts 0") << LabelItems{{product(u"Tea"_s, u"1"_s), 0}, {product(u"Salt"_s, u"2"_s), -2}}
                                      << u"Nothing to print"_s;
        // A barcode of spaces counts as missing. One bad item refuses the whole job, although Tea
        // could have been printed.
        QTest::newRow("blank barcode") << LabelItems{{product(u"Tea"_s, u"1"_s), 1}, {product(u"Salt"_s, u"  "_s), 2}}
                                       << u"\""_s + isolate(u"Salt"_s) + u"\""_s + noCode;
        QTest::newRow("first missing named")
            << LabelItems{{product(u"Oil"_s, QString()), 1}, {product(u"Salt"_s, QString()), 1}}
            << u"\""_s + isolate(u"Oil"_s) + u"\""_s + noCode;
        QTest::newRow("code the bars cannot carry")
            << LabelItems{{product(u"Tea"_s, u"1"_s), 1},
                          {product(u"Chai"_s, QString::fromUtf8("\xDA\x86\xD8\xA7\xD8\xA6\xDB\x92-1")), 1}}
            << u"\""_s + isolate(u"Chai"_s) + u"\": the barcode "_s
                   + isolate(QString::fromUtf8("\xDA\x86\xD8\xA7\xD8\xA6\xDB\x92-1"))
                   + u" cannot be printed. Use digits and English letters only."_s;
        // Items that are not counted are dropped before barcodes are checked, so Oil gives
        // "Nothing to print" and not the barcode message.
        QTest::newRow("missing but not counted")
            << LabelItems{{product(u"Oil"_s, QString()), 0}} << u"Nothing to print"_s;
    }
    void refusedJobs()
    {
        QFETCH(LabelItems, items);
        QFETCH(QString, message);
        DialogWatcher dialogs;
        try {
            printLabelItems(*m_session, items);
            // Reached only if no exception came; QFAIL then ends the test as failed.
            QFAIL("the job was not refused");
        } catch (const LabelJobError& e) {
            QCOMPARE(e.message(), message);
        }
        // The refusal has to come before any printer or dialog is tried.
        QVERIFY(dialogs.opened.isEmpty());
    }

    void routing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("labelPrinter");
        QTest::addColumn<QString>("answer");
        QTest::newRow("dialog") << u"dialog"_s << QString() << QString();
        QTest::newRow("unknown method") << u"fax"_s << QString() << QString();
        // The receipt printer is set and installed; labels never borrow it.
        QTest::newRow("direct without a label printer")
            << u"direct"_s << QString() << u"Label printer error: No printer selected in Settings"_s;
        QTest::newRow("direct to a missing printer")
            << u"direct"_s << u"Gone"_s << u"Label printer error: Printer \"Gone\" not found"_s;
        QTest::newRow("bluetooth out of reach")
            << u"bluetooth"_s << QString() << u"Label printer error: Could not connect to Label BT"_s;
    }
    void routing()
    {
        QFETCH(QString, mode);
        QFETCH(QString, labelPrinter);
        QFETCH(QString, answer);
        PrinterChoice receipt;
        receipt.mode = u"direct"_s;
        // The receipt printer gets the test queue's name, so if labels fell back to it, the row
        // without a label printer would not give its expected error.
        receipt.name = test::cupsQueue();
        m_session->setPrinter(receipt);
        m_session->setLabelPrinter(choice(mode, labelPrinter));
        QList<QByteArray> writes;
        setBtTransport(std::make_unique<RecordingBt>(&writes, false));
        DialogWatcher dialogs;
        // No message and an empty one are treated alike here, so the dialog rows can expect an
        // empty string.
        QCOMPARE(printLabels(*m_session, product(u"Tea"_s, u"8964000100007"_s), 2).value_or(QString()), answer);
        // Every path that did not print ends in the dialog, with the label's own page.
        QCOMPARE(dialogs.opened, QStringList{u"Labels"_s});
        // Expects the default label of 50 by 30 mm, since choice() sets no size. Rounding absorbs
        // small differences from converting page units.
        QCOMPARE(qRound(dialogs.page.width()), 50);
        QCOMPARE(qRound(dialogs.page.height()), 30);
        QVERIFY(writes.isEmpty());
    }

    void bluetoothLabels_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("TSPL") << u"tspl"_s << QByteArray("SIZE 40 mm,25 mm\r\n");
        // The length is given because the last byte is zero: without it the array would end there
        // and hold 5 bytes, not 6.
        QTest::newRow("ESC/POS") << u"escpos"_s << QByteArray("\x1B\x40\x1D\x76\x30\x00", 6);
    }
    void bluetoothLabels()
    {
        QFETCH(QString, lang);
        QFETCH(QByteArray, start);
        LabelPrinterChoice c = choice(u"bluetooth"_s, QString(), lang);
        // A size other than the default shows that the setting reaches the printer: the TSPL row
        // expects exactly 40 by 25 in its first line.
        c.w = 40;
        c.h = 25;
        m_session->setLabelPrinter(c);
        QList<QByteArray> writes;
        setBtTransport(std::make_unique<RecordingBt>(&writes, true));
        DialogWatcher dialogs;
        QCOMPARE(printLabelItems(*m_session, {{product(u"Tea"_s, u"111"_s), 2}, {product(u"Rice"_s, u"222"_s), 1}}),
                 std::nullopt);
        // Two labels for Tea and one for Rice make 2 + 1 = 3 writes.
        QCOMPARE(writes.size(), 3); // one write per label
        // Each label must be complete in itself, so every write has to begin with the header, not
        // just the first. A failure shows the first 24 bytes in hex.
        for (const QByteArray& w : writes)
            QVERIFY2(w.startsWith(start), w.left(24).toHex().constData());
        QVERIFY(dialogs.opened.isEmpty());
    }

    void directToTheQueue()
    {
        // Only this test needs a real queue, so the check is made here and the others run
        // anywhere.
        if (!QPrinterInfo::availablePrinterNames().contains(test::cupsQueue()))
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        m_session->setLabelPrinter(choice(u"direct"_s, test::cupsQueue()));
        // A label has no invoice number, so a product name with the time in it serves as the
        // unique key for finding the job.
        const QString name = u"Label "_s + QString::number(QDateTime::currentMSecsSinceEpoch());
        DialogWatcher dialogs;
        QCOMPARE(printLabels(*m_session, product(name, u"4006381333931"_s, 345), 1), std::nullopt);
        QVERIFY(dialogs.opened.isEmpty());
        const QString text = test::printedJobText(name);
        QVERIFY2(!text.isEmpty(), "the label did not arrive in the cups-pdf folder");
        // The price was passed as 345 and must come out with the currency and two decimals.
        QVERIFY(text.contains(u"PKR 345.00"_s));
        QVERIFY(text.contains(u"4006381333931"_s));
    }
};

QTEST_MAIN(TstLabelPrint)
#include "tst_label_print.moc"
