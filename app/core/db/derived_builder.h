#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace tovik {

class AppDb;

// Builds what an opened file still lacks (derived_build.h) on a thread with its own connection,
// step by step, each step a short transaction of its own so the till's writes get in between.
// Progress goes to the owning store on the user-interface thread.
class DerivedBuilder {
public:
    DerivedBuilder(AppDb& owner, QString path, QString deviceId);
    // Finishes the step under way and stops; what is left is built at the next open.
    ~DerivedBuilder();
    DerivedBuilder(const DerivedBuilder&) = delete;
    DerivedBuilder& operator=(const DerivedBuilder&) = delete;

    // Runs on the builder's thread before every step (a test holds the build there); it is
    // handed a check of whether the store is closing.
    using Gate = std::function<void(const std::function<bool()>& stopping)>;
    static void setStepGate(Gate gate);

private:
    void loop();

    AppDb* m_owner; // outlives the thread: it joins it before it closes
    QString m_path;
    QString m_deviceId;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace tovik
