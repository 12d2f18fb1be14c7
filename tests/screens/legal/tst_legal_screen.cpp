/*
 * Checks the terms and privacy screens against a local HTTP server that gives scripted answers for
 * /api/legal. Env joins a temporary folder, a loaded session and that server; its open() shows a
 * screen and waits for the request, after which the helpers read headings and date back from the
 * labels. The answer has to be scripted before open(), because the screen asks by itself. The
 * cases run from the built-in texts through failed, partial and good answers to the language
 * switch, the links and the pictures. Language and layout direction are shared by the whole
 * application, so they are put back after each row.
 */
#include "core/i18n/language.h"
#include "core/session/session.h"
#include "root/navigator.h"
#include "root/theme.h"
#include "screens/legal_screen/legal_body.h"
#include "screens/legal_screen/legal_links.h"
#include "screens/legal_screen/legal_screen.h"
#include "support/app_fonts_for_tests.h"
#include "support/scripted_http_server.h"
#include "support/test_env.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace tovik;
using tovik::test::ScriptedHttpServer;

namespace {

// Members are built in this order and destroyed in reverse, so the folder is there before the
// session loads and outlives it. Each test makes its own Env and so starts with a new folder,
// session and server.
struct Env {
    test::TempSupportDir dir;
    std::unique_ptr<Session> session = test::loadedSession();
    ScriptedHttpServer server;
    // The constructor body runs after all members are built, so the server can already tell its
    // address.
    Env() { session->setBaseUrl(server.baseUrl()); }

    // Opens a screen and waits until its call to the service has been answered.
    std::unique_ptr<LegalScreen> open(bool terms)
    {
        // Counted before the screen exists, so a request sent from its constructor is not missed.
        // Comparing with this count also makes a second open() on the same Env wait for a new
        // request.
        const qsizetype before = server.requests().size();
        auto screen = std::make_unique<LegalScreen>(*session, terms);
        screen->resize(800, 900);
        screen->show();
        // Waits up to 5 seconds. A timeout only warns, and the checks of the calling test decide
        // the result.
        if (!QTest::qWaitFor([&] { return server.requests().size() > before; }, 5000))
            qWarning("the screen never asked for the legal texts");
        // A recorded request does not mean that the answer has reached the screen; this runs the
        // event loop a little longer for it.
        QTest::qWait(50);
        return screen;
    }
};

// The text as read, without the invisible direction marks.
QString readable(QString text)
{
    // Left-to-right mark, first strong isolate and pop isolate. Left in, they would make "1.
    // Acceptance" differ from the plain string in a test. The text is a copy, so the label keeps
    // its marks.
    for (const char16_t mark : {u'\u200E', u'\u2068', u'\u2069'})
        text.remove(QChar(mark));
    return text;
}

// One entry for each section in the order found. A section without a heading gives an empty
// string, so positions still match section numbers.
QStringList headings(const LegalScreen& s)
{
    QStringList out;
    for (QLabel* l : s.findChildren<QLabel*>(QStringLiteral("legalHeading")))
        out << readable(l->text());
    return out;
}

// Returns the whole line with its "Last updated: " lead, so tests compare either all of it or only
// its end.
QString updatedLine(const LegalScreen& s)
{
    return readable(s.findChild<QLabel*>(QStringLiteral("legalUpdated"))->text());
}

} // namespace

class LegalScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { test::useAppFonts(); }
    // Runs after each row, also after a failed check, so an Urdu row cannot change what the next
    // one reads.
    void cleanup()
    {
        setCurrentLanguage(QStringLiteral("en"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The lists fix both wording and order: 11 headings for the terms, 10 for privacy. The screen
    // tests below count on the same numbers, so a new section has to be added in both places.
    void builtinDocuments_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QStringList>("english");
        QTest::newRow("terms") << true
                               << QStringList{QStringLiteral("Acceptance"),
                                              QStringLiteral("Your account"),
                                              QStringLiteral("Using the service"),
                                              QStringLiteral("Your data"),
                                              QStringLiteral("SMS credits and payments"),
                                              QStringLiteral("Messages"),
                                              QStringLiteral("Availability and backups"),
                                              QStringLiteral("No warranty and liability"),
                                              QStringLiteral("Suspension and ending"),
                                              QStringLiteral("Changes"),
                                              QStringLiteral("Governing law")};
        QTest::newRow("privacy") << false
                                 << QStringList{QStringLiteral("Who we are"),
                                                QStringLiteral("What we collect"),
                                                QStringLiteral("How we use it"),
                                                QStringLiteral("Who we share it with"),
                                                QStringLiteral("Your data on your device"),
                                                QStringLiteral("Keeping and deleting data"),
                                                QStringLiteral("Security"),
                                                QStringLiteral("Children"),
                                                QStringLiteral("Changes"),
                                                QStringLiteral("Contact")};
    }
    void builtinDocuments()
    {
        QFETCH(bool, terms);
        QFETCH(QStringList, english);
        // The second argument picks the Urdu text. Neither a server nor a widget is needed for
        // this.
        const LegalDocument en = LegalDocument::builtin(terms, false);
        const LegalDocument ur = LegalDocument::builtin(terms, true);
        QStringList got;
        for (const auto& s : en.sections) {
            got << s.first;
            // Each section is a pair of heading and body; the length limit catches a body left
            // empty or as a stub.
            QVERIFY2(s.second.size() > 80, qPrintable(s.first));
        }
        QCOMPARE(got, english);
        QCOMPARE(en.updated, QStringLiteral("21 November 2026"));
        // Sections are numbered on screen, so both languages need the same count for a number to
        // mean the same section.
        QCOMPARE(ur.sections.size(), en.sections.size());
        for (const auto& s : ur.sections) {
            QVERIFY(!s.first.isEmpty() && s.second.size() > 60);
            // Farsi yeh or alef must occur in the body, so an English paragraph left in the Urdu
            // document fails here.
            QVERIFY2(s.second.contains(QChar(0x06CC)) || s.second.contains(QChar(0x0627)), qPrintable(s.first));
        }
        QVERIFY(ur.updated.contains(QStringLiteral("نومبر")));
    }

    void offlineFirstUseShowsBuiltinTerms()
    {
        Env env;
        // Neither the status nor the body is usable: a 503 with HTML where JSON belongs. The
        // screen has to stay on its built-in text.
        env.server.onJson(QStringLiteral("/api/legal"), 503, "<html>down</html>");
        auto screen = env.open(true);
        QCOMPARE(updatedLine(*screen), QStringLiteral("Last updated: 21 November 2026"));
        const QStringList h = headings(*screen);
        QCOMPARE(h.size(), 11);
        // The number is added by the screen; the document itself holds just "Acceptance".
        QCOMPARE(h.first(), QStringLiteral("1. Acceptance"));
        QCOMPARE(h.last(), QStringLiteral("11. Governing law"));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("legalTitle"))->text(), QStringLiteral("Terms of Service"));
    }

    void languageSwitchShowsTheOtherBuiltinText()
    {
        Env env;
        env.server.onJson(QStringLiteral("/api/legal"), 503, "{}");
        auto screen = env.open(true);
        // Read before the switch, so the Urdu heading below can only come from the event.
        QCOMPARE(headings(*screen).value(0), QStringLiteral("1. Acceptance"));
        setCurrentLanguage(QStringLiteral("ur"));
        // No root window passes the change on here, so the event is sent by hand. sendEvent()
        // returns after the screen has handled it, which is why the checks below need no waiting.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(screen.get(), &change);
        QCOMPARE(headings(*screen).value(0), QStringLiteral("1. قبولیت"));
        QVERIFY(updatedLine(*screen).endsWith(LegalDocument::builtin(true, true).updated));
    }

    // The first screen gets the texts from the server; a second one, with the service out of
    // reach, must show the same texts.
    void fetchedTextsAreShownAndKeptForOffline()
    {
        Env env;
        // A document is a list of heading and body pairs. The second pair has no heading and the
        // third holds markup, for the checks below.
        env.server.onJson(QStringLiteral("/api/legal"), 200,
                          R"({"privacy":[["Data","We keep little."],["","Read on."],["Scope","<b>All</b> shops"]],)"
                          R"("updated":"1 May 2027"})");
        {
            auto screen = env.open(false);
            // The section without a heading still uses up number 2, so "Scope" becomes 3.
            QTRY_COMPARE(headings(*screen),
                         (QStringList{QStringLiteral("1. Data"), QString(), QStringLiteral("3. Scope")}));
            QCOMPARE(updatedLine(*screen), QStringLiteral("Last updated: 1 May 2027"));
            // Service text is shown as text, not as markup.
            const auto bodies = screen->findChildren<LegalBody*>(QStringLiteral("legalBody"));
            QCOMPARE(bodies.last()->text(), QStringLiteral("<b>All</b> shops"));
        }
        // The new address refuses connections, so these texts can only be the ones kept from the
        // first screen.
        env.session->setBaseUrl(ScriptedHttpServer::refusedBaseUrl());
        // Built directly and not through open(), which would wait its full 5 seconds for a request
        // the server never gets.
        LegalScreen offline(*env.session, false);
        offline.show();
        QTRY_COMPARE(headings(offline).value(0), QStringLiteral("1. Data"));
        QCOMPARE(updatedLine(offline), QStringLiteral("Last updated: 1 May 2027"));
    }

    void answerWithoutTheDocumentKeepsTheBuiltinOne_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("firstHeading");
        QTest::addColumn<bool>("builtinDate");
        // The answer has no terms_ur, so the Urdu reader keeps the built-in Urdu text, and its
        // date too, although the answer carries "1 May 2027".
        QTest::newRow("urdu, only english terms")
            << QStringLiteral("ur") << QByteArray(R"({"terms":[["Use","Be fair."]],"updated":"1 May 2027"})")
            << QStringLiteral("1. قبولیت") << true;
        // A value of the wrong type, or an empty list in the next row, drops the date of the
        // answer as well: "x" must not show up beside the built-in text.
        QTest::newRow("terms not a list") << QStringLiteral("en") << QByteArray(R"({"terms":"soon","updated":"x"})")
                                          << QStringLiteral("1. Acceptance") << true;
        QTest::newRow("terms empty") << QStringLiteral("en") << QByteArray(R"({"terms":[],"updated":"x"})")
                                     << QStringLiteral("1. Acceptance") << true;
        // The fetched text is used even without a date; the line then falls back to the built-in
        // date.
        QTest::newRow("terms without a date") << QStringLiteral("en") << QByteArray(R"({"terms":[["Use","Be fair."]]})")
                                              << QStringLiteral("1. Use") << true;
        // Urdu has its own keys for text and date. This is the one row where the built-in date
        // must be gone.
        QTest::newRow("urdu terms with urdu date")
            << QStringLiteral("ur")
            << QByteArray(R"({"terms_ur":[["استعمال","ایمانداری سے"]],"updated":"x","updated_ur":"یکم مئی"})")
            << QStringLiteral("1. استعمال") << false;
    }
    void answerWithoutTheDocumentKeepsTheBuiltinOne()
    {
        QFETCH(QString, lang);
        QFETCH(QByteArray, answer);
        QFETCH(QString, firstHeading);
        QFETCH(bool, builtinDate);
        Env env; // loading the session restores English
        setCurrentLanguage(lang);
        env.server.onJson(QStringLiteral("/api/legal"), 200, answer);
        auto screen = env.open(true);
        // Where the built-in heading is expected this passes at the first look, so it is the wait
        // inside open() that gives the answer time to arrive.
        QTRY_COMPARE(headings(*screen).value(0), firstHeading);
        const QString date = LegalDocument::builtin(true, lang == QLatin1String("ur")).updated;
        // Compares two booleans, so the same line checks that the built-in date is there or that
        // it is not.
        QCOMPARE(updatedLine(*screen).endsWith(date), builtinDate);
    }

    void linksOpenTheDocuments_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("terms");
        QTest::newRow("terms") << QStringLiteral("terms") << true;
        QTest::newRow("privacy") << QStringLiteral("privacy") << false;
    }
    void linksOpenTheDocuments()
    {
        QFETCH(QString, link);
        QFETCH(bool, terms);
        Env env;
        Navigator nav;
        // The links sit on a page inside a Navigator because following one has to push the legal
        // screen there.
        auto* form = new QWidget;
        auto* links = new LegalLinks(*env.session, form);
        nav.setFirstPage(form);
        nav.show();
        QVERIFY(links->text().contains(QStringLiteral("Privacy Policy")));
        QVERIFY(links->text().contains(QStringLiteral("By continuing you agree to the ")));
        // Emitting the signal spares the test from finding the link's place in the text. The slot
        // runs at once, so the depth can be checked on the next line.
        emit links->linkActivated(link);
        QCOMPARE(nav.depth(), 2);
        // The cast gives null for any other kind of page, and the check below stops the test
        // before it is used.
        auto* screen = qobject_cast<LegalScreen*>(nav.currentWidget());
        QVERIFY(screen);
        QCOMPARE(screen->isTerms(), terms);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("back")), Qt::LeftButton);
        QCOMPARE(nav.depth(), 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        QTest::newRow("en light") << QStringLiteral("en") << false;
        QTest::newRow("en dark") << QStringLiteral("en") << true;
        QTest::newRow("ur light") << QStringLiteral("ur") << false;
        QTest::newRow("ur dark") << QStringLiteral("ur") << true;
    }
    void screenshots()
    {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        Env env;
        setCurrentLanguage(lang);
        // Set before the screen is built, since no root window is here to turn the direction with
        // the language.
        QGuiApplication::setLayoutDirection(lang == QLatin1String("ur") ? Qt::RightToLeft : Qt::LeftToRight);
        applyTheme(dark);
        // With a failing service the pictures show the built-in privacy text and do not depend on
        // an answer.
        env.server.onJson(QStringLiteral("/api/legal"), 503, "{}");
        auto screen = env.open(false);
        const QImage img = screen->grab().toImage();
        const QString dir = qEnvironmentVariable("TOVIK_SCREENSHOT_DIR");
        // The folder must exist already, as QImage::save() does not create it. Once a folder is
        // named, a failed save fails the test.
        if (!dir.isEmpty())
            QVERIFY(img.save(QStringLiteral("%1/legal_%2_%3.png")
                                 .arg(dir, lang, dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        // Takes a pixel in the middle, 4 above the bottom edge, to see that the page colour of the
        // theme reaches that far down.
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() - 4), currentTheme().page);
        QCOMPARE(headings(*screen).size(), 10);
        // Every paragraph gets the height its wrapped lines need: nothing is cut off.
        for (LegalBody* b : screen->findChildren<LegalBody*>(QStringLiteral("legalBody")))
            QVERIFY(b->height() >= b->heightForWidth(b->width()));
        // The window is 800 wide, but the text column has to stop at 700 to keep lines readable,
        // while still using more than 600.
        const QWidget* column = screen->findChildren<LegalBody*>().first()->parentWidget();
        QVERIFY(column->width() <= 700 && column->width() > 600);
        // cleanup() puts back language and direction but not the theme, so that is done here.
        applyTheme(false);
    }
};

QTEST_MAIN(LegalScreenTest)
#include "tst_legal_screen.moc"
