// Every section screen, walked in Urdu through the section registry (so screens added later
// join by themselves): no visible text may still be English. Latin letters are allowed only
// in shop data the test put into the store or the preferences, in currency and tax codes, and
// in the Latin words the Urdu texts themselves use (PIN, SMS...).

#include "core/i18n/phrase_book.h"
#include "core/i18n/translate.h"
#include "screens/shots.h"
#include "screens/till_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

using namespace tovik;
using tovik::test::Till;

namespace {

const QStringList kShopData{QStringLiteral("Shukriya, phir tashreef laiye"),
                            QStringLiteral("Madina General Store"),
                            QStringLiteral("Asad General Store"),
                            QStringLiteral("Asad"),
                            QStringLiteral("Basmati Rice 5kg"),
                            QStringLiteral("Nestle Milkpak 1L"),
                            QStringLiteral("Grocery"),
                            QStringLiteral("Dairy"),
                            QStringLiteral("Kamran Traders"),
                            QStringLiteral("Staff 1"),
                            QStringLiteral("PKR"),
                            QStringLiteral("GST"),
                            QStringLiteral("pcs")};

// The Latin words the Urdu texts use on purpose.
QSet<QString> latinWordsOfUrdu()
{
    QSet<QString> words;
    const QRegularExpression latin(QStringLiteral("[A-Za-z][A-Za-z0-9.+/_-]*"));
    for (const QString& file : QStringList{QStringLiteral("phrases_ur.json"), QStringLiteral("rules_ur.json")}
                                   + PhraseBook::extraFiles(QStringLiteral("phrases"))
                                   + PhraseBook::extraFiles(QStringLiteral("rules"))) {
        QFile f(QStringLiteral(":/assets/data/") + file);
        f.open(QIODevice::ReadOnly);
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
            auto it = latin.globalMatch(v.toObject().value(QLatin1String("ur")).toString());
            while (it.hasNext())
                words.insert(it.next().captured());
        }
    }
    // A language's own name is never translated ("English" on the language switch).
    words.insert(QStringLiteral("English"));
    return words;
}

// What is left of a text once shop data, allowed words, numbers and marks are taken out.
// `folder` is the test's own support folder, which the backup settings show as it is.
QString english(QString text, const QSet<QString>& allowed, const QString& folder)
{
    text = withoutIsolates(text);
    text.replace(QRegularExpression(QRegularExpression::escape(folder) + QStringLiteral("\\S*")), QStringLiteral(" "));
    for (const QString& d : kShopData)
        if (text.trimmed().size() == 1 && d.startsWith(text.trimmed())) // an avatar's initial
            return {};
    for (const QString& d : kShopData)
        text.replace(d, QStringLiteral(" "));
    const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9.+/_'-]*"));
    QStringList left;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QString w = it.next().captured();
        QString bare = w;
        while (!bare.isEmpty() && !bare.back().isLetterOrNumber())
            bare.chop(1);
        // Key names on the keyboard (F8, F12, Esc) read the same in every language.
        static const QRegularExpression key(QStringLiteral("^(F\\d{1,2}|Esc|Enter)$"));
        if (!allowed.contains(w) && !allowed.contains(bare) && !key.match(bare).hasMatch())
            left << w;
    }
    return left.join(u' ');
}

QStringList visibleTexts(QWidget* root)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root->window()) || !w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out << e->placeholderText();
        if (auto* c = qobject_cast<QComboBox*>(w))
            out << c->currentText();
        out << w->toolTip();
    }
    out.removeAll(QString());
    return out;
}

} // namespace

class TestUrduSweep : public QObject {
    Q_OBJECT

private slots:
    void everySectionReadsInUrdu_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    void everySectionReadsInUrdu()
    {
        QFETCH(QString, theme);
        const QSet<QString> allowed = latinWordsOfUrdu();
        Till till({QStringLiteral("sell,discount,price_edit,void,products,cost,stock,customers,suppliers,cash,"
                                  "reports,settings")},
                  QJsonObject{{QStringLiteral("theme"), theme},
                              {QStringLiteral("lang"), QStringLiteral("ur")},
                              {QStringLiteral("shop_name"), QStringLiteral("Madina General Store")},
                              {QStringLiteral("receipt_footer"), QStringLiteral("Shukriya, phir tashreef laiye")}});
        // Tax inside prices and a discounted line: the sell screen shows all its rows.
        till.session->setPref(QStringLiteral("tax_rate"), QStringLiteral("17"));
        till.session->setPref(QStringLiteral("tax_inclusive"), QStringLiteral("1"));
        till.addProduct(QStringLiteral("Basmati Rice 5kg"), 1850, QStringLiteral("111"), QStringLiteral("Grocery"));
        till.addProduct(QStringLiteral("Nestle Milkpak 1L"), 290, QStringLiteral("222"), QStringLiteral("Dairy"));
        till.db().saveCustomer({{QStringLiteral("name"), QStringLiteral("Kamran Traders")},
                                {QStringLiteral("phone"), QStringLiteral("03001112223")}});
        till.ctx->cart().add(till.db().productByBarcode(QStringLiteral("111")).value());
        till.ctx->cart().setLineDiscount(till.ctx->cart().lines().first(), false, 50);
        till.show(1280, 720);
        const auto entries = till.home()->visible();
        QVERIFY(entries.size() > 3);
        for (int i = 0; i < entries.size(); ++i) {
            till.home()->select(i);
            Till::settle(300);
            QWidget* page = till.root.get();
            QStringList problems;
            for (const QString& text : visibleTexts(page)) {
                const QString left = english(text, allowed, till.dir.path());
                if (!left.isEmpty())
                    problems << QStringLiteral("\"%1\" (%2)").arg(text, left);
            }
            problems.removeDuplicates();
            test::saveShot(page, QStringLiteral("urdu-%1-%2").arg(entries[i].screen, theme));
            QVERIFY2(problems.isEmpty(), qPrintable(entries[i].screen + QStringLiteral(": ") + problems.join(u'\n')));
        }
    }
};

QTEST_MAIN(TestUrduSweep)
#include "tst_urdu_sweep.moc"
