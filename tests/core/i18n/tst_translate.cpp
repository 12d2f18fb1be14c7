// The lookup order of the Urdu translation, against the shipped tables; small hand-made
// tables where the order must be seen with distinct templates.
#include "core/i18n/language.h"
#include "core/i18n/phrase_book.h"
#include "core/i18n/translate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tovik;

namespace {

// Keeps the rules in the order given, which matters because the cases below depend on an earlier
// rule being tried before a later one.
QByteArray rulesJson(const QList<QPair<QString, QString>>& rules)
{
    QJsonArray a;
    for (const auto& [pattern, ur] : rules)
        a.append(QJsonObject{{QStringLiteral("pattern"), pattern}, {QStringLiteral("ur"), ur}});
    return QJsonDocument(a).toJson();
}

// The phrase table is fixed at two words whose translations are the same words in capitals, so a
// translated word shows at once in an expected text: Cash becomes CASH. Problems found while
// reading the tables are logged and do not fail the case here. A rule that was not accepted shows
// up as a wrong answer in the comparison that follows.
PhraseBook smallBook(const QList<QPair<QString, QString>>& rules)
{
    const QByteArray phrases = R"([{"en": "Cash", "ur": "CASH"}, {"en": "Card", "ur": "CARD"}])";
    QStringList problems;
    PhraseBook b = PhraseBook::fromJson(phrases, rulesJson(rules), &problems);
    if (!problems.isEmpty())
        qWarning() << problems;
    return b;
}

// The join expected between translated pieces: two blanks, the bullet, two blanks.
const QString kBulletJoin = QStringLiteral("  \u2022  ");

} // namespace

class TestTranslate : public QObject {
    Q_OBJECT

private slots:
    // Runs after each case and each data row. The language is set for the whole process, and a
    // failed check leaves its test function at once, so the reset stands here and not at the end
    // of a case.
    void cleanup() { setCurrentLanguage(QStringLiteral("en")); }

    void trFollowsTheLanguage()
    {
        const QString save = QStringLiteral("Save");
        setCurrentLanguage(QStringLiteral("en"));
        QCOMPARE(tovik::tr(save), save);
        QVERIFY(!isUrdu());
        setCurrentLanguage(QStringLiteral("ur"));
        QVERIFY(isUrdu());
        QCOMPARE(tovik::tr(save), trUr(save));
        // These two checks give the comparison above its meaning: had both functions returned the
        // English text, or nothing at all, that comparison would still have passed.
        QVERIFY(trUr(save) != save);
        QVERIFY(!trUr(save).isEmpty());
        // trUr answers Urdu whatever the language.
        const QString ur = trUr(save);
        setCurrentLanguage(QStringLiteral("en"));
        QCOMPARE(trUr(save), ur);
    }

    // Each row must come back exactly as it went in, blanks and line breaks included.
    void unchangedTexts_data()
    {
        QTest::addColumn<QString>("text");
        // A null string compares equal to an empty one, so this row accepts either as the answer.
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("Frobnicate the widget");
        // Differs from the known key "Save" in the first letter's case and in nothing else.
        QTest::newRow("case counts") << QStringLiteral("save");
        QTest::newRow("case counts in rules") << QStringLiteral("net 5");
        QTest::newRow("rules anchored at the start") << QStringLiteral("Gross Net 5");
        // "Card" has a translation of its own, so splitting at this bullet would change the second
        // half and the row would fail.
        QTest::newRow("bullet without blanks is no separator") << QStringLiteral("Frob\u2022Card");
        // Other cases look up "Sync now" as a line by itself. Here the empty line between the two
        // parts must stop the text from being taken apart.
        QTest::newRow("a blank line keeps the text whole") << QStringLiteral("Frob\n\nSync now");
        // When none of the lines has a translation, the text returns whole, with its line break in
        // place.
        QTest::newRow("no line translates") << QStringLiteral("Asad\nGeneral Store");
    }
    void unchangedTexts()
    {
        QFETCH(QString, text);
        QCOMPARE(trUr(text), text);
    }

