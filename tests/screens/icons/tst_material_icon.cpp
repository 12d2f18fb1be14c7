#include "screens/icons/material_icon.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>

using namespace tovik;

namespace {

// Share of pixels with ink; a ligature draws one glyph filling much of the square,
// a name the font does not know draws nothing at all.
double ink(const QPixmap& pm)
{
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    int on = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            on += qAlpha(img.pixel(x, y)) > 128;
    return double(on) / (img.width() * img.height());
}

} // namespace

class TestMaterialIcon : public QObject {
    Q_OBJECT

private slots:
    void namesBecomeGlyphs_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* n : {"sync", "sync_problem", "cloud_done", "cloud_off", "point_of_sale", "inventory_2",
                              "people", "settings", "lock", "receipt_long", "admin_panel_settings"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }

    void namesBecomeGlyphs()
    {
        QFETCH(QString, name);
        QVERIFY(!materialFontFamily().isEmpty());
        const double share = ink(materialPixmap(name, Qt::black, 48));
        QVERIFY2(share > 0.08 && share < 0.9, qPrintable(QString::number(share)));
    }

    void unknownNameDrawsNoLetters() { QVERIFY(ink(materialPixmap(QStringLiteral("zzqx"), Qt::black, 48)) < 0.02); }
};

QTEST_MAIN(TestMaterialIcon)
#include "tst_material_icon.moc"
