/*
 * Runs receipt and label jobs against a fake Bluetooth link and checks the bytes sent, the order
 * of link calls and the error texts. Before each test init() loads a session with one address for
 * receipts and another for labels, installs a FakeBtPrinter through setBtTransport() and clears
 * the address remembered in _connectedMac(). The tests print through that session and then read
 * the fake's calls and writes through m_printer. The transport and the remembered address live
 * outside the test object, so a test relies on init() and cleanup() to keep it apart from the one
 * before.
 */
#include "core/receipt/paper_format.h"
#include "core/receipt/pdf_media_box.h"
#include "core/receipt/receipt_builder.h"
#include "core/session/session.h"
#include "core/thermal/bluetooth_print.h"
#include "core/thermal/bt_transport.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

using namespace tovik;

// Each case names only the printer settings it changes; the rest stay unset on purpose.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace {

// A printer at the other end of the link: remembers every call and every byte.
struct FakeBtPrinter final : BtTransport {
    bool permission = true;
    bool on = true;
    QStringList reachable{QStringLiteral("AA:BB:CC:00:00:01"), QStringLiteral("AA:BB:CC:00:00:02")};
    int failWriteNo = -1; // 0-based index of the write that fails
    PrinterEntries pairedList;

    // Empty means no link. isConnected() looks at nothing else, so a test can drop the link by
    // clearing this.
    QString connectedTo;
    QStringList calls;
    // Gets one entry per attempted write, with an empty one for a refusal, so its size is also the
    // index of the next write.
    QList<QByteArray> writes;

    bool requestPermission() override
    {
        calls << QStringLiteral("permission");
        return permission;
    }
    bool isOn() override { return on; }
    bool isConnected() override { return !connectedTo.isEmpty(); }
    void disconnect() override
    {
        // Logged before the address is cleared; with no link open the entry ends after the space.
        calls << QStringLiteral("disconnect ") + connectedTo;
        connectedTo.clear();
    }
    bool connectTo(const QString& address) override
    {
        calls << QStringLiteral("connect ") + address;
        if (!reachable.contains(address))
            return false;
        connectedTo = address;
        return true;
    }
    bool write(const QByteArray& bytes) override
    {
        calls << QStringLiteral("write");
        // The empty entry moves the index on, so just this one write fails and a later one would
        // be accepted. That lets a test notice a job that carries on after a refusal.
        if (writes.size() == failWriteNo) {
            writes << QByteArray();
            return false;
        }
        writes << bytes;
        return true;
    }
    PrinterEntries paired(QString*) override
    {
        calls << QStringLiteral("paired");
        return pairedList;
    }
};

