// The column-by-column merge of a mergeable row, as the till and the service apply it (one
// source, built into both): the same result whatever order the edits meet in.
#include "core/sync/row_merge.h"

#include <QJsonDocument>
#include <QtTest>

using namespace tovik;

namespace {

// The columns each merge here works through. id, updated_at and stamps are not among them: a
// merged row keeps its id, takes the later updated_at, and gets stamps worked out again.
const QStringList kColumns = {QStringLiteral("name"), QStringLiteral("sale_price"), QStringLiteral("deleted")};

// Text that does not parse becomes an empty object, not an error, so a slip in a literal shows up
// as a wrong merge result.
QJsonObject row(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// QJsonObject keeps its members sorted by key and Compact adds no spaces, so expected texts must
// be written in key order to match byte for byte.
QByteArray text(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

using MergeFn = QJsonObject (*)(const QJsonObject&, const QJsonObject&, const QStringList&);

// Each merge function goes with a name for failure messages. The tests loop over this list, so
// another function of the same signature is put through the same cases by adding it here.
QList<QPair<const char*, MergeFn>> rules() { return {{"merge", &rowmerge::merge}}; }

} // namespace

class TestRowMerge : public QObject {
    Q_OBJECT

private slots:
    // A column without a stamp counts as edited at its row's updated_at. In "deleted here, price
    // there" deleted is 300 in a against 100 in b, so 1 wins; sale_price is 100 against 400, so
    // 375 wins. The result is dated 400, and stamps lists deleted and name but not sale_price,
    // whose time is updated_at itself. In the capped case the stamp 900 counts as 100 and loses to
    // 200.
    void merge_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<QByteArray>("want");
        // Rows without stamps are one edit of all their columns at updated_at.
        QTest::newRow("whole rows: the later wins")
            << QByteArray(R"({"id":"p","name":"Tea","sale_price":350,"deleted":0,"updated_at":100})")
            << QByteArray(R"({"id":"p","name":"Tea","sale_price":375,"deleted":0,"updated_at":200})")
            << QByteArray(R"({"deleted":0,"id":"p","name":"Tea","sale_price":375,"updated_at":200})");
        // Two tills edit different columns: both edits survive.
        QTest::newRow("deleted here, price there")
            << QByteArray(
                   R"({"id":"p","name":"Tea","sale_price":350,"deleted":1,"updated_at":300,"stamps":{"name":100,"sale_price":100}})")
            << QByteArray(
                   R"({"id":"p","name":"Tea","sale_price":375,"deleted":0,"updated_at":400,"stamps":{"name":100,"deleted":100}})")
            << QByteArray(
                   R"({"deleted":1,"id":"p","name":"Tea","sale_price":375,"stamps":{"deleted":300,"name":100},"updated_at":400})");
        // Equal stamps, different values: the greater text, on every side.
        QTest::newRow("tie broken by the value's text")
            << QByteArray(R"({"id":"p","name":"Apple","sale_price":1,"deleted":0,"updated_at":100})")
            << QByteArray(R"({"id":"p","name":"Banana","sale_price":1,"deleted":0,"updated_at":100})")
            << QByteArray(R"({"deleted":0,"id":"p","name":"Banana","sale_price":1,"updated_at":100})");
        // A member missing from a row is a null value of that row's edit.
        QTest::newRow("missing member is null")
            << QByteArray(R"({"id":"p","name":"Tea","updated_at":500})")
            << QByteArray(R"({"id":"p","name":"Tea","sale_price":9,"deleted":0,"updated_at":100})")
            << QByteArray(R"({"deleted":null,"id":"p","name":"Tea","sale_price":null,"updated_at":500})");
        // A stamp later than its row's updated_at is not believed.
        QTest::newRow("stamp beyond updated_at is capped")
            << QByteArray(
                   R"({"id":"p","name":"Old","sale_price":1,"deleted":0,"updated_at":100,"stamps":{"name":900}})")
            << QByteArray(R"({"id":"p","name":"New","sale_price":1,"deleted":0,"updated_at":200})")
            << QByteArray(R"({"deleted":0,"id":"p","name":"New","sale_price":1,"updated_at":200})");
    }

    void merge()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(QByteArray, want);
        const QJsonObject ra = row(a.constData());
        const QJsonObject rb = row(b.constData());
        for (const auto& [side, fn] : rules()) {
            const QJsonObject ab = fn(ra, rb, kColumns);
            QVERIFY2(text(ab) == want,
                     qPrintable(QString::fromLatin1(side) + QStringLiteral(": ") + QString::fromUtf8(text(ab))));
            QCOMPARE(text(fn(rb, ra, kColumns)), want); // order does not matter
            QCOMPARE(text(fn(ab, ab, kColumns)), want); // merging again changes nothing
            QCOMPARE(text(fn(ab, ra, kColumns)), want); // nor does an edit seen twice
            // The other side seen again, compared this time through rowmerge::same instead of by
            // text.
            QVERIFY(rowmerge::same(fn(ab, rb, kColumns), ab, kColumns));
        }
    }

    // Each edit is the newest for one column: the first for deleted (300), the second for name
    // (200), the third for sale_price (250). A right merge must therefore take something from all
    // three.
    void threeEditsInAnyOrder()
    {
        const QJsonObject edits[] = {
            row(R"({"id":"s","name":"Kamran","sale_price":1,"deleted":0,"updated_at":300,"stamps":{"name":1,"sale_price":1}})"),
            row(R"({"id":"s","name":"Kamran K","sale_price":1,"deleted":0,"updated_at":200,"stamps":{"deleted":1,"sale_price":1}})"),
            row(R"({"id":"s","name":"Kamran","sale_price":7,"deleted":0,"updated_at":250,"stamps":{"deleted":1,"name":1}})")};
        for (const auto& [side, fn] : rules()) {
            const QByteArray first = text(fn(fn(edits[0], edits[1], kColumns), edits[2], kColumns));
            // Must start in ascending order: next_permutation returns false once it wraps round to
            // the sorted order, so starting here covers all six orders.
            int order[] = {0, 1, 2};
            do {
                const QJsonObject m = fn(fn(edits[order[0]], edits[order[1]], kColumns), edits[order[2]], kColumns);
                QVERIFY2(text(m) == first, side);
            } while (std::next_permutation(std::begin(order), std::end(order)));
            // Agreement between the orders is not enough, since they could all lose the same edit;
            // this pins the values that must win.
            QVERIFY(first.contains(R"("name":"Kamran K")") && first.contains(R"("sale_price":7)")
                    && first.contains(R"("deleted":0)"));
        }
    }

    // The newest time goes out through the pointer, and only columns older than it are listed:
    // with 5, 9 and 9, at becomes 9 and name alone remains. A single column is its own newest, so
    // nothing is listed.
    void stampsMemberListsOnlyOlderColumns()
    {
        qint64 at = 0;
        const QJsonObject member = rowmerge::stampsMember(
            {{QStringLiteral("name"), 5}, {QStringLiteral("sale_price"), 9}, {QStringLiteral("deleted"), 9}}, &at);
        QCOMPARE(at, qint64(9));
        QCOMPARE(text(member), QByteArray(R"({"name":5})"));
        QVERIFY(rowmerge::stampsMember({{QStringLiteral("name"), 9}}, &at).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRowMerge)
#include "tst_row_merge.moc"
