/*
 * Implements the printer link over Qt Bluetooth, or a stand-by that refuses when the build lacks
 * it. Qt reports connecting, writing and discovery by signals; waitFor turns each into a blocking
 * call by running a local event loop until a condition holds or the time is up. One socket is held
 * from a successful connectTo until disconnect or the next connectTo, and write needs it
 * connected.
 */
#include "core/thermal/qt_bt_transport.h"

#ifdef TOVIK_HAVE_BLUETOOTH
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#endif
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace tovik {

namespace {

// Callers that ask unavailableReason() first, as _btConnect does, stop there with its text; the
// other answers keep a caller that skips it from getting a link.
class UnavailableBtTransport final : public BtTransport {
public:
    QString unavailableReason() const override { return QStringLiteral("Bluetooth is not available on this computer"); }
    bool requestPermission() override { return true; }
    bool isOn() override { return false; }
    bool isConnected() override { return false; }
    void disconnect() override {}
    bool connectTo(const QString&) override { return false; }
    bool write(const QByteArray&) override { return false; }
    PrinterEntries paired(QString* error) override
    {
        if (error)
            *error = unavailableReason();
        return {};
    }
};

#ifdef TOVIK_HAVE_BLUETOOTH

constexpr int kConnectTimeoutMs = 15000;
constexpr int kWriteTimeoutMs = 30000;
constexpr int kDiscoveryTimeoutMs = 15000;

// Runs the event loop until `done` says so or the time runs out.
template <typename Done>
bool waitFor(int timeoutMs, Done done, const std::initializer_list<std::function<void(QEventLoop&)>>& hooks)
{
    // The hooks connect signals with this loop as receiver or context, so the connections end with
    // it and no lambda can run later on the caller's locals.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (const auto& hook : hooks)
        hook(loop);
    timer.start(timeoutMs);
    // If the condition already holds, the signal that would end the loop may have passed, and
    // waiting would last until the time-out.
    if (!done())
        loop.exec();
    // Asked afresh, because the loop also ends on a time-out or an error.
    return done();
}

class QtBtTransport final : public BtTransport {
public:
    bool requestPermission() override { return true; } // desktop systems ask at pairing time

    bool isOn() override
    {
        QBluetoothLocalDevice local;
        return local.isValid() && local.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
    }

    bool isConnected() override
    {
        return m_socket && m_socket->state() == QBluetoothSocket::SocketState::ConnectedState;
    }

    void disconnect() override
    {
        if (!m_socket)
            return;
        // Closes at once and discards unsent data, unlike an orderly disconnect.
        m_socket->abort();
        m_socket.reset();
    }

    bool connectTo(const QString& address) override
    {
        // Any earlier link goes first, even one to the same address; reuse is decided by the
        // caller.
        disconnect();
        m_socket = std::make_unique<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
        QBluetoothSocket* s = m_socket.get();
        // Set by the error hook so the wait ends early; otherwise a refused connection would hold
        // the caller for the full 15 seconds.
        bool failed = false;
        s->connectToService(QBluetoothAddress(address), QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
        waitFor(kConnectTimeoutMs, [&] { return failed || isConnected(); },
                {[&](QEventLoop& loop) { QObject::connect(s, &QBluetoothSocket::connected, &loop, &QEventLoop::quit); },
                 [&](QEventLoop& loop) {
                     QObject::connect(s, &QBluetoothSocket::errorOccurred, &loop, [&] {
                         failed = true;
                         loop.quit();
                     });
                 }});
        // Covers both an error and a time-out. Dropping the socket also stops an attempt still
        // under way from completing later.
        if (!isConnected()) {
            disconnect();
            return false;
        }
        return true;
    }

    bool write(const QByteArray& bytes) override
    {
        if (!isConnected())
            return false;
        QBluetoothSocket* s = m_socket.get();
        // The socket only queues the bytes here; a count other than the full size means the job
        // was not taken whole.
        if (s->write(bytes) != bytes.size())
            return false;
        bool failed = false;
        waitFor(kWriteTimeoutMs, [&] { return failed || s->bytesToWrite() == 0; },
                {[&](QEventLoop& loop) {
                     // The signal can come several times for one job, as parts of it leave, so the
                     // loop ends only once the queue is empty.
                     QObject::connect(s, &QBluetoothSocket::bytesWritten, &loop, [&] {
                         if (s->bytesToWrite() == 0)
                             loop.quit();
                     });
                 },
                 [&](QEventLoop& loop) {
                     QObject::connect(s, &QBluetoothSocket::errorOccurred, &loop, [&] {
                         failed = true;
                         loop.quit();
                     });
                 }});
        // An emptied queue means the bytes were handed on, not that the printer has printed them.
        return !failed && s->bytesToWrite() == 0;
    }

    PrinterEntries paired(QString* error) override
    {
        QBluetoothLocalDevice local;
        if (!local.isValid()) {
            if (error)
                *error = QStringLiteral("Bluetooth is turned off");
            return {};
        }
        // Paired devices are found by a scan for classic Bluetooth devices, whose results are then
        // filtered by pairing status.
        QBluetoothDeviceDiscoveryAgent agent;
        bool finished = false;
        QString failure;
        agent.start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
        waitFor(kDiscoveryTimeoutMs, [&] { return finished; },
                {[&](QEventLoop& loop) {
                     QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::finished, &loop, [&] {
                         finished = true;
                         loop.quit();
                     });
                 },
                 [&](QEventLoop& loop) {
                     QObject::connect(&agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, &loop, [&] {
                         // An error counts as finished too, and its text tells it apart from a
                         // normal end.
                         failure = agent.errorString();
                         finished = true;
                         loop.quit();
                     });
                 }});
        // After a time-out the scan may still be running. That is not treated as a failure:
        // `failure` is empty and the devices found so far are listed.
        agent.stop();
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            return {};
        }
        PrinterEntries out;
        // The address is what gets stored as the printer's id and later comes back to connectTo.
        for (const QBluetoothDeviceInfo& d : agent.discoveredDevices())
            if (local.pairingStatus(d.address()) != QBluetoothLocalDevice::Unpaired)
                out.append({d.name(), d.address().toString()});
        return out;
    }

private:
    std::unique_ptr<QBluetoothSocket> m_socket;
};

#endif

} // namespace

// The choice is made at build time; callers see only the BtTransport interface.
std::unique_ptr<BtTransport> makePlatformBtTransport()
{
#ifdef TOVIK_HAVE_BLUETOOTH
    return std::make_unique<QtBtTransport>();
#else
    return std::make_unique<UnavailableBtTransport>();
#endif
}

} // namespace tovik
