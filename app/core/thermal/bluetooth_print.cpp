/*
 * Sends receipts and labels to Bluetooth printers through the shared transport. Both print
 * functions first have _btConnect bring up the link to the printer set in the session, then turn
 * the PDF into printer bytes and write them. The first failure ends the job and its text goes back
 * to the caller.
 */
#include "core/thermal/bluetooth_print.h"

#include "core/session/session.h"
#include "core/thermal/bt_transport.h"
#include "core/thermal/esc_pos.h"
#include "core/thermal/raster_mono.h"
#include "core/thermal/tspl.h"

#include <QEventLoop>
#include <QTimer>

namespace tovik {

namespace {

constexpr double kLabelDpi = 203.2; // 8 dots per millimetre
constexpr int kLabelPauseMs = 120;  // lets the printer take one label before the next

QString notAccepted() { return QStringLiteral("Printer did not accept the data"); }

// Waits in a local event loop instead of sleeping, so timers and socket signals are still handled
// meanwhile. Other code can therefore run before this returns.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Only meaningful while the transport reports a connection: a lost link leaves the old address
// here, which is why _btConnect asks isConnected() first.
std::optional<QString>& _connectedMac()
{
    static std::optional<QString> mac;
    return mac;
}

// The checks go from the cheapest to the slowest, so the user gets the most basic reason first.
QString _btConnect(const QString& address, const QString& name)
{
    if (address.isEmpty())
        return QStringLiteral("No Bluetooth printer selected in Settings");
    BtTransport& bt = btTransport();
    if (const QString why = bt.unavailableReason(); !why.isEmpty())
        return why;
    if (!bt.requestPermission())
        return QStringLiteral("Bluetooth permission denied");
    if (!bt.isOn())
        return QStringLiteral("Bluetooth is turned off");
    // An open link is reused only for the same address text. Going from the receipt printer to a
    // label printer with another address drops the link and connects anew.
    if (bt.isConnected()) {
        if (_connectedMac() == address)
            return {};
        bt.disconnect();
    }
    if (!bt.connectTo(address))
        return QStringLiteral("Could not connect to ") + name;
    _connectedMac() = address;
    return {};
}

QString printBluetooth(Session& session, const QByteArray& pdf, const PaperFormat& format)
{
    if (QString err = _btConnect(session.bluetoothMac(), session.bluetoothName()); !err.isEmpty())
        return err;
    // Dots across the paper: 384 (48 bytes a row) for 58 mm, 576 (72 bytes a row) for any other
    // width.
    const int dots = session.paperMm() == 58 ? 384 : 576;
    QString err;
    const QByteArray bytes = escPosRaster(pdf, dots, format.widthPt, &err);
    if (bytes.isEmpty())
        return err;
    return btTransport().write(bytes) ? QString() : notAccepted();
}

QString printBluetoothLabels(Session& session, const QByteArray& pdf, bool tspl, double heightMm, double widthMm)
{
    if (QString err = _btConnect(session.labelBtMac(), session.labelBtName()); !err.isEmpty())
        return err;
    QString err;
    const QList<MonoPage> pages = rasterMono(pdf, kLabelDpi, &err);
    if (pages.isEmpty())
        return err;
    // Labels go out one by one, so when the third write fails the first two have already been
    // sent.
    for (const MonoPage& page : pages) {
        const QByteArray bytes = tspl ? tsplLabel(page, heightMm, widthMm) : escPosLabel(page);
        if (!btTransport().write(bytes))
            return notAccepted();
        pause(kLabelPauseMs);
    }
    return {};
}

PrinterEntries pairedBluetoothPrinters(QString* error)
{
    BtTransport& bt = btTransport();
    bt.requestPermission(); // listing fails or comes back empty on its own when refused
    return bt.paired(error);
}

} // namespace tovik
