/*
 * Checks the ways a receipt can leave the till: straight to a named queue, over Bluetooth, or
 * through the print dialog, which also takes over when another path fails. A test typically stores
 * a printer choice in a fresh session, prints, and compares the returned message, where an empty
 * string means no error. An open dialog blocks the print call, so a timer started beforehand has
 * to answer it. Tests that need real output skip when the CUPS queue is absent, and otherwise find
 * their job by its invoice number.
 */
#include "core/receipt/paper_format.h"
#include "core/receipt/receipt_builder.h"
#include "core/session/session.h"
#include "core/thermal/bluetooth_print.h"
#include "core/thermal/bt_transport.h"
#include "print/direct_print.h"
#include "print/receipt_print.h"
#include "support/cups_queue.h"
#include "support/test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>

#ifdef TOVIK_HAVE_CUPS
#include <cups/cups.h>
#endif

using namespace tovik;

// Each case names only the printer settings it changes; the rest stay unset on purpose.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace {

QString queueName() { return test::cupsQueue(); }

// The invoice number is the handle for finding a job later, so tests that really print pass a
// unique one. The amounts must agree with kItems: one item at 250 gives the total of 250.
Row saleRow(const QString& invoice)
{
    return {{QStringLiteral("invoice_no"), invoice}, {QStringLiteral("updated_at"), qint64(1797667500000)},
            {QStringLiteral("subtotal"), 250.0},     {QStringLiteral("total"), 250.0},
            {QStringLiteral("paid"), 250.0},         {QStringLiteral("payment_method"), QStringLiteral("Cash")}};
}

const Rows kItems{{{QStringLiteral("name"), QStringLiteral("Cooking Oil")},
                   {QStringLiteral("qty"), 1},
                   {QStringLiteral("price"), 250.0}}};

// Closes every print dialog that opens and notes which job it was opened for.
class DialogWatcher : public QObject {
public:
    // Stays empty as long as no print dialog was caught, which is how the tests prove that a job
    // went out silently.
    QStringList opened;

    DialogWatcher()
    {
        // The dialog runs its own event loop inside the print call, so this timer keeps firing
        // while the caller is blocked. The watcher must therefore exist before the print call
        // starts.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The cast gives null when there is no modal window or it is of another kind, so only
            // print dialogs are closed.
            if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                // The name has to be read before reject(), which ends the dialog and lets the
                // blocked print call go on.
                opened << d->printer()->docName();
                d->reject();
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

#ifdef TOVIK_HAVE_CUPS
// The copies the queue was asked for in the job of that title (0 when there is none).
int jobCopies(const QString& title)
{
    cups_job_t* jobs = nullptr;
    // Finished jobs are asked for as well, because a quick queue may be done with the job before
    // this runs.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queueName().toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    for (int i = 0; i < n; ++i)
        if (QString::fromUtf8(jobs[i].title) == title)
            id = jobs[i].id;
    cupsFreeJobs(n, jobs);
    if (id == 0)
        return 0;
    // The job list carries no copy count, so the job's attributes are fetched with a second
    // request.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 QByteArray("ipp://localhost/printers/" + queueName().toUtf8()).constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    // cupsDoRequest() frees the request itself, so only the answer is deleted below.
    ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    // One copy is assumed when there is no answer or it has no copies attribute. The caller
    // expects 2, so that default cannot pass for success.
    int copies = 1;
    if (ipp_attribute_t* a = answer ? ippFindAttribute(answer, "copies", IPP_TAG_INTEGER) : nullptr)
        copies = ippGetInteger(a, 0);
    ippDelete(answer);
    return copies;
}
#endif

// Permission is granted and the radio is on, so a Bluetooth print gets as far as connecting and
// fails there, not earlier.
struct UnreachableBt final : BtTransport {
    bool requestPermission() override { return true; }
    bool isOn() override { return true; }
    bool isConnected() override { return false; }
    void disconnect() override {}
    bool connectTo(const QString&) override { return false; }
    bool write(const QByteArray&) override { return false; }
    PrinterEntries paired(QString*) override { return {}; }
};

} // namespace

class TstDirectPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempSupportDir> m_support;
    // Declared after the support directory so that it is also destroyed first if cleanup() has not
    // run.
    std::unique_ptr<Session> m_session;
    bool m_haveQueue = false;

private slots:
    void initTestCase()
    {
        m_haveQueue = QPrinterInfo::availablePrinterNames().contains(queueName());
        // A missing queue normally just skips tests. If the environment names a queue, its absence
        // is a setup error and must fail, or the printing tests would be skipped unnoticed.
        if (!m_haveQueue && qEnvironmentVariableIsSet("TOVIK_CUPS_QUEUE"))
            QFAIL(
                qPrintable(QStringLiteral("CUPS queue %1 was set up but this process does not see it (CUPS_SERVER=%2)")
                               .arg(queueName(), qEnvironmentVariable("CUPS_SERVER"))));
    }

