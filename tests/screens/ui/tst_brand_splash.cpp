/*
 * Checks the splash that covers a page and then fades away, first as plain frame values for a time
 * from 0 to 1 and then as a widget on screen. The frame tests need no window. The widget tests
 * mostly jump to a moment in milliseconds with seek() instead of waiting for the animation, then
 * click or grab pixels there; one lets a short run play out to see that it happens once.
 */
#include "screens/splash_screen/brand_splash.h"
#include "screens/splash_screen/splash_frame.h"
#include "screens/splash_screen/splash_overlay.h"
#include "support/app_fonts_for_tests.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tovik;

class BrandSplashTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::useAppFonts(); }

    void timeline_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("overlay");
        QTest::addColumn<double>("logoScale");
        QTest::addColumn<double>("titleShift");
        QTest::addColumn<double>("barFill");
        QTest::newRow("start") << 0.0 << 1.0 << 0.4 << 14.0 << 0.0;
        // At 0.45 the title still has 14 * 0.125 = 1.75 of its shift left, while the logo is
        // already at full size.
        QTest::newRow("logo settled") << 0.45 << 1.0 << 1.0 << 14.0 * (1 - 0.875) << -1.0;
        QTest::newRow("title in place") << 0.6 << 1.0 << 1.0 << 0.0 << -1.0;
        QTest::newRow("fade starts") << 0.86 << 1.0 << 1.0 << 0.0 << 1.0;
        // 0.93 lies midway between 0.86, where the fade starts, and 1.0, where it ends, hence half
        // opacity.
        QTest::newRow("half faded") << 0.93 << 0.5 << 1.0 << 0.0 << 1.0;
        QTest::newRow("end") << 1.0 << 0.0 << 1.0 << 0.0 << 1.0;
    }
    void timeline()
    {
        QFETCH(double, t);
        QFETCH(double, overlay);
        QFETCH(double, logoScale);
        QFETCH(double, titleShift);
        QFETCH(double, barFill);
        const SplashFrame f = SplashFrame::at(t);
        QVERIFY2(qAbs(f.overlayOpacity - overlay) < 1e-9, qPrintable(QString::number(f.overlayOpacity)));
        QVERIFY(qAbs(f.logoScale - logoScale) < 1e-6);
        QVERIFY2(qAbs(f.titleShift - titleShift) < 1e-6, qPrintable(QString::number(f.titleShift)));
        // A negative barFill in a row means the bar is not checked at that time. The tolerance of
        // 0.05 is far wider than for the other values.
        if (barFill >= 0)
            QVERIFY2(qAbs(f.barFill - barFill) < 0.05, qPrintable(QString::number(f.barFill)));
        // The tagline and the bar appear together, so their opacities must match at every time in
        // the table.
        QCOMPARE(f.taglineOpacity, f.barOpacity);
    }

    void elasticLogoOvershoots()
    {
        // Samples the stretch before the logo settles in steps of 0.005. The scale ends at 1.0, so
        // a peak above 1.02 can only come from an overshoot; a plain ease would stop at 1.0.
        double peak = 0;
        for (double t = 0; t <= 0.45; t += 0.005)
            peak = qMax(peak, SplashFrame::at(t).logoScale);
        QVERIFY2(peak > 1.02, "the logo springs past its size before settling");
    }

    void tapsReachThePageOnlyOnceFaded_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("early") << 300 << false;
        QTest::newRow("1.9 s") << 1900 << false;
        // Together with the row before, this brackets the moment the page starts taking clicks:
        // after 1900 ms and no later than 2050 ms.
        QTest::newRow("2.05 s") << 2050 << true;
        QTest::newRow("after the run") << 2300 << true;
    }
    void tapsReachThePageOnlyOnceFaded()
    {
        QFETCH(int, ms);
        QFETCH(bool, reaches);
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        auto* button = new QPushButton(QStringLiteral("Sell"), page);
        button->setMinimumSize(300, 200);
        col->addWidget(button);
        // The splash takes the page in as a descendant; the mapTo() call below depends on that, as
        // it needs the splash to be an ancestor of the button.
        BrandSplash splash(page, BrandSplash::kDefaultMs);
        splash.resize(800, 600);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        splash.seek(ms);
        QSignalSpy clicks(button, &QPushButton::clicked);
        // Through the window, so the widget under the pointer is found as for a real tap.
        const QPoint at = button->mapTo(&splash, button->rect().center());
        QTest::mouseClick(splash.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicks.count(), reaches ? 1 : 0);
    }

    void runsOnceThenOnlyTheChild()
    {
        auto* page = new QWidget;
        BrandSplash splash(page, 120);
        splash.resize(400, 300);
        QVERIFY(splash.overlay());
        splash.show();
        // The 120 ms run plays out in real time, after which overlay() answers null.
        QTRY_VERIFY(!splash.overlay());
        QVERIFY(page->isVisible());
        splash.hide();
        splash.show();
        // Gives a second run time to put up an overlay, in case showing the splash again had
        // started one.
        QTest::qWait(30);
        QVERIFY(!splash.overlay());
    }

    void screenshots()
    {
        auto* page = new QWidget;
        page->setStyleSheet(QStringLiteral("background: #F4F6FB;"));
        BrandSplash splash(page, BrandSplash::kDefaultMs);
        splash.resize(1024, 700);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // Image files are written only when this variable is set; the pixel checks below run
        // either way.
        const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
        for (int ms : {0, 250, 700, 1300, 1900, 2080}) {
            splash.seek(ms);
            const QImage img = splash.grab().toImage();
            if (!dir.isEmpty())
                QVERIFY(img.save(QStringLiteral("%1/splash_%2ms.png").arg(dir).arg(ms)));
            // Top-left corner: the gradient's first colour while covered, the page once faded.
            const QColor corner = img.pixelColor(2, 2);
            // The page's own colour has a green value of 0xF6 = 246, so a green above 150 at 2080
            // ms means the page dominates, while a green below 130 with a strong blue means the
            // gradient still covers it.
            if (ms <= 1900)
                QVERIFY2(corner.blue() > 200 && corner.green() < 130, qPrintable(corner.name()));
            else
                QVERIFY2(corner.green() > 150, qPrintable(corner.name()));
        }
        // Around 0.7 s the logo tile and the title are up: the centre is no longer plain gradient.
        splash.seek(1300);
        const QImage img = splash.grab().toImage();
        // Counts light points around the centre (512, 350) of the 1024 x 700 splash: 424 columns
        // by 100 rows, as every second row is skipped. Each comparison adds 1 or 0.
        int light = 0;
        for (int x = 300; x < 724; ++x)
            for (int y = 250; y < 450; y += 2)
                light += img.pixelColor(x, y).lightness() > 200;
        QVERIFY2(light > 500, "logo and title are drawn");
    }
};

QTEST_MAIN(BrandSplashTest)
#include "tst_brand_splash.moc"
