#include "core/db/derived_builder.h"

#include "core/db/app_db.h"
#include "core/db/derived_build.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace tovik {
namespace {

std::mutex g_gateMutex;
DerivedBuilder::Gate g_gate;

// A step about this long keeps a write of the till waiting a few frames at most, and is long
// enough that what every step pays anyway (the commit, the log copied back into the file, the
// pages of the totals it touches) is small beside the rows it counts.
constexpr qint64 kStepTargetMs = 60;

} // namespace

void DerivedBuilder::setStepGate(Gate gate)
{
    std::lock_guard lock(g_gateMutex);
    g_gate = std::move(gate);
}

DerivedBuilder::DerivedBuilder(AppDb& owner, QString path, QString deviceId)
    : m_owner(&owner), m_path(std::move(path)), m_deviceId(std::move(deviceId))
{
    m_thread = std::thread([this] { loop(); });
}

DerivedBuilder::~DerivedBuilder()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

void DerivedBuilder::loop()
{
    AppDb* owner = m_owner;
    auto report = [owner](int percent, bool finished, const QString& error) {
        // Dropped when the store is gone before the event loop gets to it.
        QMetaObject::invokeMethod(
            owner, [owner, percent, finished, error] { owner->_buildProgress(percent, finished, error); },
            Qt::QueuedConnection);
    };
    try {
        std::unique_ptr<AppDb> db = AppDb::attach(m_path, m_deviceId, m_owner);
        // Derived rows need no flush of their own per step: a step lost to a power cut is
        // lost with its mark and done again, and the till's next commit flushes the log anyway.
        execOrThrow(db->connection(), QStringLiteral("PRAGMA synchronous=NORMAL"));
        derived::Work work = derived::work(db->connection());
        int chunk = 2000;
        int busyTries = 0;
        bool finished = !derived::pending(db->connection());
        while (!finished && !m_stopping) {
            {
                Gate gate;
                {
                    std::lock_guard lock(g_gateMutex);
                    gate = g_gate;
                }
                if (gate)
                    gate([this] { return m_stopping.load(); });
            }
            // The till's writes first: a waiting one gets the file before the next step takes it,
            // and a write without a transaction finds it free between steps.
            while (AppDb::writersWaiting() > 0 && !m_stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (m_stopping)
                break;
            QElapsedTimer t;
            t.start();
            derived::StepResult r;
            try {
                r = derived::step(db->connection(), chunk);
                busyTries = 0;
            } catch (const DbError& e) {
                // A long write of the till (an import) can hold the file past the busy time-out:
                // the step waits its turn rather than giving up the build.
                if (!e.message().contains(QLatin1String("locked")) || ++busyTries > 10)
                    throw;
                for (int k = 0; k < 20 && !m_stopping; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const qint64 ms = t.elapsed();
            // Steps of about the same length whatever a row costs on this machine.
            if (ms < kStepTargetMs * 2 / 3)
                chunk = std::min(chunk * 2, 200000);
            else if (ms > kStepTargetMs * 2)
                chunk = std::max(chunk / 2, 500);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            work.done += r.rows;
            finished = r.finished;
            if (!finished)
                report(work.total > 0 ? int(std::min<qint64>(99, work.done * 100 / work.total)) : 0, false, QString());
        }
        if (finished) {
            report(100, true, QString());
            db->_bump(); // the views read the whole totals from now on
        }
    } catch (const DbError& e) {
        report(0, false, e.message());
    }
}

} // namespace tovik
