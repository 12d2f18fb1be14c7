// A sale returned on one till and voided on another while both were offline, as the sales
// history shows it once the other till's rows have come in: the list's mark and the sale
// dialog's account of what went back, in English and Urdu, light and dark, wide and narrow.
// Saved as pictures when TOVIK_SCREENSHOT_DIR is set.

#include "core/db/app_db.h"
#include "core/sync/sync_tables.h"
#include "screens/sales/history_fixture.h"
#include "screens/sales_screen/sale_delegate.h"
#include "screens/sales_screen/sale_dialog.h"
#include "screens/sales_screen/sale_list_model.h"
#include "screens/sales_screen/sales_screen.h"
#include "screens/shots.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>

using namespace tovik;
using test::Till;

namespace {

QColor palette(QWidget* w) { return w->palette().color(QPalette::Window); }

// Every unsent row of `from` into `to`, as a sync pass would bring them.
void send(AppDb& from, AppDb& to)
{
    for (const SyncTable& t : syncTables()) {
        const Rows rows = from.unsentRows(t.name, 1000000);
        to.applyPulled(t.name, rows);
        from.markSynced(t.name, rows);
    }
}

// A plain sale; one that this till took a kettle back on while the other till, which had the
// sale too, voided it; and one whose cups both tills took back.
QStringList fillDay(Till& till, QTemporaryDir& otherDir)
{
    AppDb& db = till.db();
    auto other = AppDb::openFile(otherDir.filePath(QStringLiteral("other.db")),
                                 QStringLiteral("b2c3d4e5-0000-4000-8000-000000000002"));
    const Row kettle = till.addProduct(QStringLiteral("Electric kettle"), 2450);
    const Row cups = till.addProduct(QStringLiteral("چائے کے کپ"), 380);
    const qint64 morning = QDateTime(QDate::currentDate(), QTime(10, 15)).toMSecsSinceEpoch();
    test::sellAt(till, morning, {{cups, 2}}, 760);
    const Row sale = test::sellAt(till, morning + 3600000, {{kettle, 2}, {cups, 1}}, 5280);
    const Row twice = test::sellAt(till, morning + 7200000, {{kettle, 1}, {cups, 2}}, 3210);
    const QString saleId = sale.value(QStringLiteral("id")).toString();
    const QString twiceId = twice.value(QStringLiteral("id")).toString();
    send(db, *other);
    db.setNowFunction([t = morning + 7400000] { return t; });
    db.returnItems(saleId, {{db.saleItems(saleId).first().value(QStringLiteral("id")).toString(), 1}}, QString(), true);
    db.returnItems(twiceId, {{db.saleItems(twiceId).last().value(QStringLiteral("id")).toString(), 2}}, QString(),
                   true);
    db.setNowFunction({});
    other->setNowFunction([t = morning + 7600000] { return t; });
    other->voidSale(saleId);
    other->returnItems(twiceId, {{other->saleItems(twiceId).last().value(QStringLiteral("id")).toString(), 2}},
                       QString(), true);
    send(*other, db);
    return {twiceId, saleId};
}

} // namespace

class TestUndoneShots : public QObject {
    Q_OBJECT

private slots:
    void voidAfterReturnsOnBothTillsPaysNothingBack()
    {
        const Row sale{{QStringLiteral("paid"), 250.0}};
        const Rows returns{{{QStringLiteral("cash"), 200.0}}, {{QStringLiteral("cash"), 200.0}}};
        QVERIFY2(test::plain(SaleDialog::voidMessage(sale, returns))
                     .startsWith(QStringLiteral("Stock is returned, 0.00 is")),
                 qPrintable(SaleDialog::voidMessage(sale, returns)));
    }

    void markFollowsThePull()
    {
        // The list is open while the other till's void comes in: it marks the sale by itself.
        Till till;
        QTemporaryDir otherDir;
        auto other = AppDb::openFile(otherDir.filePath(QStringLiteral("other.db")),
                                     QStringLiteral("b2c3d4e5-0000-4000-8000-000000000002"));
        const Row tea = till.addProduct(QStringLiteral("Tea"), 300);
        const Row sale = test::sellAt(till, QDateTime::currentMSecsSinceEpoch() - 60000, {{tea, 2}}, 600);
        const QString saleId = sale.value(QStringLiteral("id")).toString();
        send(till.db(), *other);
        QVERIFY(other->voidSale(saleId));
        auto* sales = test::openSection<SalesScreen>(till, QStringLiteral("Sales"));
        QVERIFY(sales);
        QVERIFY(test::nextResult(sales->query(), [&] {
            till.db().returnItems(saleId,
                                  {{till.db().saleItems(saleId).first().value(QStringLiteral("id")).toString(), 1}},
                                  QString(), true);
        }));
        QVERIFY(!sales->model()->index(0).data(SaleListModel::UndoneTwiceRole).toBool());
        QVERIFY(test::nextResult(sales->query(), [&] { send(*other, till.db()); }));
        QVERIFY(sales->model()->index(0).data(SaleListModel::UndoneTwiceRole).toBool());
        QCOMPARE(test::plain(sales->findChild<QLabel*>(QStringLiteral("takings"))->text()), QStringLiteral("PKR 0.00"));
    }

