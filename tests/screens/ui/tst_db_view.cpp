/*
 * Checks how DbView runs a query against the session's store, turns the answer into a widget and
 * decides when to run again. Queries come in three forms: a function that returns its value, one
 * that keeps the DbViewRun it is given and answers later, and one handed to the store's worker.
 * The tests cover reruns after store writes, answers that come late or out of order, hiding and
 * showing, and failures. A view has to be shown before its query runs, so each test does that
 * first.
 */
#include "core/db/app_db.h"
#include "core/session/session.h"
#include "screens/ui/db_view.h"
#include "support/test_env.h"

#include <QLabel>
#include <QThread>

#include <QtTest>
#include <atomic>

using namespace tovik;

namespace {

// The order of the members matters: the folder is created before the session is loaded and, as
// destruction runs in reverse, removed after the session is gone.
struct SignedIn {
    test::TempSupportDir dir;
    std::unique_ptr<Session> session = test::loadedSession();
    SignedIn()
    {
        session->setSignedIn(QStringLiteral("t"), test::sampleUser(), {}, AppDb::open(42, session->deviceUid()));
    }
};

QWidget* labelFor(const QVariant& v)
{
    auto* l = new QLabel(v.toString());
    l->setObjectName(QStringLiteral("result"));
    return l;
}

// The stored shop name, counting how often the query ran.
DbView::Query shopNameCounting(int& runs)
{
    // The counter is captured by reference, so it has to outlive the view; the tests declare it
    // before the view for that reason.
    return [&runs](AppDb& db) {
        ++runs;
        return db.scalar(QStringLiteral("SELECT shop_name FROM settings"));
    };
}

// An empty string stands both for no label at all and for a label with empty text, so tests use
// hasValue() where the difference matters.
QString shown(const DbView& view)
{
    auto* l = qobject_cast<QLabel*>(view.content());
    return l ? l->text() : QString();
}

} // namespace