// Makes one page per label, each with a black bar 10 points longer than the last, so pages can be
// told apart after rasterising. Width comes first here, while printBluetoothLabels() is given the
// height first.
QByteArray labelsPdf(double wMm, double hMm, int pages)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    // At 72 dots per inch one painter unit is one point, so the bar sizes below are in points.
    w.setResolution(72);
    w.setPageLayout(QPageLayout(QPageSize(QSizeF(wMm, hMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter p(&w);
    for (int i = 0; i < pages; ++i) {
        if (i)
            w.newPage();
        p.fillRect(QRectF(5, 5, 10 * (i + 1), 10), Qt::black);
    }
    p.end();
    buf.close();
    // Works on the finished bytes, so it has to follow p.end() and buf.close(). For 50 mm the
    // width is 50 * 72 / 25.4 = 141.73 points.
    setPdfPageWidth(out, wMm * 72 / 25.4);
    return out;
}

} // namespace

class TstBluetoothPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempSupportDir> m_support;
    std::unique_ptr<Session> m_session;
    // Does not own the fake: setBtTransport() receives the owning pointer. Use it only between
    // init() and cleanup().
    FakeBtPrinter* m_printer = nullptr;

    QByteArray receipt()
    {
        // The amounts agree with the single item below: 1 x 10.0 gives subtotal, total and paid of
        // 10.0.
        const Row sale{{QStringLiteral("invoice_no"), QStringLiteral("261219-A1B-001")},
                       {QStringLiteral("updated_at"), qint64(1797667500000)},
                       {QStringLiteral("subtotal"), 10.0},
                       {QStringLiteral("total"), 10.0},
                       {QStringLiteral("paid"), 10.0},
                       {QStringLiteral("payment_method"), QStringLiteral("Cash")}};
        return buildReceipt(*m_session, sale,
                            {{{QStringLiteral("name"), QStringLiteral("Pen")},
                              {QStringLiteral("qty"), 1},
                              {QStringLiteral("price"), 10.0}}});
    }

private slots:
    void init()
    {
        m_support = std::make_unique<test::TempSupportDir>();
        m_session = test::loadedSession();
        m_session->setPrinter(PrinterChoice{.mode = QStringLiteral("bluetooth"),
                                            .btMac = QStringLiteral("AA:BB:CC:00:00:01"),
                                            .btName = QStringLiteral("Receipt BT")});
        m_session->setLabelPrinter(
            LabelPrinterChoice{.btMac = QStringLiteral("AA:BB:CC:00:00:02"), .btName = QStringLiteral("Label BT")});
        auto fake = std::make_unique<FakeBtPrinter>();
        m_printer = fake.get();
        setBtTransport(std::move(fake));
        // Without this an address remembered by an earlier test could pass for an open link to the
        // new fake.
        _connectedMac().reset();
    }

    void cleanup()
    {
        setBtTransport(nullptr);
        m_session.reset();
        m_support.reset();
    }

    void receiptGoesInOneWrite_data()
    {
        QTest::addColumn<int>("paperMm");
        QTest::addColumn<int>("bytesPerRow");
        QTest::newRow("80 mm") << 80 << 72;
        QTest::newRow("58 mm") << 58 << 48;
    }
    void receiptGoesInOneWrite()
    {
        QFETCH(int, paperMm);
        QFETCH(int, bytesPerRow);
        // Sets the paper width alone. The write expected below shows that the address chosen in
        // init() must survive a choice that leaves btMac unset.
        m_session->setPrinter(PrinterChoice{.paperMm = paperMm});
        QCOMPARE(printBluetooth(*m_session, receipt(), paperFormat(*m_session)), QString());
        QCOMPARE(m_printer->writes.size(), 1);
        const QByteArray& bytes = m_printer->writes.first();
        // ESC @ followed by the fixed part of a GS v 0 raster header. The next byte is the low
        // byte of the row length: 72 bytes are 576 dots, 48 bytes are 384.
        QVERIFY(bytes.startsWith(QByteArray::fromHex("1b401d763000")));
        QCOMPARE(int(uchar(bytes[6])), bytesPerRow);
        QVERIFY(bytes.endsWith(QByteArray::fromHex("1b64041d564200")));
    }

    void samePrinterConnectsOnce()
    {
        const QByteArray pdf = receipt();
        QCOMPARE(printBluetooth(*m_session, pdf, paperFormat(*m_session)), QString());
        QCOMPARE(printBluetooth(*m_session, pdf, paperFormat(*m_session)), QString());
        // The filter matches substrings, so "disconnect" would count too. One match therefore
        // means one connect and no disconnect between the jobs.
        QCOMPARE(m_printer->calls.filter(QStringLiteral("connect")).size(), 1);
        QCOMPARE(m_printer->writes.size(), 2);
        QCOMPARE(_connectedMac(), std::optional<QString>(QStringLiteral("AA:BB:CC:00:00:01")));
    }

    void droppedLinkIsReopened()
    {
        const QByteArray pdf = receipt();
        QCOMPARE(printBluetooth(*m_session, pdf, paperFormat(*m_session)), QString());
        m_printer->connectedTo.clear(); // printer switched off between jobs
        QCOMPARE(printBluetooth(*m_session, pdf, paperFormat(*m_session)), QString());
        // A disconnect made while connectedTo is empty logs no address and cannot match "connect
        // AA", so the two matches are the first connect and the reconnect.
        QCOMPARE(m_printer->calls.filter(QStringLiteral("connect AA")).size(), 2);
    }

    void receiptAndLabelPrintersTakeTurns()
    {
        const QByteArray pdf = receipt();
        QCOMPARE(printBluetooth(*m_session, pdf, paperFormat(*m_session)), QString());
        QCOMPARE(printBluetoothLabels(*m_session, labelsPdf(50, 30, 1), true, 30, 50), QString());
        QCOMPARE(printBluetooth(*m_session, pdf, paperFormat(*m_session)), QString());
        // The anchor leaves out the permission and write entries. What remains must show the old
        // link closed before the other printer is connected, and the last link left open.
        const QStringList links = m_printer->calls.filter(QRegularExpression(QStringLiteral("^(dis)?connect")));
        QCOMPARE(links, (QStringList{
                            QStringLiteral("connect AA:BB:CC:00:00:01"), QStringLiteral("disconnect AA:BB:CC:00:00:01"),
                            QStringLiteral("connect AA:BB:CC:00:00:02"), QStringLiteral("disconnect AA:BB:CC:00:00:02"),
                            QStringLiteral("connect AA:BB:CC:00:00:01")}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("failWrite");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("wrote");
        // A failWrite of -1 never equals the number of writes, so no write is refused in this row.
        QTest::newRow("no printer") << QString() << true << true << -1
                                    << QStringLiteral("No Bluetooth printer selected in Settings") << false;
        QTest::newRow("permission") << QStringLiteral("AA:BB:CC:00:00:01") << false << true << -1
                                    << QStringLiteral("Bluetooth permission denied") << false;
        QTest::newRow("off") << QStringLiteral("AA:BB:CC:00:00:01") << true << false << -1
                             << QStringLiteral("Bluetooth is turned off") << false;
        QTest::newRow("out of reach") << QStringLiteral("AA:BB:CC:00:00:09") << true << true << -1
                                      << QStringLiteral("Could not connect to Receipt BT") << false;
        QTest::newRow("write refused") << QStringLiteral("AA:BB:CC:00:00:01") << true << true << 0
                                       << QStringLiteral("Printer did not accept the data") << true;
    }
    void failures()
    {
        QFETCH(QString, mac);
        QFETCH(bool, permission);
        QFETCH(bool, on);
        QFETCH(int, failWrite);
        QFETCH(QString, error);
        QFETCH(bool, wrote);
        // Replaces the address alone; the "out of reach" row still expects the name Receipt BT
        // from init() in its message.
        m_session->setPrinter(PrinterChoice{.btMac = mac});
        m_printer->permission = permission;
        m_printer->on = on;
        m_printer->failWriteNo = failWrite;
        QCOMPARE(printBluetooth(*m_session, receipt(), paperFormat(*m_session)), error);
        // The fake logs a write before refusing it, so wrote means that a write was tried, not
        // that it succeeded.
        QCOMPARE(!m_printer->calls.filter(QStringLiteral("write")).isEmpty(), wrote);
        // With no printer chosen the job must stop before it touches the link, even before asking
        // for permission.
        if (mac.isEmpty())
            QVERIFY(m_printer->calls.isEmpty());
        // Every row has an error text, so this comes down to _connectedMac() being empty: a job
        // that fails before writing must not leave an address that the next job would take for an
        // open link.
        if (!wrote)
            QVERIFY(!_connectedMac() || error.isEmpty());
    }

    void labelsOnePerWrite_data()
    {
        QTest::addColumn<bool>("tspl");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("tspl") << true
                              << QByteArray(
                                     "SIZE 50 mm,30 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 0\r\nCLS\r\nBITMAP 0,0,50,240,0,");
        // The last two bytes are the row length, low byte first: 0x32 is 50 bytes, or 400 dots for
        // a 50 mm label.
        QTest::newRow("escpos") << false << QByteArray::fromHex("1b401d7630003200");
    }
    void labelsOnePerWrite()
    {
        QFETCH(bool, tspl);
        QFETCH(QByteArray, start);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(printBluetoothLabels(*m_session, labelsPdf(50, 30, 3), tspl, 30, 50), QString());
        // Counts 120 ms for each of the three labels less 10 ms of tolerance, so the job must take
        // at least 350 ms. Sending the labels without pauses would fail here.
        QVERIFY(clock.elapsed() >= 3 * 120 - 10);
        QCOMPARE(m_printer->writes.size(), 3);
        for (const QByteArray& label : m_printer->writes)
            QVERIFY2(label.startsWith(start), label.left(60).toHex().constData());
        // Each label carries its own page: the bars differ.
        QVERIFY(m_printer->writes[0] != m_printer->writes[1]);
        QCOMPARE(m_printer->calls.filter(QStringLiteral("connect AA:BB:CC:00:00:02")).size(), 1);
    }

    void labelJobStopsAtRefusedWrite()
    {
        // Index 1 is the second label. The fake would accept a third write, so the count of two
        // below proves that the job stopped by itself.
        m_printer->failWriteNo = 1;
        QCOMPARE(printBluetoothLabels(*m_session, labelsPdf(50, 30, 3), true, 30, 50),
                 QStringLiteral("Printer did not accept the data"));
        QCOMPARE(m_printer->calls.filter(QStringLiteral("write")).size(), 2);
        QVERIFY(!m_printer->writes.first().isEmpty());
    }

    void labelsNeedTheirPrinter()
    {
        // The address is given as an empty string, not left unset, so it clears the one from
        // init(). The receipt printer stays chosen, and the expected error shows that labels do
        // not fall back to it.
        m_session->setLabelPrinter(LabelPrinterChoice{.btMac = QString(), .btName = QString()});
        QCOMPARE(printBluetoothLabels(*m_session, labelsPdf(50, 30, 1), true, 30, 50),
                 QStringLiteral("No Bluetooth printer selected in Settings"));
    }

    void pairedListAsksPermissionFirst()
    {
        // The refusal does not stop the listing: the paired printers are still read and returned.
        // Only the order, permission before paired, is required.
        m_printer->permission = false;
        m_printer->pairedList = {{QStringLiteral("XP-58"), QStringLiteral("AA:BB:CC:00:00:01")}};
        QCOMPARE(pairedBluetoothPrinters(), m_printer->pairedList);
        QCOMPARE(m_printer->calls, (QStringList{QStringLiteral("permission"), QStringLiteral("paired")}));
    }
};

QTEST_MAIN(TstBluetoothPrint)
#include "tst_bluetooth_print.moc"
