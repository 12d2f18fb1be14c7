/*
 * Paints the same product tile with a delegate that has already drawn others and with a new one,
 * and requires identical images. Rows built from plain names go into a real model, and paintTile()
 * draws one index into an image without a view, so size, density and direction are under the
 * test's control.
 */
#include "core/format/avatar_color.h"
#include "screens/pos_screen/product_delegate.h"
#include "screens/pos_screen/product_list_model.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPainter>
#include <QtTest>

using namespace tovik;

namespace {

// Price and quantity are fixed, so tiles differ only by name.
Row product(const QString& name)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("sale_price"), 120.0}, {QStringLiteral("qty"), 4.0}};
}

QImage paintTile(ProductDelegate& delegate, const QModelIndex& index, qreal dpr, Qt::LayoutDirection dir)
{
    // The pixel size grows with dpr while painting stays in logical units: at 2.0 the image has
    // twice the pixels each way for the same tile rectangle.
    QImage img(QSize(ProductDelegate::kTileW, ProductDelegate::kTileH) * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // A new QImage has undefined content, which could make equal tiles compare as different.
    img.fill(Qt::white);
    QPainter p(&img);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, ProductDelegate::kTileW, ProductDelegate::kTileH);
    option.font = QApplication::font();
    option.direction = dir;
    delegate.paint(&p, option, index);
    p.end();
    return img;
}

QStringList names(const char* list) { return QString::fromUtf8(list).split(QLatin1Char(';')); }

} // namespace

// Tiles paint their avatars from a cache of drawn circles; whatever was drawn before, a tile
// looks exactly as it does from a fresh delegate.
class TestProductDelegate : public QObject {
    Q_OBJECT

private slots:
    void cachedAvatarsLookLikeFreshOnes_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("grid");
        // The first name returns at the end, so it is painted again after the others have been
        // drawn.
        QTest::newRow("same letter, other colours") << names("Atta 1kg;Achar;Aloo;Atta 1kg") << 1.0 << true;
        QTest::newRow("other letters") << names("Basmati;Chai;daal;Daal") << 1.0 << true;
        QTest::newRow("Urdu names") << names("چائے;چینی;آٹا") << 1.0 << true;
        QTest::newRow("high density screen") << names("Ghee;Haldi;Ghee") << 2.0 << true;
        QTest::newRow("list rows") << names("Imli;Jam;Imli") << 1.0 << false;
    }

    void cachedAvatarsLookLikeFreshOnes()
    {
        QFETCH(QStringList, names);
        QFETCH(qreal, dpr);
        QFETCH(bool, grid);
        ProductListModel model;
        QAbstractItemModelTester tester(&model);
        Rows rows;
        for (const QString& n : names)
            rows << product(n);
        model.setRows(rows);
        // Lives through both directions, so the right-to-left pass starts with what the
        // left-to-right pass has drawn.
        ProductDelegate shared;
        shared.setGrid(grid);
        for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (int i = 0; i < names.size(); ++i) {
                ProductDelegate fresh;
                fresh.setGrid(grid);
                const QModelIndex index = model.index(i);
                const QImage cached = paintTile(shared, index, dpr, dir);
                QCOMPARE(cached, paintTile(fresh, index, dpr, dir));
            }
        }
    }
};

QTEST_MAIN(TestProductDelegate)
#include "tst_product_delegate.moc"
