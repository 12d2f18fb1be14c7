// Pictures of the settings screen and each of its dialogs, in English and Urdu, light and
// dark, wide and narrow, for a person to look at.
#include "screens/settings_screen/backup_paths.h"
#include "screens/settings_screen/settings_dialogs.h"
#include "screens/shots.h"
#include "screens/ui/confirm_dialog.h"
#include "settings_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using namespace tovik;

// Drives one settings till per data row through its states and passes each to saveShot(), which
// returns at once when TOVIK_SCREENSHOT_DIR is unset, so the steps and checks still run without
// pictures. shots() keeps the same till from start to end: plain pictures first, then the dialogs,
// the logout question, a backup and the question before a restore. Every dialog and question is
// rejected or cancelled, which lets the next step start from a signed-in till. narrow() takes just
// one picture, of a smaller window.
class TestSettingsShots : public QObject {
    Q_OBJECT

private slots:
    void shots_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        // Gives four rows, en-light, en-dark, ur-light and ur-dark. The same pair ends each
        // picture's file name, so no row overwrites another's pictures.
        for (const char* lang : {"en", "ur"})
            for (const char* theme : {"light", "dark"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(lang), QLatin1String(theme))))
                    << QString::fromLatin1(lang) << QString::fromLatin1(theme);
    }
    void shots()
    {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        const QString tag = lang + u'-' + theme;
        const QJsonObject prefs{{QStringLiteral("lang"), lang},
                                {QStringLiteral("theme"), theme},
                                {QStringLiteral("printer_mode"), QStringLiteral("direct")},
                                {QStringLiteral("printer_name"), QStringLiteral("EPSON TM-T20")},
                                {QStringLiteral("shop_address"), QStringLiteral("Shop 4, Liberty Market, Lahore")},
                                {QStringLiteral("tax_rate"), QStringLiteral("17.0")}};
        test::SettingsTill t(prefs);
        t.session->_saveEmail(QStringLiteral("asad@example.com"), false);
        t.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Bilal")}});
        // Runs after the customer is saved, so the refresh sees a store that already holds that
        // change.
        t.ctx->sync().refreshPending();
        t.settle(100);
        test::saveShot(t.root.get(), QStringLiteral("settings-wide-") + tag);
        // The whole column, top to bottom.
        auto* scroll = t.screen()->findChild<QScrollArea*>();
        // Grabbing the scroll area's inner widget draws its full height, where grabbing the window
        // would show just the part scrolled into view.
        test::saveShot(scroll->widget(), QStringLiteral("settings-full-") + tag);

        // The handler is registered before open() runs, because a dialog that blocks in its own
        // event loop would leave no later chance to reach it. The handler copies name and tag, as
        // it runs from the event loop. A failed wait here returns from the lambda only, and
        // shots() goes on to its next step.
        auto shotDialog = [&](const QString& name, std::function<void()> open) {
            test::onDialog<QDialog>([&t, name, tag](QDialog* d) {
                test::saveShot(d, QStringLiteral("settings-dialog-") + name + u'-' + tag);
                d->reject();
            });
            open();
            QTRY_VERIFY(!QApplication::activeModalWidget());
            t.settle();
        };
        SettingsScreen* s = t.screen();
        shotDialog(QStringLiteral("edit"), [&] { emit s->row(QStringLiteral("addressRow"))->activated(); });
        shotDialog(QStringLiteral("taxrate"), [&] { emit s->row(QStringLiteral("taxRateRow"))->activated(); });
        shotDialog(QStringLiteral("method"), [&] { s->pickMode(); });
        shotDialog(QStringLiteral("printers"), [&] { s->pickPrinter(); });
        shotDialog(QStringLiteral("noprinters"), [&] {
            auto* none = new ChoiceDialog(
                QStringLiteral("Choose paired Bluetooth printer"), {},
                QStringLiteral("None found. For Bluetooth, pair the printer in phone Settings first."), s);
            // open() returns at once and no pointer is kept, so the dialog deletes itself when
            // reject() closes it; otherwise it would live as long as its parent, the screen.
            none->setAttribute(Qt::WA_DeleteOnClose);
            none->open();
        });
        shotDialog(QStringLiteral("email"), [&] { s->editEmail(); });
        shotDialog(QStringLiteral("delete"), [&] { s->deleteAccount(); });

        // The logout question, over the window.
        QTimer::singleShot(50, [&t, tag] {
            // The timer is set before logout() because it needs a running event loop to fire, and
            // the question has to be up by then.
            auto* c = t.root->findChild<ConfirmDialog*>();
            if (!c)
                return;
            test::saveShot(t.root.get(), QStringLiteral("settings-logout-") + tag);
            c->cancelButton()->click();
        });
        s->logout();
        // Cancel must leave the session signed in; the backup steps below use the same till.
        QVERIFY(t.session->signedIn());

        // A backup made, then the question before restoring it.
        QTemporaryDir usb;
        // Sets the path the next choice will return, so it has to come before the call that asks:
        // a folder for the backup here, a file for the restore below.
        setNextChosenPath(usb.path());
        s->backUpNow();
        QTRY_VERIFY(!t.ctx->backups().busy());
        t.settle(100);
        test::saveShot(t.root.get(), QStringLiteral("settings-backup-saved-") + tag);
        const QStringList made = QDir(usb.path()).entryList({QStringLiteral("*.db")});
        // Also guards made.first() below, which must not be called on an empty list.
        QCOMPARE(made.size(), 1);
        bool asked = false;
        // Looks every 20 ms until the question is visible, since how long it takes to appear is
        // not fixed.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* c = t.root->findChild<ConfirmDialog*>();
            if (!c || !c->isVisible())
                return;
            // Stopped before the picture: saveShot() runs events for 30 ms when it saves, longer
            // than the 20 ms interval, so a live timer would enter this handler again.
            poll.stop();
            asked = true;
            test::saveShot(t.root.get(), QStringLiteral("settings-restore-") + tag);
            c->cancelButton()->click();
        });
        poll.start();
        setNextChosenPath(QDir(usb.path()).filePath(made.first()));
        s->restoreBackup();
        QTRY_VERIFY(asked);
    }

    // Qt Test pairs a data function with its test by the _data suffix, so narrow() needs its own
    // even for the same rows.
    void narrow_data() { shots_data(); }
    void narrow()
    {
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        test::SettingsTill t({{QStringLiteral("lang"), lang}, {QStringLiteral("theme"), theme}}, 420, 800);
        t.settle(100);
        QVERIFY(t.screen());
        test::saveShot(t.root.get(), QStringLiteral("settings-narrow-") + lang + u'-' + theme);
    }
};

QTEST_MAIN(TestSettingsShots)
#include "tst_settings_shots.moc"