    // A new directory and session for every case keep a printer choice made in one from reaching
    // the next.
    void init()
    {
        m_support = std::make_unique<test::TempSupportDir>();
        m_session = test::loadedSession();
        m_session->setPref(QStringLiteral("shop_name"), QStringLiteral("Direct Print Shop"));
    }

    void cleanup()
    {
        // The transport and the remembered connection live outside the session, so they are reset
        // by hand. The session then goes before the directory it was loaded with.
        setBtTransport(nullptr);
        _connectedMac().reset();
        m_session.reset();
        m_support.reset();
    }

    void queueIsListed()
    {
        if (!m_haveQueue)
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        QVERIFY(windowsPrinters().contains(PrinterEntry{queueName(), queueName()}));
    }

    void jobArrivesAsPdfWithReceiptText()
    {
        if (!m_haveQueue)
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        // The time in milliseconds makes the number unique, so a job left by an earlier run cannot
        // be mistaken for this one.
        const QString invoice = QStringLiteral("D-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        m_session->setPrinter(PrinterChoice{.mode = QStringLiteral("direct"), .name = queueName()});
        DialogWatcher dialogs;
        QCOMPARE(printReceipt(*m_session, saleRow(invoice), kItems), QString());
        QVERIFY(dialogs.opened.isEmpty());
        const QString text = test::printedJobText(invoice);
        QVERIFY2(!text.isEmpty(), "the job did not arrive in the cups-pdf folder");
        QVERIFY(text.contains(QStringLiteral("Direct Print Shop")));
        QVERIFY(text.contains(QStringLiteral("Cooking Oil")));
        QVERIFY(text.contains(QStringLiteral("TOTAL PKR 250.00")));
    }

    void namedPrinterOverridesSetting()
    {
        if (!m_haveQueue)
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        // The stored name differs from the queue on purpose: the job can only arrive if the name
        // passed to the call wins over the setting.
        m_session->setPrinter(PrinterChoice{.name = QStringLiteral("Receipt Printer Elsewhere")});
        const QString invoice = QStringLiteral("L-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QByteArray pdf = buildReceipt(*m_session, saleRow(invoice), kItems);
        QCOMPARE(printDirectWindows(*m_session, pdf, paperFormat(*m_session), queueName()), QString());
        QVERIFY(!test::printedJobText(invoice).isEmpty());
    }

    // Printer names must match exactly, including case. The last two rows rely on a queue name
    // that mixes upper and lower case, since otherwise one of them would be the real name. No
    // queue is needed to run them.
    void unknownPrinter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("not installed") << QStringLiteral("No Such Printer");
        QTest::newRow("lower case") << queueName().toLower();
        QTest::newRow("upper case") << queueName().toUpper();
    }
    void unknownPrinter()
    {
        QFETCH(QString, name);
        const QByteArray pdf = buildReceipt(*m_session, saleRow(QStringLiteral("X-1")), kItems);
        // The name is tried first as an argument and then from the settings; both routes must
        // report the same error.
        QCOMPARE(printDirectWindows(*m_session, pdf, paperFormat(*m_session), name),
                 QStringLiteral("Printer \"%1\" not found").arg(name));
        m_session->setPrinter(PrinterChoice{.name = name});
        QCOMPARE(printDirectWindows(*m_session, pdf, paperFormat(*m_session)),
                 QStringLiteral("Printer \"%1\" not found").arg(name));
    }

    void noPrinterName()
    {
        const QByteArray pdf = buildReceipt(*m_session, saleRow(QStringLiteral("X-2")), kItems);
        QCOMPARE(printDirectWindows(*m_session, pdf, paperFormat(*m_session)),
                 QStringLiteral("No printer selected in Settings"));
        // An empty name counts as no name given, so the result is the same as leaving the argument
        // out.
        QCOMPARE(printDirectWindows(*m_session, pdf, paperFormat(*m_session), QString()),
                 QStringLiteral("No printer selected in Settings"));
    }

    // The copies asked for in the print dialog are printed, in one job.
    void dialogCopiesReachTheJob()
    {
        if (!m_haveQueue)
            QSKIP("no CUPS test queue here; scripts/test sets one up");
        const QString invoice = QStringLiteral("C-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        bool set = false;
        QTimer poll;
        // Runs inside the dialog's event loop while printReceipt() below is still waiting. No
        // printer mode is set in this session, so the dialog is what opens.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            // Stopped first so that the dialog is answered only once.
            poll.stop();
            // These are object names inside Qt's own print dialog, not ours. If either is not
            // found, the dialog is rejected so that the test fails with a message and does not
            // hang.
            auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* copies = d->findChild<QSpinBox*>(QStringLiteral("copies"));
            if (printers && copies) {
                printers->setCurrentIndex(printers->findText(queueName()));
                copies->setValue(2);
                set = true;
                d->accept();
            } else {
                d->reject();
            }
        });
        poll.start(20);
        QCOMPARE(printReceipt(*m_session, saleRow(invoice), kItems), QString());
        QVERIFY2(set, "the print dialog has no printer list or copy count");
        QVERIFY(!test::printedJobText(invoice).isEmpty());
#ifdef TOVIK_HAVE_CUPS
        // The count is read from a single job, so two jobs of one copy each would give 1 and fail.
        QCOMPARE(jobCopies(QStringLiteral("Receipt ") + invoice), 2);
#endif
    }