    // The outer blanks are dropped from the answer as well: "  Save  " gives the same string as
    // "Save", with nothing around it.
    void wholeTextIsLookedUpTrimmed()
    {
        const QString ur = trUr(QStringLiteral("Save"));
        QCOMPARE(trUr(QStringLiteral("  Save  ")), ur);
        QCOMPARE(trUr(QStringLiteral("\tSave ")), ur);
        // A key that carries its own blanks is found as written.
        QVERIFY(trUr(QStringLiteral(" and ")) != QStringLiteral(" and "));
    }

    // A line without a translation stays as it is beside one that has one, and the pieces are
    // joined again with a single line break.
    void linesAreTranslatedOneByOne()
    {
        const QString shop = QStringLiteral("Asad General Store");
        QCOMPARE(trUr(QStringLiteral("Sync now\n") + shop), trUr(QStringLiteral("Sync now")) + u'\n' + shop);
        QCOMPARE(trUr(QStringLiteral("Sync now\nSave")),
                 trUr(QStringLiteral("Sync now")) + u'\n' + trUr(QStringLiteral("Save")));
        // The trimmed lookup comes before the lines, and the blanks are not put back.
        QCOMPARE(trUr(QStringLiteral("Save\n")), trUr(QStringLiteral("Save")));
    }

    void bullets()
    {
        // The expected strings are built from single lookups, so a change of wording in the
        // shipped table does not break this case.
        const QString cash = trUr(QStringLiteral("Cash"));
        const QString card = trUr(QStringLiteral("Card"));
        QCOMPARE(trUr(QStringLiteral("Cash  \u2022  Card")), cash + kBulletJoin + card);
        // Any run of blanks around the bullet is a separator; the join is always two blanks.
        QCOMPARE(trUr(QStringLiteral("Cash \u2022\tCard")), cash + kBulletJoin + card);
        // One known piece is enough to settle the text here; the unknown piece passes through in
        // English.
        QCOMPARE(trUr(QStringLiteral("Cash \u2022 Frob")), cash + kBulletJoin + QStringLiteral("Frob"));
    }

    void bulletsComeBeforeRules()
    {
        // A text with a number in it, so that its translation has to come from a rule rather than
        // from a fixed phrase.
        const QString first = QStringLiteral("Sale TILL1-0042 saved");
        const QString rest = QStringLiteral("Return PKR 50.00 to customer");
        // Needed for the comparisons below: if this piece did not translate, they could hold
        // without showing which step came first.
        QVERIFY(trUr(first) != first);
        // Each piece goes its own way; the rule written for the whole text is never tried.
        QCOMPARE(trUr(first + kBulletJoin + rest), trUr(first) + kBulletJoin + trUr(rest));
        // Starts with the same word as the piece above but is expected back in English, which
        // shows that one untranslated piece does not undo the other.
        const QString odd = QStringLiteral("Return it later");
        QCOMPARE(trUr(first + kBulletJoin + odd), trUr(first) + kBulletJoin + odd);
    }

    // The counterpart of the case above. Neither "Cart: 3 items" nor "PKR 450.00" translates as a
    // piece, so the text reaches the rules undivided, bullet included. The count and the amount
    // must survive, and the English word must not.
    void rulesWhenNoPieceTranslates()
    {
        const QString text = QStringLiteral("Cart: 3 items  \u2022  PKR 450.00");
        const QString out = trUr(text);
        QVERIFY(out != text);
        QVERIFY(out.contains(QStringLiteral("3")));
        QVERIFY(out.contains(QStringLiteral("PKR 450.00")));
        QVERIFY(!out.contains(QStringLiteral("items")));
    }