    void undoneSale_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* theme : {"light", "dark"})
            for (const char* lang : {"en", "ur"})
                for (int width : {1280, 600})
                    QTest::addRow("%s-%s-%d", theme, lang, width)
                        << QString::fromLatin1(theme) << QString::fromLatin1(lang) << width;
    }

    void undoneSale()
    {
        QFETCH(QString, theme);
        QFETCH(QString, lang);
        QFETCH(int, width);
        const bool urdu = lang == QLatin1String("ur");
        const QString tag = theme + u'-' + lang + u'-' + QString::number(width);
        Till till({}, QJsonObject{{QStringLiteral("theme"), theme}, {QStringLiteral("lang"), lang}});
        QTemporaryDir otherDir;
        const QStringList ids = fillDay(till, otherDir);

        auto* sales = test::openSection<SalesScreen>(till, QStringLiteral("Sales"), width, 720);
        QVERIFY(sales);
        QAbstractItemModelTester tester(sales->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(sales->model()->rowCount(), 3);
        const QString mark = urdu ? QStringLiteral("دو کاؤنٹرز پر واپسی ہوئی: کیش چیک کریں")
                                  : QStringLiteral("returned on two tills: check the cash");
        for (int row : {0, 1}) {
            const QModelIndex undone = sales->model()->index(row);
            QCOMPARE(sales->model()->rowAt(row).value(QStringLiteral("id")).toString(), ids.at(row));
            QVERIFY(undone.data(SaleListModel::UndoneTwiceRole).toBool());
            QCOMPARE(undone.data(Qt::ToolTipRole).toString(), mark);
        }
        QVERIFY(!sales->model()->index(2).data(SaleListModel::UndoneTwiceRole).toBool());
        QVERIFY(sales->model()->index(2).data(Qt::ToolTipRole).isNull());
        // The voided sale is out of the day's takings; the cups returned on both tills come
        // off once.
        QCOMPARE(test::plain(sales->findChild<QLabel*>(QStringLiteral("takings"))->text()),
                 QStringLiteral("PKR 3,210.00"));
        test::saveShot(till.root.get(), QStringLiteral("undone-sales-") + tag);
        if (width < 1280) {
            // A row narrower than any window gives it (the list beside another pane): the mark
            // shrinks to "!" and the title keeps its room.
            auto* list = sales->findChild<QListView*>(QStringLiteral("saleList"));
            QPixmap row(300, 2 * SaleDelegate::kRowH);
            row.fill(palette(sales));
            QPainter p(&row);
            for (int i : {0, 1}) {
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.rect = QRect(0, i * SaleDelegate::kRowH, row.width(), SaleDelegate::kRowH);
                option.direction = sales->layoutDirection();
                list->itemDelegate()->paint(&p, option, sales->model()->index(i));
            }
            p.end();
            const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                row.save(dir + QStringLiteral("/undone-sales-narrow-") + tag + QStringLiteral(".png"));
        }

        SaleDialog* dialog = sales->_open(sales->model()->rowAt(1));
        QVERIFY(dialog);
        QTest::qWait(20);
        QCOMPARE(dialog->layoutDirection(), urdu ? Qt::RightToLeft : Qt::LeftToRight);
        // What went back in all: the kettle returned here and both kettles and the cups the
        // void put back there; the money paid out on each till.
        const QStringList expected =
            urdu ? QStringList{QStringLiteral("دو کاؤنٹرز پر واپسی ہوئی: کیش چیک کریں"),
                               QStringLiteral("کل واپس آیا مال: 4، جبکہ بکا تھا 3"),
                               QStringLiteral("کل واپس دی گئی رقم: PKR 7,730.00، جبکہ وصول ہوئی تھی PKR 5,280.00"),
                               QStringLiteral("واپسیوں کی مالیت PKR 2,450.00، جبکہ بل PKR 5,280.00 کا تھا")}
                 : QStringList{QStringLiteral("returned on two tills: check the cash"),
                               QStringLiteral("Items back in all: 4 of 3 sold"),
                               QStringLiteral("Paid out in all: PKR 7,730.00 of PKR 5,280.00 paid"),
                               QStringLiteral("Returns worth PKR 2,450.00 on a sale of PKR 5,280.00")};
        QStringList shown;
        for (const QString& line : dialog->undoneLines())
            shown << test::plain(line);
        QCOMPARE(shown, expected);
        for (const QString& line : dialog->undoneLines().mid(1))
            QVERIFY2(line.contains(QChar(0x2068)), qPrintable(line)); // every value isolated
        auto* box = dialog->findChild<QWidget*>(QStringLiteral("undoneBox"));
        QVERIFY(box && box->isVisible());
        for (QLabel* l : box->findChildren<QLabel*>())
            QVERIFY2(l->width() <= box->width(), qPrintable(l->text()));
        test::saveShot(dialog, QStringLiteral("undone-dialog-") + tag);
        dialog->reject();

        // Both tills took the two cups back: 4 of 3 items, the cups paid out twice.
        SaleDialog* twice = sales->_open(sales->model()->rowAt(0));
        QVERIFY(twice);
        QTest::qWait(20);
        QCOMPARE(test::plain(twice->undoneLines().value(1)), urdu ? QStringLiteral("کل واپس آیا مال: 4، جبکہ بکا تھا 3")
                                                                  : QStringLiteral("Items back in all: 4 of 3 sold"));
        QCOMPARE(test::plain(twice->undoneLines().value(2)),
                 urdu ? QStringLiteral("کل واپس دی گئی رقم: PKR 1,520.00، جبکہ وصول ہوئی تھی PKR 3,210.00")
                      : QStringLiteral("Paid out in all: PKR 1,520.00 of PKR 3,210.00 paid"));
        test::saveShot(twice, QStringLiteral("undone-returns-dialog-") + tag);
        twice->reject();

        // A sale undone once carries no mark.
        SaleDialog* plainSale = sales->_open(sales->model()->rowAt(2));
        QVERIFY(plainSale);
        QVERIFY(plainSale->undoneLines().isEmpty());
        plainSale->reject();
    }
};

QTEST_MAIN(TestUndoneShots)
#include "tst_undone_shots.moc"