    // The mode column can carry a printer name after a colon: "direct:Gone" becomes mode "direct"
    // with the name "Gone". An unknown mode is no error and simply opens the dialog.
    void routing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("answer");
        QTest::newRow("dialog") << QStringLiteral("dialog") << QString();
        QTest::newRow("unknown mode") << QStringLiteral("fax") << QString();
        QTest::newRow("direct without a name")
            << QStringLiteral("direct") << QStringLiteral("Printer error: No printer selected in Settings");
        QTest::newRow("direct to a missing printer")
            << QStringLiteral("direct:Gone") << QStringLiteral("Printer error: Printer \"Gone\" not found");
        QTest::newRow("bluetooth out of reach")
            << QStringLiteral("bluetooth") << QStringLiteral("Printer error: Could not connect to Counter BT");
        QTest::newRow("bluetooth not set up")
            << QStringLiteral("bluetooth:")
            << QStringLiteral("Printer error: No Bluetooth printer selected in Settings");
    }
    void routing()
    {
        QFETCH(QString, mode);
        QFETCH(QString, answer);
        const QString name = mode.section(u':', 1);
        m_session->setPrinter(
            PrinterChoice{.mode = mode.section(u':', 0, 0),
                          .name = name,
                          .btMac = mode == QLatin1String("bluetooth") ? QStringLiteral("AA:BB:CC:DD:EE:FF") : QString(),
                          .btName = QStringLiteral("Counter BT")});
        setBtTransport(std::make_unique<UnreachableBt>());
        DialogWatcher dialogs;
        // A fixed invoice number will do here, because the watcher rejects the dialog and nothing
        // is printed.
        QCOMPARE(printReceipt(*m_session, saleRow(QStringLiteral("261219-A1B-007")), kItems), answer);
        // Every failure falls back to the dialog with the same receipt.
        QCOMPARE(dialogs.opened, QStringList{QStringLiteral("Receipt 261219-A1B-007")});
    }
};

// Print dialogs are widgets and need a QApplication, which this macro creates.
QTEST_MAIN(TstDirectPrint)
#include "tst_direct_print.moc"