class DbViewTest : public QObject {
    Q_OBJECT

private slots:
    void newestRunWins_data()
    {
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("older run finishes last") << false;
        QTest::newRow("older run finishes first") << true;
    }
    void newestRunWins()
    {
        QFETCH(bool, olderFirst);
        SignedIn env;
        QList<DbViewRun> runs;
        int built = 0;
        // The query only stores its run and returns, which leaves the test free to answer each
        // run, or fail it, in whatever order it wants.
        DbView view(*env.session, DbView::AsyncQuery([&runs](AppDb&, const DbViewRun& r) { runs.append(r); }),
                    [&built](const QVariant& v) {
                        ++built;
                        return labelFor(v);
                    });
        view.show();
        QTRY_COMPARE(runs.size(), 1);
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("spinner"))->isVisible());
        runs[0].deliver(QStringLiteral("first page"));
        QCOMPARE(shown(view), QStringLiteral("first page"));

        // A search typed fast: two reruns, answered out of order.
        view.refresh();
        view.refresh();
        QCOMPARE(runs.size(), 3);
        // While they run, the last result stays on screen.
        QCOMPARE(shown(view), QStringLiteral("first page"));
        // runs[1] is the older rerun and runs[2] the newest. The older one's answer has to be
        // dropped whether it comes before or after the newest, and a late failure from it must not
        // disturb the page either.
        if (olderFirst) {
            runs[1].deliver(QStringLiteral("stale"));
            QCOMPARE(shown(view), QStringLiteral("first page"));
            runs[2].deliver(QStringLiteral("newest"));
        } else {
            runs[2].deliver(QStringLiteral("newest"));
            runs[1].deliver(QStringLiteral("stale"));
            runs[1].fail(QStringLiteral("stale failure"));
        }
        // Lets anything queued by the deliveries take effect, so that a stale answer applied late
        // would show up in the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(shown(view), QStringLiteral("newest"));
        QCOMPARE(view.value().toString(), QStringLiteral("newest"));
        // One build for the first page and one for the newest answer; the stale one never reached
        // the builder.
        QCOMPARE(built, 2);
    }

    void storeWriteElsewhereRefreshes()
    {
        SignedIn env;
        int runs = 0;
        DbView view(*env.session, shopNameCounting(runs), labelFor);
        view.show();
        QTRY_VERIFY(view.hasValue());
        // A value has arrived, but its text is still empty because no shop name has been saved
        // yet.
        QCOMPARE(shown(view), QString());
        // Another screen saves a shop setting: the store's counter moves.
        env.session->setPref(QStringLiteral("shop_name"), QStringLiteral("Corner Shop"));
        QTRY_COMPARE(shown(view), QStringLiteral("Corner Shop"));
        // Once the new name shows, the count must hold still: the view's own read must not set off
        // another run.
        const int before = runs;
        QTest::qWait(20);
        QCOMPARE(runs, before);
    }

    void offScreenMissesNothing()
    {
        SignedIn env;
        int runs = 0;
        DbView view(*env.session, shopNameCounting(runs), labelFor);
        QTest::qWait(10);
        QCOMPARE(runs, 0); // nothing runs before the view is shown
        view.show();
        QTRY_COMPARE(runs, 1);
        view.hide();
        env.session->setPref(QStringLiteral("shop_name"), QStringLiteral("Back Again"));
        QTest::qWait(10);
        QCOMPARE(runs, 1); // not listening while off screen
        view.show();
        QTRY_COMPARE(shown(view), QStringLiteral("Back Again"));
        // The write made while hidden costs one rerun on return: 1 before hiding plus 1 now.
        QCOMPARE(runs, 2);
    }

    void lateAnswersAfterLeavingAreIgnored()
    {
        SignedIn env;
        QList<DbViewRun> runs;
        DbView view(*env.session, DbView::AsyncQuery([&runs](AppDb&, const DbViewRun& r) { runs.append(r); }),
                    labelFor);
        QSignalSpy failures(&view, &DbView::failed);
        view.show();
        QTRY_COMPARE(runs.size(), 1);
        view.hide();
        // The view was hidden before either answer, so the failure is not signalled and the value
        // is not kept.
        runs[0].fail(QStringLiteral("disk gone"));
        runs[0].deliver(QStringLiteral("late"));
        QCOMPARE(failures.count(), 0);
        QVERIFY(!view.hasValue());
        // Back on screen, the dropped run is redone.
        view.show();
        QTRY_COMPARE(runs.size(), 2);
        runs[1].deliver(QStringLiteral("fresh"));
        QCOMPARE(shown(view), QStringLiteral("fresh"));
    }

    // A query handed to the store's worker runs off the screen's thread and follows writes
    // like any other.
    void workerQueryAnswersHere_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("value") << false;
        QTest::newRow("failure") << true;
    }
    void workerQueryAnswersHere()
    {
        QFETCH(bool, fails);
        SignedIn env;
        QThread* ui = QThread::currentThread();
        // Atomic because the worker writes it while this thread owns it. It starts true and can
        // only be cleared, so a single run on the screen's thread is enough to fail the test.
        std::atomic<bool> offThread{true};
        DbView view(*env.session, DbView::onWorker([&, ui, fails](AppDb& db) {
            if (QThread::currentThread() == ui)
                offThread = false;
            return db.scalar(fails ? QStringLiteral("SELECT nope FROM no_such_table")
                                   : QStringLiteral("SELECT shop_name FROM settings"));
        }),
                    labelFor);
        QSignalSpy failures(&view, &DbView::failed);
        view.show();
        if (fails) {
            QTRY_COMPARE(failures.count(), 1);
            // The message names the missing table, so the database's own error text made it back
            // from the worker.
            QVERIFY(failures.first().first().toString().contains(QLatin1String("no_such_table")));
            return;
        }
        QTRY_VERIFY(view.hasValue());
        env.session->setPref(QStringLiteral("shop_name"), QStringLiteral("Worker Mart"));
        QTRY_COMPARE(shown(view), QStringLiteral("Worker Mart"));
        // Checked only after a value has arrived twice, since the flag would also be true if the
        // query had not run.
        QVERIFY(offThread);
    }

    void failingQueryShowsItsMessage()
    {
        SignedIn env;
        DbView view(*env.session, DbView::Query([](AppDb& db) {
            return db.scalar(QStringLiteral("SELECT nope FROM no_such_table"));
        }),
                    labelFor);
        QSignalSpy failures(&view, &DbView::failed);
        view.show();
        QTRY_COMPARE(failures.count(), 1);
        QVERIFY(!view.hasValue());
        // A failure ends the loading state as well: the spinner goes although there is no value to
        // take its place.
        QVERIFY(!view.findChild<QWidget*>(QStringLiteral("spinner"))->isVisible());
    }
};

QTEST_MAIN(DbViewTest)
#include "tst_db_view.moc"
