/*
 * Runs the program from the creation of QApplication to the end of its event loop. Names, palette
 * and fonts come first, then a test of the database driver, then the secret store, the session and
 * the window, each built on the one before.
 */
#include "root/app_startup.h"

#include "core/i18n/translate.h"
#include "core/session/app_paths.h"
#include "core/session/secret_store.h"
#include "core/session/session.h"
#include "core/startup/app_fonts.h"
#include "core/startup/startup_migration.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/theme.h"
#include "root/window_manager.h"

#include <QApplication>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QTimer>

namespace tovik {

int runApplication(int& argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt derives default settings and data locations from these two names, so they are set before
    // anything asks for a path.
    QCoreApplication::setOrganizationName(QStringLiteral("Tovik"));
    QCoreApplication::setApplicationName(QStringLiteral("TovikPOS"));
    // Has to run before the root window applies a theme, which replaces the application palette.
    captureSystemPalette();

    QFont font = QApplication::font();
    font.setFamilies(registerAppFonts());
    QApplication::setFont(font);

    {
        // Load the SQLite driver once, so a missing one shows before anything else.
        const QString probe = QStringLiteral("tovik-probe");
        {
            // The inner block ends the handle's life before removeDatabase, which would otherwise
            // warn that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), probe);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (!db.open()) {
                QMessageBox::critical(nullptr, QStringLiteral("Tovik POS"),
                                      QStringLiteral("The SQLite driver could not be loaded."));
                return 1;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(probe);
    }

    auto secrets = SecretStore::createDefault(AppPaths::supportDir());
    _useFixedDatabaseFolder();
    _migrateOldPrefs(*secrets);

    // The migration borrows the store, so ownership moves to the session only after it.
    Session session(std::move(secrets));
    session.load();
    AppContext ctx(session);
    ctx.backups().start(); // the daily copy of the shop's data

    // Declared after the session and the context, so it is destroyed first and its references to
    // them hold to the end.
    KelvoraApp root(ctx);
    initWindow(&root);
    root.show();
    if (!session.loadProblem().isEmpty()) {
        // The zero timer holds the message back until the event loop runs.
        QTimer::singleShot(0, &root, [&root, &session] {
            QMessageBox::warning(&root, QStringLiteral("Tovik POS"), tovik::tr(session.loadProblem()));
        });
    }
    return app.exec();
}

} // namespace tovik
