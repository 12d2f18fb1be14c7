// A language switch reaches the texts and the direction of the screens at once, under the
// real root; and Urdu renders right to left with joined letters.
#include "core/i18n/language.h"
#include "core/i18n/translate.h"
#include "core/session/session.h"
#include "core/startup/app_fonts.h"
#include "root/app_context.h"
#include "root/kelvora_app.h"
#include "root/navigator.h"
#include "root/placeholder_page.h"
#include "root/theme.h"
#include "screens/ui/text.h"
#include "support/test_env.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTextLayout>
#include <QtTest>

using namespace tovik;

namespace {

// Mean column of the pixels that differ from the background, as a share of the width.
double inkCentre(const QImage& img)
{
    // The top left pixel stands for the background, so nothing may be drawn there and the image
    // must not be empty.
    const QRgb bg = img.pixel(0, 0);
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != bg) {
                // Each ink pixel adds its column. Ink spread evenly over columns 300 to 479 of a
                // 480 wide image has a mean of 389.5, which gives about 0.81.
                sum += x;
                ++n;
            }
    // An image without ink gives -1, which fails a check for ink on the right instead of dividing
    // by zero.
    return n ? sum / n / img.width() : -1;
}

// Shapes the text as one line and returns the glyph indexes of its runs in order. Indexes are only
// comparable within the same font face.
QList<quint32> glyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    // The glyph runs come from laid out lines; without createLine() the result would be empty.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> out;
    for (const QGlyphRun& run : layout.glyphRuns())
        out += run.glyphIndexes();
    return out;
}

// Names the families that really drew the text. After font fallback these can differ from the
// family the font asks for.
QStringList runFamilies(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList out;
    for (const QGlyphRun& run : layout.glyphRuns())
        out << run.rawFont().familyName();
    return out;
}

// Screenshots for a person to look at go to $TOVIK_SCREENSHOT_DIR when it is set.
void saveShot(const QImage& img, const QString& name)
{
    const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
    // A failed save only warns, so a missing folder does not fail a test.
    if (!dir.isEmpty() && !img.save(dir + u'/' + name))
        qWarning("Could not save %s", qPrintable(name));
}

} // namespace

