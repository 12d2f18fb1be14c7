// Checks on the shipped Urdu tables, and that broken tables are reported.
#include "core/i18n/phrase_book.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace tovik;

namespace {

// Reads a table from the resources built into the program. A missing one ends the run through
// qFatal, since checks on an empty table would tell nothing.
QByteArray shipped(const char* name)
{
    QFile f(QStringLiteral(":/assets/data/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing %s", name);
    return f.readAll();
}

// Text that does not parse gives an empty array here, not an error; the tests that need a full
// table also check its size or the reported problems.
QJsonArray shippedArray(const char* name) { return QJsonDocument::fromJson(shipped(name)).array(); }

// Every area's added texts of one kind, joined in load order.
QJsonArray shippedExtras(const char* kind)
{
    // The files are appended in the order extraFiles gives them, and entries keep their order
    // within each file. Duplicates are kept, so that applicationTextsLoadCleanly can find them.
    QJsonArray all;
    for (const QString& name : PhraseBook::extraFiles(QLatin1String(kind)))
        for (const QJsonValue& v : shippedArray(name.toUtf8().constData()))
            all.append(v);
    return all;
}

// Turns the merged entries back into JSON text, because fromJson takes bytes and not arrays.
QByteArray joined(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// Gives one text per entry, and an empty one where the key is absent, so position n in the list is
// entry n of the table. ruleOrder relies on this.
QStringList column(const QJsonArray& a, const char* key)
{
    QStringList out;
    for (const QJsonValue& v : a)
        out << v.toObject().value(QLatin1String(key)).toString();
    return out;
}

// Sound one-entry tables. Each broken case pairs one of them with a faulty table, so the expected
// problem can only come from the faulty side.
const QByteArray kGoodPhrases = "[{\"en\": \"Save\", \"ur\": \"x\"}]";
const QByteArray kGoodRules = "[{\"pattern\": \"^Net (.+)$\", \"ur\": \"x $1\"}]";

} // namespace

// Holds two kinds of checks: on the real tables, read raw as JSON and through PhraseBook, and on
// small broken tables that must be reported. The counts and positions are fixed on purpose, so a
// change to the listed tables must be matched here.
class TestPhraseData : public QObject {
    Q_OBJECT

private slots:
    void applicationTextsLoadCleanly()
    {
        QStringList problems;
        // Makes sure the list of added files is not empty, since the checks on added texts would
        // then pass without looking at anything.
        QVERIFY(PhraseBook::extraFiles(QStringLiteral("phrases")).contains(QStringLiteral("phrases_app_ur.json")));
        // The added texts are loaded without the listed ones, so a problem found here belongs to
        // them.
        const PhraseBook b =
            PhraseBook::fromJson(joined(shippedExtras("phrases")), joined(shippedExtras("rules")), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(b.phraseCount() > 0);
        // Composed lines whose pieces are split at the bullet come out wholly in Urdu.
        const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
        for (const char* text : {"Cashier  •  2 permissions", "Manager  •  11 permissions",
                                 "Sale 261219-A1B-003 saved  •  Return PKR 77.50 to customer",
                                 "Complete  •  return 4,277.53", "12 waiting to sync", "3 items  •  PKR 450.00"}) {
            // The standard book is used because these lines may need phrases and rules from both
            // the listed and the added tables.
            QString ur = PhraseBook::standard().translate(QString::fromUtf8(text));
            // The currency code stays in Latin letters in the Urdu too, so it is taken out before
            // the search.
            ur.remove(QStringLiteral("PKR"));
            QVERIFY2(!latinWord.match(ur).hasMatch(), qPrintable(ur));
        }
        // Nothing the listed table holds is written twice.
        const QStringList listed = column(shippedArray("phrases_ur.json"), "en");
        const QStringList added = column(shippedExtras("phrases"), "en");
        for (const QString& key : added)
            QVERIFY2(!listed.contains(key), qPrintable(key));
        // Nor twice among the areas' files.
        QCOMPARE(QSet<QString>(added.begin(), added.end()).size(), added.size());
    }

    void shippedTablesLoadWithoutProblems()
    {
        QStringList problems;
        const PhraseBook b = PhraseBook::fromJson(shipped("phrases_ur.json"), shipped("rules_ur.json"), &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(b.phraseCount(), 494);
        QCOMPARE(b.ruleCount(), 82);
        // The raw arrays have the same sizes as the loaded book, so loading left no entry out.
        QCOMPARE(shippedArray("phrases_ur.json").size(), 494);
        QCOMPARE(shippedArray("rules_ur.json").size(), 82);
        // The application's own later texts come on top of the listed ones.
        QCOMPARE(PhraseBook::standard().phraseCount(), 494 + shippedExtras("phrases").size());
        QCOMPARE(PhraseBook::standard().ruleCount(), 82 + shippedExtras("rules").size());
    }

    void knownKeys_data()
    {
        QTest::addColumn<QString>("key");
        // Blanks are part of a key: " and " and "Sale " keep theirs, and the bullets have two on
        // each side. Trimming either the table or the lookup would lose these entries.
        for (const char* k : {"Dashboard", "Tovik POS", "x", " and ", "Sale ", "Enter the 6-digit code ",
                              "Point of sale  \u2022  Stock  \u2022  Credit  \u2022  Reports", "Paid in full  \u2713",
                              "Test scanner sound", "PKR", "Login required"})
            QTest::newRow(k) << QString::fromUtf8(k);
        QTest::newRow("label printer tips")
            << QStringLiteral("Tips: on Windows install the label printer driver and use \"Windows printer\". On "
                              "Android pair the printer in phone Bluetooth settings first. If a Bluetooth printout "
                              "is blank or inverted, switch the printer language. Barcodes that are valid EAN-13 "
                              "print as EAN-13, anything else as Code 128.");
    }
    void knownKeys()
    {
        QFETCH(QString, key);
        // Asks for the key itself rather than a translation, because a missing phrase can come
        // back as its English text and look like an answer.
        QVERIFY2(PhraseBook::standard().hasPhrase(key), qPrintable(key));
    }

    void twoKeysCarryQuotationMarks()
    {
        const QStringList keys = column(shippedArray("phrases_ur.json"), "en");
        // Counts the keys that hold a quotation mark, not the marks: a key with a quoted pair
        // counts once.
        QCOMPARE(keys.filter(QStringLiteral("\"")).size(), 2);
    }

    void ruleOrder()
    {
        const QStringList p = column(shippedArray("rules_ur.json"), "pattern");
        QCOMPARE(p.first(), QStringLiteral("^credit (.+)$"));
        QCOMPARE(p.last(), QStringLiteral("^your mobile$"));
        // "Invoice 12 (Cash)" fits both patterns. If the general one were taken, its group would
        // be "12 (Cash)" and the payment word would not be captured on its own.
        QVERIFY(p.indexOf(QStringLiteral("^Invoice (.+) \\((Cash|Card|Credit|Wallet)\\)$"))
                < p.indexOf(QStringLiteral("^Invoice (.+)$")));
        // "12 bills" fits both of these as well, and here the broader pattern stands first.
        QVERIFY(p.indexOf(QStringLiteral("^(.+) bills$")) < p.indexOf(QStringLiteral("^(\\d+) bills$")));
        QVERIFY(p.indexOf(QStringLiteral("^Sale (.+) saved$")) >= 0);
        const qsizetype sms = p.indexOf(QStringLiteral("^(\\d+) characters = (\\d+) SMS  \u2022  you have (\\d+)$"));
        // Needed before the neighbours are read: for a missing pattern indexOf gives -1, and sms +
        // 1 would then point at entry 0.
        QVERIFY(sms >= 0);
        QCOMPARE(p.at(sms + 1), QStringLiteral("^No product with barcode \"(.+)\"$"));
        QVERIFY(p.at(sms + 2).startsWith(QStringLiteral("^If an account matches")));
    }

    // Every captured name or amount shows up again in the Urdu template.
    void templatesUseEveryGroup()
    {
        for (const QJsonValue& v : shippedArray("rules_ur.json")) {
            const QString pattern = v[QLatin1String("pattern")].toString();
            const QString ur = v[QLatin1String("ur")].toString();
            // Choices in brackets count as groups too: the Invoice pattern with the payment kinds
            // has two, so its Urdu must hold both $1 and $2.
            const int groups = QRegularExpression(pattern).captureCount();
            for (int g = 1; g <= groups; ++g)
                QVERIFY2(ur.contains(QLatin1Char('$') + QString::number(g)), qPrintable(pattern));
        }
    }

    // Shop tills show Western digits: the Urdu keeps every number of the English and uses no
    // Arabic-Indic digits; and nothing is left in English by mistake.
    void urduTexts()
    {
        // Without the Unicode option, \d matches only 0 to 9, so this finds Western digits alone.
        static const QRegularExpression number(QStringLiteral("\\d+"));
        // Two ranges are needed, as Unicode has one set of these digits for Arabic and another for
        // Persian and Urdu.
        static const QRegularExpression easternDigit(QStringLiteral("[\u0660-\u0669\u06F0-\u06F9]"));
        // The only keys whose Urdu may equal the English; any other match is taken as a text
        // nobody translated.
        const QStringList sameInBoth{QStringLiteral("SMS"), QStringLiteral("TSPL")};
        for (const QJsonValue& v : shippedArray("phrases_ur.json")) {
            const QString en = v[QLatin1String("en")].toString();
            const QString ur = v[QLatin1String("ur")].toString();
            QVERIFY2(!ur.contains(easternDigit), qPrintable(en));
            QVERIFY2(ur != en || sameInBoth.contains(en), qPrintable(en));
            // Takes each run of digits as one number: a key with "EAN-13" needs "13" in the Urdu,
            // wherever it stands in the sentence.
            for (auto it = number.globalMatch(en); it.hasNext();)
                QVERIFY2(ur.contains(it.next().captured()), qPrintable(en));
        }
    }

    void brokenTablesAreReported_data()
    {
        QTest::addColumn<QByteArray>("phrases");
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("problem");
        QTest::newRow("key without Urdu")
            << QByteArray("[{\"en\": \"Save\"}]") << kGoodRules << QStringLiteral("\"Save\": no Urdu text");
        QTest::newRow("blank Urdu") << QByteArray("[{\"en\": \"Save\", \"ur\": \"  \"}]") << kGoodRules
                                    << QStringLiteral("no Urdu text");
        QTest::newRow("key twice") << QByteArray(
            "[{\"en\": \"Save\", \"ur\": \"a\"}, {\"en\": \"Save\", \"ur\": \"b\"}]")
                                   << kGoodRules << QStringLiteral("listed twice");
        QTest::newRow("table not JSON") << QByteArray("[{") << kGoodRules << QStringLiteral("not a JSON array");
        // The pattern has groups 1 and 2 only, so $3 could never be filled.
        QTest::newRow("group the pattern lacks")
            << kGoodPhrases << QByteArray("[{\"pattern\": \"^(.+) of (.+)$\", \"ur\": \"$3 $1\"}]")
            << QStringLiteral("names $3 but the pattern has 2 group(s)");
        // Groups count from 1 here, so $0 is reported although the pattern itself is sound.
        QTest::newRow("group zero") << kGoodPhrases << QByteArray("[{\"pattern\": \"^Net (.+)$\", \"ur\": \"$0\"}]")
                                    << QStringLiteral("names $0");
        QTest::newRow("pattern does not compile")
            << kGoodPhrases << QByteArray("[{\"pattern\": \"^Net (.+$\", \"ur\": \"$1\"}]")
            << QStringLiteral("does not compile");
        QTest::newRow("pattern not anchored")
            << kGoodPhrases << QByteArray("[{\"pattern\": \"Net (.+)\", \"ur\": \"$1\"}]")
            << QStringLiteral("not anchored");
        QTest::newRow("rule without Urdu")
            << kGoodPhrases << QByteArray("[{\"pattern\": \"^Net (.+)$\"}]") << QStringLiteral("no Urdu template");
    }
    void brokenTablesAreReported()
    {
        QFETCH(QByteArray, phrases);
        QFETCH(QByteArray, rules);
        QFETCH(QString, problem);
        QStringList problems;
        const PhraseBook b = PhraseBook::fromJson(phrases, rules, &problems);
        // The messages are joined and searched for a part, so a row need not give the full
        // wording.
        QVERIFY2(problems.join(u'\n').contains(problem), qPrintable(problems.join(u'\n')));
        // A faulty entry is left out rather than used half-made: English shows instead of a blank.
        QVERIFY(!b.translate(QStringLiteral("Save")).trimmed().isEmpty());
        // Each faulty rule table holds a single rule, so dropping it leaves 0; the good table
        // beside broken phrases still gives its 1.
        QCOMPARE(b.ruleCount(), rules == kGoodRules ? 1 : 0);
    }
};

// Runs with a QCoreApplication and no window system, which is enough for reading resources and
// matching text.
QTEST_GUILESS_MAIN(TestPhraseData)
#include "tst_phrase_data.moc"
