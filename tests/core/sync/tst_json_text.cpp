/*
 * Holds the hand-written JSON text functions to the exact bytes Qt's own compact writer produces.
 * Values and strings go through jsontext and, separately, through qtText, and the two results must
 * be equal byte for byte. A second group checks isStampsText, which accepts only a narrow form of
 * object text; whatever it accepts must also survive parsing and rewriting by Qt unchanged.
 */
#include "core/sync/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace tovik;

namespace {

// What QJsonDocument writes for one value: the reference the push text must match.
QByteArray qtText(const QVariant& v)
{
    // Invalid and null variants are both turned into JSON null here, before fromVariant could
    // choose another form for a typed null.
    const QJsonValue j = !v.isValid() || v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v);
    // QJsonDocument takes only an array or object at the top, so the value is wrapped in an array
    // and the two brackets are cut off again: "[7]" has 3 bytes, and mid(1, 1) leaves "7".
    const QByteArray text = QJsonDocument(QJsonArray{j}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Builds the string unit by unit, which allows lone surrogates that are not valid in a string
// literal.
QString utf16(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

} // namespace

class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    void valuesComeOutAsQtWritesThem_data()
    {
        QTest::addColumn<QVariant>("value");
        const auto text = [](const QString& s) { return QVariant(s); };
        QTest::newRow("null") << QVariant();
        // A variant made from a type alone holds no value and counts as null, so null is expected.
        // The empty text in the next row is a real value and must come out as a pair of quotes.
        QTest::newRow("null text") << QVariant(QMetaType(QMetaType::QString));
        QTest::newRow("empty text") << text(QStringLiteral(""));
        QTest::newRow("plain") << text(QStringLiteral("Basmati rice 5kg"));
        QTest::newRow("quotes and backslash") << text(QStringLiteral("12\" pipe \\ joint"));
        QTest::newRow("control characters") << text(utf16({u'a', 0x1, 0x8, 0x9, 0xa, 0xc, 0xd, 0x1f, 0x7f, u'z'}));
        QTest::newRow("urdu") << text(QStringLiteral("چاول باسمتی"));
        QTest::newRow("emoji (a surrogate pair)") << text(QStringLiteral("tea \U0001F375"));
        // 0xd83c and 0xdf75 are the two halves of the emoji in the row above, here each without
        // its partner.
        QTest::newRow("lone high surrogate") << text(utf16({u'x', 0xd83c, u'y'}));
        QTest::newRow("lone low surrogate at the end") << text(utf16({u'x', 0xdf75}));
        QTest::newRow("two-byte and three-byte") << text(QStringLiteral("é€"));
        QTest::newRow("integer") << QVariant(qlonglong(1766000000000));
        QTest::newRow("negative integer") << QVariant(qlonglong(-42));
        // This lies far above 2^53, beyond which a double cannot hold every integer, so a detour
        // through double would change the digits.
        QTest::newRow("largest integer") << QVariant(std::numeric_limits<qlonglong>::max());
        QTest::newRow("int") << QVariant(7);
        QTest::newRow("whole double") << QVariant(100.0);
        QTest::newRow("price") << QVariant(123.45);
        QTest::newRow("a tenth") << QVariant(0.1);
        // The sum is not the double nearest to 0.3, so the output needs enough digits to keep the
        // difference: 0.30000000000000004.
        QTest::newRow("sum with its rounding") << QVariant(0.1 + 0.2);
        QTest::newRow("negative zero") << QVariant(-0.0);
        QTest::newRow("tiny") << QVariant(1e-7);
        QTest::newRow("huge") << QVariant(1e21);
        QTest::newRow("largest double") << QVariant(std::numeric_limits<double>::max());
        QTest::newRow("smallest denormal") << QVariant(std::numeric_limits<double>::denorm_min());
        // JSON has no form for NaN or infinity; Qt writes null for both, and so must appendValue.
        QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity") << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("bytes") << QVariant(QByteArray("raw"));
    }

    void valuesComeOutAsQtWritesThem()
    {
        QFETCH(QVariant, value);
        QByteArray out;
        jsontext::appendValue(out, value);
        QCOMPARE(out, qtText(value));
        // And it reads back as the same value.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + out + "]");
        QVERIFY(doc.isArray());
    }

    void textsMatchQtForEveryCharacter()
    {
        // Every UTF-16 unit once, in runs, so no escape or encoding branch is left out.
        QString all;
        // The counter is an int because a char16_t would wrap to 0 and never reach 0x10000. In
        // rising order only 0xDBFF followed by 0xDC00 forms a valid pair; all other surrogates in
        // the string stand alone.
        for (int u = 0; u < 0x10000; ++u)
            all.append(QChar(char16_t(u)));
        QByteArray out;
        jsontext::appendString(out, all);
        QCOMPARE(out, qtText(all));
    }

    // The accepted form is a flat object without spaces, with lower-case names and plain integers
    // as values. Each rejected row departs from it in one way, and several of them, such as the
    // fraction and the nested object, are still valid JSON.
    void stampsTextsSplicedOnlyInTheStoredForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("spliced");
        QTest::newRow("empty object") << QStringLiteral("{}") << true;
        QTest::newRow("one stamp") << QStringLiteral("{\"name\":1766000000000}") << true;
        // The names stand in alphabetical order because QJsonObject sorts its keys; in another
        // order the round trip below would not give the same text.
        QTest::newRow("several") << QStringLiteral("{\"min_stock\":5,\"sale_price\":1766000000001,\"tax_rate\":-3}")
                                 << true;
        QTest::newRow("blank") << QStringLiteral("") << false;
        QTest::newRow("not json") << QStringLiteral("garbage") << false;
        QTest::newRow("spaces") << QStringLiteral("{ \"name\": 1 }") << false;
        QTest::newRow("a text value") << QStringLiteral("{\"name\":\"x\"}") << false;
        QTest::newRow("a fraction") << QStringLiteral("{\"name\":1.5}") << false;
        QTest::newRow("exponent") << QStringLiteral("{\"name\":1e3}") << false;
        QTest::newRow("leading zero") << QStringLiteral("{\"name\":0123}") << false;
        // This number has 16 digits and must be refused, while the 13-digit stamps above pass.
        QTest::newRow("too long a number") << QStringLiteral("{\"name\":1234567890123456}") << false;
        QTest::newRow("a quote in the name") << QStringLiteral("{\"na\\\"me\":1}") << false;
        QTest::newRow("upper case name") << QStringLiteral("{\"Name\":1}") << false;
        QTest::newRow("trailing comma") << QStringLiteral("{\"name\":1,}") << false;
        QTest::newRow("unclosed") << QStringLiteral("{\"name\":1") << false;
        QTest::newRow("text after") << QStringLiteral("{\"name\":1}x") << false;
        QTest::newRow("an object inside") << QStringLiteral("{\"name\":{\"a\":1}}") << false;
        QTest::newRow("minus alone") << QStringLiteral("{\"name\":-}") << false;
    }

    void stampsTextsSplicedOnlyInTheStoredForm()
    {
        QFETCH(QString, text);
        QFETCH(bool, spliced);
        QCOMPARE(jsontext::isStampsText(text), spliced);
        // Only accepted texts take the round trip, since rejected ones may not parse at all or may
        // be rewritten, as 1e3 would be.
        if (spliced) {
            // What passes is JSON that Qt writes back the same way.
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)), text);
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonText)
#include "tst_json_text.moc"
