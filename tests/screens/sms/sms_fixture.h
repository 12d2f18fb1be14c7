#pragma once
// A signed-in till (real store, real root window) whose session talks to a real account
// service, with an account holding a chosen number of SMS credits.

#include "../till_fixture.h"
#include "server/service_harness.h"

#include <QDialog>
#include <QProcess>

namespace tovik::test {

struct SmsTill {
    ServiceProcess service;
    std::unique_ptr<Till> till;
    QString phone;

    // `prefs` as for Till ({"theme": "dark", "lang": "ur"}).
    bool start(qint64 credits, const QJsonObject& prefs = {}, const QStringList& serviceArgs = {})
    {
        if (!service.start({}, QStringList{QStringLiteral("--otp"), QString()} + serviceArgs))
            return false;
        till = std::make_unique<Till>(QStringList{}, prefs);
        return signIn(credits);
    }

    // A new account on the service with `credits`, signed in on the till.
    bool signIn(qint64 credits)
    {
        static int n = 0;
        phone = QStringLiteral("0300%1").arg(5550000 + ++n);
        const QString token = service.tokenFor(phone);
        if (token.isEmpty() || (credits > 0 && !addCredits(credits)))
            return false;
        till->session->storeToken(token);
        till->session->setBaseUrl(service.base().chopped(1));
        return true;
    }

    bool addCredits(qint64 credits)
    {
        QProcess admin;
        admin.start(QStringLiteral(TOVIK_SERVICE_BIN),
                    {QStringLiteral("admin"), QStringLiteral("--db"), service.db(), QStringLiteral("credits"),
                     QStringLiteral("add"), phone, QString::number(credits)});
        return admin.waitForFinished(20000) && admin.exitCode() == 0;
    }

    qsizetype sentCount() const
    {
        qsizetype n = 0;
        for (const QJsonObject& m : service.messages())
            n += m.value(QStringLiteral("code")).toString().isEmpty();
        return n;
    }
};

// Runs `step` on the next modal dialog of type T once it is up (dialogs opened by exec()
// inside the code under test); gives up quietly after a long while.
template <typename T> void onModal(std::function<void(T&)> step, int triesLeft = 1000)
{
    QTimer::singleShot(10, [step = std::move(step), triesLeft]() mutable {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            step(*d);
            return;
        }
        if (triesLeft > 0)
            onModal<T>(std::move(step), triesLeft - 1);
    });
}

// The same for a dialog known by its object name.
inline void onDialog(const QString& name, std::function<void(QDialog&)> step, int triesLeft = 1000)
{
    QTimer::singleShot(10, [name, step = std::move(step), triesLeft]() mutable {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d && d->objectName() == name) {
            step(*d);
            return;
        }
        if (triesLeft > 0)
            onDialog(name, std::move(step), triesLeft - 1);
    });
}

// A text without the isolate marks, to compare with what a person reads.
inline QString plain(QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); }

} // namespace tovik::test
