#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tovik {

class AppDb;

// A thread with its own connection to an open store's file (WAL lets it read and write beside
// the user-interface connection), for store work that grows with the shop's history: sync
// passes, counts, reports. Jobs run one after another in the order they were posted; each
// answer is handed back on the user-interface thread from the event loop, never at once.
// Writes made by a job bump the owning store's change counter there too.
class StoreWorker {
public:
    using Job = std::function<QVariant(AppDb&)>;
    // `error` is empty on success.
    using Done = std::function<void(const QVariant& value, const QString& error)>;

    StoreWorker(AppDb& owner, QString path, QString deviceId);
    // Finishes the job under way; jobs not yet started are answered with an error.
    ~StoreWorker();
    StoreWorker(const StoreWorker&) = delete;
    StoreWorker& operator=(const StoreWorker&) = delete;

    // `done` runs unless `receiver` was given and is gone by then.
    void post(Job job, QObject* receiver, Done done);
    void post(Job job, Done done) { post(std::move(job), nullptr, std::move(done)); }

private:
    struct Task {
        Job job;
        QPointer<QObject> receiver;
        bool guarded = false;
        Done done;
    };
    void loop();
    static void answer(Task task, const QVariant& value, const QString& error);

    AppDb* m_owner; // outlives the thread: it joins it before it closes
    QString m_path;
    QString m_deviceId;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tovik
