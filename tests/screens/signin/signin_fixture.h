/*
 * Starts an account service, builds the app over a loaded session and lets a test work the sign-in
 * pages as a user would. start() must succeed before any helper is used, because they all go
 * through root. The helpers look widgets up by object name on the page now showing, unless given
 * another widget to search in.
 */
#pragma once
// The real root over a fresh installation, pointed at a real account service.

#include "core/session/session.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "screens/login_screen/login_screen.h"
#include "screens/ui/form_field.h"
#include "server/service_harness.h"
#include "support/test_env.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace tovik::test {

// Member order matters: each object is built on those above it, and destruction runs in reverse,
// so root goes before ctx, ctx before session, and the service and folder last.
struct SigninFixture {
    TempSupportDir dir;
    ServiceProcess service;
    std::unique_ptr<Session> session;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<KelvoraApp> root;

    // `otp` null: every code the service knows; `extra`: more service options.
    bool start(const QString& otp = QString(), const QStringList& extra = {})
    {
        QStringList args = extra;
        if (!otp.isNull())
            args << QStringLiteral("--otp") << otp;
        if (!service.start({}, args))
            return false;
        session = loadedSession();
        // The port is read only after the service has started.
        session->setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(service.port()));
        ctx = std::make_unique<AppContext>(*session);
        root = std::make_unique<KelvoraApp>(*ctx);
        root->resize(900, 860);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            return false;
        // Waits up to 10 seconds for the login page to be there and its configuration loaded;
        // login() is null while the first page is of another type.
        return QTest::qWaitFor([this] { return login() && login()->configLoaded(); }, 10000);
    }

    LoginScreen* login() const { return qobject_cast<LoginScreen*>(root->navigator()->firstPage()); }
    QWidget* top() const { return root->navigator()->currentWidget(); }

    template <typename T = QWidget> T* find(const char* name, QWidget* in = nullptr) const
    {
        return (in ? in : top())->findChild<T*>(QLatin1String(name));
    }
    // The name must belong to a FormField under the searched widget, as the result is used
    // directly.
    QLineEdit* field(const char* name, QWidget* in = nullptr) const { return find<FormField>(name, in)->edit(); }
    QString fieldError(const char* name, QWidget* in = nullptr) const { return find<FormField>(name, in)->error(); }
    void click(const char* name, QWidget* in = nullptr) const
    {
        auto* b = find<QAbstractButton>(name, in);
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void type(const char* name, const QString& text, QWidget* in = nullptr) const
    {
        QLineEdit* e = field(name, in);
        // keyClicks() adds to what is there: typing 55 into a field holding 12 would otherwise
        // leave 1255.
        e->clear();
        QTest::keyClicks(e, text);
    }
};

} // namespace tovik::test