class TestLanguageSwitch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        captureSystemPalette();
        // Works on a copy of the application font, so size and weight stay and only the families
        // change. It is set before any test builds a widget.
        QFont font = QApplication::font();
        font.setFamilies(registerAppFonts());
        QApplication::setFont(font);
    }

    // Runs after each test and each data row, also when a check failed, so that Urdu or the dark
    // theme cannot leak into the next one.
    void cleanup()
    {
        setCurrentLanguage(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        applyTheme(false);
    }

    void textFollowsTheSwitchWithoutRebuild()
    {
        // Declared first, so it is destroyed last, after the root, the context and the session.
        test::TempSupportDir dir;
        auto session = test::loadedSession();
        AppContext ctx(*session);
        KelvoraApp root(ctx);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));

        auto* title = root.findChild<Text*>(QStringLiteral("pageTitle"));
        QVERIFY(title);
        // source() is the untranslated phrase. It is kept as the key for looking up the Urdu text
        // after the switch.
        const QString english = title->source();
        QCOMPARE(title->text(), english);
        QCOMPARE(root.layoutDirection(), Qt::LeftToRight);

        session->setLang(QStringLiteral("ur"));
        // Polls instead of comparing once, because the change may need a turn of the event loop.
        QTRY_COMPARE(title->text(), trUr(english));
        // A phrase whose Urdu equals its English would pass the comparison above; this line rules
        // that out.
        QVERIFY(title->text() != english);
        // The same element changed in place: nothing was rebuilt or restarted.
        QCOMPARE(root.findChild<Text*>(QStringLiteral("pageTitle")), title);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QTRY_COMPARE(root.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(title->layoutDirection(), Qt::RightToLeft);

        // Going back shows that the label translates from its source again and not from the Urdu
        // text it last showed.
        session->setLang(QStringLiteral("en"));
        QTRY_COMPARE(title->text(), english);
        QTRY_COMPARE(title->layoutDirection(), Qt::LeftToRight);
    }

    void pagesLayOutRightToLeft_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("firstOnTheRight");
        QTest::newRow("en") << QStringLiteral("en") << false;
        QTest::newRow("ur") << QStringLiteral("ur") << true;
    }
    void pagesLayOutRightToLeft()
    {
        QFETCH(QString, lang);
        QFETCH(bool, firstOnTheRight);
        test::TempSupportDir dir;
        auto session = test::loadedSession();
        AppContext ctx(*session);
        KelvoraApp root(ctx);
        root.resize(600, 400);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        session->setLang(lang);

        // A page pushed after the switch, as any screen is.
        auto* page = new QWidget;
        // Qt mirrors a horizontal box under right to left, so the widget added first gets the
        // larger x in Urdu.
        auto* row = new QHBoxLayout(page);
        auto* first = new Text(QStringLiteral("Cash"), page);
        auto* second = new Text(QStringLiteral("Card"), page);
        row->addWidget(first);
        row->addWidget(second);
        root.navigator()->push(page);
        // Qualified on purpose: inside a QObject class a plain tr would find QObject::tr.
        QCOMPARE(first->text(), tovik::tr(QStringLiteral("Cash")));
        // Before the layout both labels sit at x 0, and 0 > 0 is false, which is the answer
        // expected for English. So the page must be on screen first.
        QTRY_VERIFY(first->isVisible() && first->width() > 0);
        QTRY_COMPARE(first->x() > second->x(), firstOnTheRight);
        saveShot(root.grab().toImage(), QStringLiteral("root_row_%1.png").arg(lang));
    }

    void urduRendersJoinedAndRightAligned_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void urduRendersJoinedAndRightAligned()
    {
        QFETCH(bool, dark);
        // No session or root takes part in this test, so language, direction and theme are set by
        // hand, before the page is built.
        setCurrentLanguage(QStringLiteral("ur"));
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        applyTheme(dark);

        PlaceholderPage home(QStringLiteral("HomeScreen"), QStringLiteral("Dashboard"));
        home.resize(480, 360);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // grab() renders the page although it is never shown.
        saveShot(home.grab().toImage(), QStringLiteral("home_ur_%1.png").arg(theme));
        auto* title = home.findChild<Text*>(QStringLiteral("pageTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), trUr(QStringLiteral("Dashboard")));

        // Urdu letters come from the Naskh face and take their joined forms.
        const QFont font = title->font();
        // Beh and lam. Followed by lam, beh takes its initial form, so the glyph of the lone beh
        // must be missing from the pair.
        const QString beh(QChar(0x0628)), lam(QChar(0x0644));
        const QList<quint32> alone = glyphs(beh, font);
        const QList<quint32> joined = glyphs(beh + lam, font);
        // Exactly one glyph is needed, since alone.first() stands for the whole isolated letter
        // below.
        QCOMPARE(alone.size(), 1);
        QVERIFY(!joined.isEmpty());
        QVERIFY(!joined.contains(alone.first()));
        QVERIFY2(runFamilies(title->text(), font).join(u' ').contains(QStringLiteral("Naskh")),
                 qPrintable(runFamilies(title->text(), font).join(u',')));

        // A leading-aligned text sits on the right.
        QWidget strip;
        strip.resize(480, 40);
        auto* line = new Text(QStringLiteral("Sync now"), &strip);
        line->setGeometry(0, 0, 480, 40);
        // Qt treats AlignLeft as the leading side and flips it under right to left, unless
        // AlignAbsolute is added.
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const QImage stripShot = strip.grab().toImage();
        saveShot(stripShot, QStringLiteral("leading_ur_%1.png").arg(theme));
        // Centred text would give about 0.5; here the mean column has to lie beyond 288 of 480.
        QVERIFY(inkCentre(stripShot) > 0.6);
    }
};

QTEST_MAIN(TestLanguageSwitch)
#include "tst_language_switch.moc"
