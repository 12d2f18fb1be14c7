/*
 * Drives the worker reached through AppDb: a posted job runs against an AppDb on another thread,
 * and its value or error text comes back to the thread that posted it. Answers are delivered only
 * while the event loop runs, which is why the tests post first and then wait with the QTRY macros.
 * In each test the support folder is declared before the store, so it is destroyed after it. The
 * last test posts no jobs and instead reads SQLite's query plans for the synced tables.
 */
#include "core/db/app_db.h"
#include "core/db/store_worker.h"
#include "core/sync/sync_tables.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace tovik;

// The worker beside the screen: its own connection to the same file, answers on the calling
// thread from the event loop, in order, and never lost when the store closes.
class TestStoreWorker : public QObject {
    Q_OBJECT

private slots:
    void answersComeBackOnThisThreadInOrder()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        db->exec(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES ('c1', 'Asad', 1)"));
        QThread* ui = QThread::currentThread();
        QList<int> order;
        QStringList names;
        // The job keeps its own copy of i, since it may run after the loop has moved on.
        for (int i = 0; i < 3; ++i)
            db->worker().post(
                [ui, i](AppDb& w) {
                    // A job reports failure by throwing: the text arrives as the answer's error,
                    // which must be empty here.
                    if (QThread::currentThread() == ui)
                        throw DbError(QStringLiteral("ran on the screen's thread"));
                    return QVariant(i);
                },
                [&, ui](const QVariant& v, const QString& error) {
                    // A failed check leaves only this lambda, so the value is not added and the
                    // final comparison fails as well.
                    QVERIFY2(error.isEmpty(), qPrintable(error));
                    QCOMPARE(QThread::currentThread(), ui);
                    order << v.toInt();
                });
        // What the screen's connection committed is what the worker reads.
        db->worker().post([](AppDb& w) { return w.scalar(QStringLiteral("SELECT name FROM customers")); },
                          [&](const QVariant& v, const QString&) { names << v.toString(); });
        QVERIFY(order.isEmpty()); // never answered at once
        // Waiting for the job posted last is enough: if answers keep the posting order, 0, 1 and 2
        // are already in the list.
        QTRY_COMPARE(names, QStringList{QStringLiteral("Asad")});
        QCOMPARE(order, (QList<int>{0, 1, 2}));
    }

    void failuresAndWritesReachTheScreenSide()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        // The spy must be in place before the write is posted, or its signal could go uncounted.
        QSignalSpy bumps(db.get(), &AppDb::changed);
        QString failure;
        db->worker().post([](AppDb& w) { return w.scalar(QStringLiteral("SELECT nothing FROM nowhere")); },
                          [&](const QVariant&, const QString& error) { failure = error; });
        bool stored = false;
        db->worker().post(
            [](AppDb& w) {
                w.applyPulled(QStringLiteral("customers"), {{{QStringLiteral("id"), QStringLiteral("p")},
                                                             {QStringLiteral("name"), QStringLiteral("Pulled")},
                                                             {QStringLiteral("updated_at"), 5}}});
                return QVariant();
            },
            [&](const QVariant&, const QString& error) { stored = error.isEmpty(); });
        QTRY_VERIFY(stored);
        // This job was posted before the write, so its answer is in by now, and its failure did
        // not stop the write.
        QVERIFY(failure.contains(QLatin1String("nowhere")));
        // The write moved the store's own counter, so every open list follows it.
        QCOMPARE(bumps.count(), 1);
        // Exactly one: the failed read must not count as a change.
        QCOMPARE(db->changes(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM customers WHERE id = 'p'")).toString(),
                 QStringLiteral("Pulled"));
    }

    void closingAnswersWhatWasWaiting()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        QStringList errors;
        int answered = 0;
        // Twenty jobs that sleep 5 ms each need at least 100 ms, so close() comes while some are
        // still waiting.
        for (int i = 0; i < 20; ++i)
            db->worker().post(
                [](AppDb& w) {
                    QThread::msleep(5);
                    return QVariant(w.pendingCount());
                },
                [&](const QVariant&, const QString& error) {
                    // Counts successes and refusals alike, so the total shows that no job was
                    // dropped or answered twice by then.
                    ++answered;
                    if (!error.isEmpty())
                        errors << error;
                });
        db->close();
        // Every job is answered: done, or told that the store closed.
        QTRY_COMPARE(answered, 20);
        QVERIFY(!errors.isEmpty());
        QCOMPARE(errors.first(), QStringLiteral("The shop's data was closed"));
        QVERIFY_THROWS_EXCEPTION(DbError, db->worker());
    }

    void answerToAGoneReceiverIsDropped()
    {
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        bool ran = false;
        bool last = false;
        {
            // The receiver dies at the end of this block, before the event loop has had a chance
            // to deliver the answer.
            QObject receiver;
            db->worker().post([](AppDb&) { return QVariant(1); }, &receiver,
                              [&](const QVariant&, const QString&) { ran = true; });
        }
        // Posted second as a marker: once its answer is in, the first one's turn has passed and
        // ran can be checked.
        db->worker().post([](AppDb&) { return QVariant(); }, [&](const QVariant&, const QString&) { last = true; });
        QTRY_VERIFY(last);
        QVERIFY(!ran);
    }

    // What is still unsent is found through a small partial index, never by walking the rows
    // already sent.
    void unsentRowsComeFromTheirOwnIndex_data()
    {
        QTest::addColumn<QString>("table");
        for (const SyncTable& t : syncTables())
            QTest::newRow(qPrintable(t.name)) << t.name;
    }

    void unsentRowsComeFromTheirOwnIndex()
    {
        QFETCH(QString, table);
        test::TempSupportDir dir;
        auto db = AppDb::open(1, QStringLiteral("dev"));
        // Both the count and the batch fetch are checked, because SQLite plans each statement
        // separately.
        for (const QString& sql : {QStringLiteral("SELECT COUNT(*) FROM %1 WHERE synced = 0"),
                                   QStringLiteral("SELECT * FROM %1 WHERE synced = 0 LIMIT 200")}) {
            QStringList plan;
            for (const Row& r : db->select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql.arg(table)))
                plan << r.value(QStringLiteral("detail")).toString();
            // For a table named customers the plan must mention ix_customers_unsent.
            QVERIFY2(plan.join(QLatin1Char(' ')).contains(QStringLiteral("ix_%1_unsent").arg(table)),
                     qPrintable(plan.join(QLatin1String(" | "))));
        }
    }
};

QTEST_GUILESS_MAIN(TestStoreWorker)
#include "tst_store_worker.moc"