    // Texts that must be caught by a rule: the capture stays, the English words go.
    void rules_data()
    {
        QTest::addColumn<QString>("text");
        // A part of the input that must still stand in the answer, character for character.
        QTest::addColumn<QString>("kept");
        // An English word that must have disappeared; without it a text returned unchanged would
        // pass.
        QTest::addColumn<QString>("gone");
        QTest::newRow("count of bills") << QStringLiteral("12 bills") << QStringLiteral("12")
                                        << QStringLiteral("bills");
        QTest::newRow("name in a greeting")
            << QStringLiteral("Good morning, Asad") << QStringLiteral("Asad") << QStringLiteral("morning");
        QTest::newRow("optional letter") << QStringLiteral("Print 1 label") << QStringLiteral("1")
                                         << QStringLiteral("label");
        // Looking for "label" also catches a leftover "labels", so the same word serves both rows
        // of this pair.
        QTest::newRow("optional letter present")
            << QStringLiteral("Print 3 labels") << QStringLiteral("3") << QStringLiteral("label");
        QTest::newRow("escaped dots") << QStringLiteral("SMS sent. 1 credit left.") << QStringLiteral("1")
                                      << QStringLiteral("left");
        // The kept part leaves out the minus sign, so the row does not say how the template writes
        // it.
        QTest::newRow("optional blank, absent")
            << QStringLiteral("Discount -PKR 5.00") << QStringLiteral("PKR 5.00") << QStringLiteral("Discount");
        QTest::newRow("optional blank, present")
            << QStringLiteral("Discount - PKR 5.00") << QStringLiteral("PKR 5.00") << QStringLiteral("Discount");
        QTest::newRow("unknown barcode") << QStringLiteral("No product with barcode \"4006381333931\"")
                                         << QStringLiteral("\"4006381333931\"") << QStringLiteral("product");
        // The line break is part of the text the rule matches. The address sits in the first line
        // and the word that must go in the second, so both lines are checked.
        QTest::newRow("two-line rule") << QStringLiteral(
            "If an account matches, a code was sent to a@b.pk.\nEnter it below and choose a new password.")
                                       << QStringLiteral("a@b.pk") << QStringLiteral("password");
        // With nothing captured the kept text is empty, and every string contains the empty
        // string. The row therefore rests on the English word being gone.
        QTest::newRow("no groups") << QStringLiteral("your email") << QString() << QStringLiteral("email");
    }
    // Checks parts of the answer and not the full Urdu sentence, so the wording in the table can
    // change freely. On failure the whole answer is printed.
    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(QString, gone);
        const QString out = trUr(text);
        QVERIFY2(out.contains(kept), qPrintable(out));
        QVERIFY2(!out.contains(gone), qPrintable(out));
    }

    void capturedWordsInTheTableAreTranslated()
    {
        const QString out = trUr(QStringLiteral("Invoice TILL1-0042 (Card)"));
        QVERIFY2(out.contains(QStringLiteral("TILL1-0042")), qPrintable(out));
        QVERIFY2(out.contains(trUr(QStringLiteral("Card"))), qPrintable(out));
        // The check above would also hold if "Card" had no translation, since the lookup would
        // then return "Card" itself. This line rules that out.
        QVERIFY2(!out.contains(QStringLiteral("Card")), qPrintable(out));
        // Without a payment method the plain invoice rule answers.
        const QString plain = trUr(QStringLiteral("Invoice TILL1-0042 (Cheque)"));
        // The bracket stays attached to the number, so here the whole remainder was captured as
        // one piece.
        QVERIFY(plain.contains(QStringLiteral("TILL1-0042 (Cheque)")));
    }

    void templateMayPutTheSecondGroupFirst()
    {
        const QString out = trUr(QStringLiteral("You can return at most 2 of Sugar 1kg"));
        QVERIFY2(out.contains(QStringLiteral("Sugar 1kg")) && out.contains(QStringLiteral("2")), qPrintable(out));
        // The blank after the 2 is part of the search. If it is missing, indexOf gives -1 and the
        // comparison fails, so an answer without the number followed by a blank cannot pass.
        QVERIFY2(out.indexOf(QStringLiteral("Sugar 1kg")) < out.indexOf(QStringLiteral("2 ")), qPrintable(out));
    }

    // Hand-made rules where the choice of rule shows in the answer.
    void smallTables_data()
    {
        QTest::addColumn<QStringList>("rules"); // pattern, template, pattern, template ...
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Both patterns match "12 bills". The broader one stands first and must win, so the answer
        // is ANY[12] although the second rule fits the digits more closely.
        const QStringList bills{QStringLiteral("^(.+) bills$"), QStringLiteral("ANY[$1]"),
                                QStringLiteral("^(\\d+) bills$"), QStringLiteral("DIGITS[$1]")};
        QTest::newRow("first rule wins for a count")
            << bills << QStringLiteral("12 bills") << QStringLiteral("ANY[12]");
        // The capture "Cash" is itself a key of the small phrase table, so it is put into the
        // template as CASH.
        QTest::newRow("captured word from the table")
            << bills << QStringLiteral("Cash bills") << QStringLiteral("ANY[CASH]");
        // For "Pay by Card now!" the first group is Card, inserted as CARD, and the second is "
        // now" with its leading blank, which the answer keeps. For "Pay now!" the first group
        // matched nothing and $1 becomes empty, giving <| now>.
        const QStringList optional{QStringLiteral("^Pay(?: by (Card))?(.*)!$"), QStringLiteral("<$1|$2>")};
        QTest::newRow("group took part") << optional << QStringLiteral("Pay by Card now!")
                                         << QStringLiteral("<CARD| now>");
        QTest::newRow("group did not take part") << optional << QStringLiteral("Pay now!") << QStringLiteral("<| now>");
        // The phrase lookup trims the text, but the rules must not. Trimmed, "Net 5" with two line
        // breaks behind it would match this pattern and give N[5]; the row below expects the text
        // unchanged.
        const QStringList net{QStringLiteral("^Net (.+)$"), QStringLiteral("N[$1]")};
        QTest::newRow("whole text") << net << QStringLiteral("Net 5") << QStringLiteral("N[5]");
        // "$" alone would match before a final line break.
        QTest::newRow("not before a final line break")
            << net << QStringLiteral("Net 5\n\n") << QStringLiteral("Net 5\n\n");
        // The anchors bind to one side each: ^ to the Yes side and $ to the No side. One of the
        // two groups is therefore unset in each match, and the template names both so that
        // whichever took part fills the brackets.
        const QStringList either{QStringLiteral("^Yes (\\d)|No (\\d)$"), QStringLiteral("[$1$2]")};
        QTest::newRow("alternation, second side") << either << QStringLiteral("No 4") << QStringLiteral("[4]");
        QTest::newRow("alternation, first side") << either << QStringLiteral("Yes 3") << QStringLiteral("[3]");
        // A group as long as the whole text must not translate itself again and again.
        QTest::newRow("group is the whole text") << QStringList{QStringLiteral("^(.+)$"), QStringLiteral("<$1>")}
                                                 << QStringLiteral("Cashx") << QStringLiteral("<Cashx>");
    }
    void smallTables()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QList<QPair<QString, QString>> pairs;
        // Steps through the flat list two at a time: the four strings of the bills table become
        // the pairs at 0 and 2. A last pattern without a template would be left out.
        for (qsizetype i = 0; i + 1 < rules.size(); i += 2)
            pairs.append({rules.at(i), rules.at(i + 1)});
        // Asks the hand-made book directly, so neither the shipped tables nor the current language
        // plays a part.
        QCOMPARE(smallBook(pairs).translate(text), expected);
    }
};

// Needs no display: this variant starts a core application without the GUI part.
QTEST_GUILESS_MAIN(TestTranslate)
#include "tst_translate.moc"
