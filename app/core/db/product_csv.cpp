/*
 * Turns product lists into CSV and back. Reading runs from bytes to text, delimiter, records,
 * header map and then one checked row per record; a fault of the whole file ends it early with an
 * error, while a fault in a row is noted on that row and reading goes on. Writing uses headings
 * the reader knows, and the apostrophe put before formula-like text on the way out is taken off on
 * the way in. Nothing here touches the database: the caller gets a preview.
 */
#include "core/db/product_csv.h"

#include "core/db/app_db.h"
#include "core/format/number_format.h"
#include "core/i18n/translate.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <optional>

namespace tovik {
namespace {

enum class Col { Name, Barcode, Category, Unit, Cost, Price, Qty, MinStock, Description, Taxable, TaxRate };

// Several spellings lead to one column. Keys must be lower case and without outer blanks, since
// the reader trims and lowers a heading before looking it up.
const QHash<QString, Col>& headerNames()
{
    static const QHash<QString, Col> names{
        {QStringLiteral("name"), Col::Name},
        {QStringLiteral("product"), Col::Name},
        {QStringLiteral("product name"), Col::Name},
        {QStringLiteral("barcode"), Col::Barcode},
        {QStringLiteral("code"), Col::Barcode},
        {QStringLiteral("category"), Col::Category},
        {QStringLiteral("unit"), Col::Unit},
        {QStringLiteral("cost"), Col::Cost},
        {QStringLiteral("cost price"), Col::Cost},
        {QStringLiteral("purchase_price"), Col::Cost},
        {QStringLiteral("purchase price"), Col::Cost},
        {QStringLiteral("price"), Col::Price},
        {QStringLiteral("sale price"), Col::Price},
        {QStringLiteral("sale_price"), Col::Price},
        {QStringLiteral("qty"), Col::Qty},
        {QStringLiteral("quantity"), Col::Qty},
        {QStringLiteral("stock"), Col::Qty},
        {QStringLiteral("opening qty"), Col::Qty},
        {QStringLiteral("min_stock"), Col::MinStock},
        {QStringLiteral("min stock"), Col::MinStock},
        {QStringLiteral("alert at"), Col::MinStock},
        {QStringLiteral("description"), Col::Description},
        {QStringLiteral("taxable"), Col::Taxable},
        {QStringLiteral("tax_rate"), Col::TaxRate},
        {QStringLiteral("tax rate"), Col::TaxRate},
    };
    return names;
}

// A number as a spreadsheet writes it: blanks and thousands commas allowed; empty is none.
std::optional<double> strictNumber(const QString& text, bool* bad)
{
    // `bad` is only ever set to true, so the caller must start it at false. "1,250.50" gives
    // 1250.5, blank text gives no value and leaves `bad` alone, and "abc" gives no value and sets
    // it.
    QString t = text.trimmed();
    t.remove(u',');
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        *bad = true;
        return std::nullopt;
    }
    return v;
}

// Undoes the apostrophe that keeps a formula-like text as text.
QString unguard(const QString& text)
{
    // The second character decides: "'=A1" becomes "=A1", but "'tis" keeps its apostrophe.
    if (text.size() > 1 && text.at(0) == u'\'' && QStringLiteral("=+-@").contains(text.at(1)))
        return text.mid(1);
    return text;
}

// A spreadsheet would run text such as "=A1" as a formula. It has to be applied before field(), so
// that the apostrophe lands inside any quotes.
QString guard(const QString& text)
{
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.at(0)))
        return u'\'' + text;
    return text;
}

// Quotes a value that would otherwise break the record apart, doubling the quotes within: 5" pipe
// is written as "5"" pipe".
QString field(const QString& text)
{
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')
        || text != text.trimmed())
        return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return text;
}

QString number(double v)
{
    // The bound keeps the cast within qint64's range; infinity fails it and NaN fails the first
    // test, so neither is cast.
    if (v == std::floor(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    // Fifteen digits hide binary noise: 0.1 + 0.2 is written as 0.3.
    return QString::number(v, 'g', 15);
}

} // namespace

int CsvImportPreview::goodCount() const
{
    int n = 0;
    for (const CsvProductRow& r : rows)
        n += r.ok() ? 1 : 0;
    return n;
}

// Only the first line is looked at. A "sep=" line decides outright; otherwise the most frequent
// candidate outside quotes wins. In "name;price;qty" that is the semicolon, 2 to 0. A comma wins a
// tie with either of the others, and a semicolon wins one with a tab.
QChar detectDelimiter(const QString& text)
{
    const QString first = text.section(u'\n', 0, 0).trimmed();
    if (first.startsWith(QStringLiteral("sep="), Qt::CaseInsensitive) && first.size() == 5)
        return first.at(4);
    int comma = 0, semi = 0, tab = 0;
    bool quoted = false;
    for (QChar c : first) {
        // A doubled quote flips this twice and so leaves the state as it was.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u',')
            ++comma;
        else if (!quoted && c == u';')
            ++semi;
        else if (!quoted && c == u'\t')
            ++tab;
    }
    if (semi > comma && semi >= tab)
        return u';';
    if (tab > comma && tab > semi)
        return u'\t';
    return u',';
}

// One pass over the characters: `cur` collects the field, `rec` the record, and `quoted` makes
// delimiters and line breaks plain text. A quote left open takes the rest of the text into its
// field.
QList<CsvRecord> parseCsv(const QString& text, QChar delimiter)
{
    QList<CsvRecord> out;
    CsvRecord rec;
    QString cur;
    bool quoted = false;
    // Tells a begun record from the nothing that follows a final line break, so that the end of
    // the text adds no extra record.
    bool any = false;
    int line = 1;
    rec.line = 1;
    auto endField = [&] {
        rec.fields << cur;
        cur.clear();
    };
    auto endRecord = [&] {
        endField();
        // A record of one empty field is a blank line.
        if (!(rec.fields.size() == 1 && rec.fields.first().isEmpty()))
            out << rec;
        rec = CsvRecord();
        // The line the next record starts on, so `line` must be moved on before this is called.
        rec.line = line;
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    cur += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks within quotes count too, or the records after a multi-line
                // description would report too low a line.
                if (c == u'\n')
                    ++line;
                cur += c;
            }
            continue;
        }
        // A quote opens a quoted field only at its start; in 5" pipe it stays an ordinary
        // character. Blanks before the opening quote are dropped.
        if (c == u'"' && cur.trimmed().isEmpty()) {
            quoted = true;
            cur.clear();
            any = true;
        } else if (c == delimiter) {
            endField();
            any = true;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            // The line feed that follows ends the record; ending it here as well would count the
            // line twice.
            continue;
        } else if (c == u'\n' || c == u'\r') {
            ++line;
            endRecord();
        } else {
            cur += c;
            any = true;
        }
    }
    if (any || !cur.isEmpty())
        endRecord();
    return out;
}

CsvImportPreview readProductCsv(const QByteArray& bytes)
{
    CsvImportPreview preview;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works when its result is converted to a QString, so hasError() tells something
    // only after this line.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        preview.error = QStringLiteral("The file is not UTF-8 text. In the spreadsheet choose Save as, \"CSV UTF-8\".");
        return preview;
    }
    // A byte order mark left in place would stick to the first heading, and "name" would not be
    // recognised.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QChar delimiter = detectDelimiter(text);
    // Each record got its line number in parsing, so taking off the "sep=" line and the header
    // does not shift the lines reported for rows.
    QList<CsvRecord> records = parseCsv(text, delimiter);
    // Excel's "sep=;" line names the delimiter; it is not the header.
    if (!records.isEmpty()
        && records.first().fields.first().trimmed().startsWith(QStringLiteral("sep="), Qt::CaseInsensitive)
        && records.first().fields.join(QString()).trimmed().size() <= 5)
        records.removeFirst();
    if (records.isEmpty()) {
        preview.error = QStringLiteral("The file is empty");
        return preview;
    }
    // Column to field index. Unknown headings are ignored, and of two headings for one column,
    // such as "qty" and "stock", the leftmost counts.
    QHash<Col, int> at;
    const QStringList header = records.takeFirst().fields;
    for (int i = 0; i < header.size(); ++i) {
        const auto it = headerNames().constFind(header[i].trimmed().toLower());
        if (it != headerNames().cend() && !at.contains(it.value()))
            at.insert(it.value(), i);
    }
    if (!at.contains(Col::Name) || !at.contains(Col::Price)) {
        preview.error = QStringLiteral("The first line must name the columns, with at least \"name\" and \"price\"");
        return preview;
    }
    QHash<QString, int> codesSeen; // barcode key -> first line
    for (const CsvRecord& rec : records) {
        CsvProductRow row;
        row.line = rec.line;
        // A missing column and a record too short to reach it both give empty text. Trimming comes
        // first, so that a guarding apostrophe is the first character.
        auto get = [&](Col c) { return at.contains(c) ? unguard(rec.fields.value(at.value(c)).trimmed()) : QString(); };
        const QString name = get(Col::Name);
        const QString barcode = get(Col::Barcode);
        if (name.isEmpty())
            row.problems << QStringLiteral("Name missing");
        bool badPrice = false, badCost = false, badQty = false, badMin = false, badRate = false;
        // The bad case is tested first because it has no value either. A price of 0 or below is
        // reported as missing.
        const auto price = strictNumber(get(Col::Price), &badPrice);
        if (badPrice)
            row.problems << QStringLiteral("Price is not a number");
        else if (!price || *price <= 0)
            row.problems << QStringLiteral("Price missing");
        // Cost, quantity and alert level may be left empty and then count as 0.
        const double cost = strictNumber(get(Col::Cost), &badCost).value_or(0);
        if (badCost)
            row.problems << QStringLiteral("Cost is not a number");
        const double qty = strictNumber(get(Col::Qty), &badQty).value_or(0);
        if (badQty)
            row.problems << QStringLiteral("Quantity is not a number");
        const double minStock = strictNumber(get(Col::MinStock), &badMin).value_or(0);
        if (badMin)
            row.problems << QStringLiteral("Alert level is not a number");
        // An empty rate is allowed and differs from 0: it is stored as empty text.
        const auto rate = strictNumber(get(Col::TaxRate), &badRate);
        if (badRate || (rate && (*rate < 0 || *rate > 100)))
            row.problems << QStringLiteral("Tax rate must be between 0 and 100");
        // Taxable unless the cell says 0, no or false, so an empty cell or a file without the
        // column means taxable.
        const QString taxable = get(Col::Taxable).toLower();
        const bool isTaxable =
            !(taxable == QLatin1String("0") || taxable == QLatin1String("no") || taxable == QLatin1String("false"));
        if (!barcode.isEmpty()) {
            // Codes are compared without case or leading zeros, so "00123" and "123" repeat each
            // other; the row keeps its barcode as written. A further repeat still names the line
            // where the code first came.
            QString key = barcode.toLower();
            while (key.startsWith(u'0'))
                key.remove(0, 1);
            if (const auto it = codesSeen.constFind(key); it != codesSeen.cend())
                row.problems << QStringLiteral("Barcode repeats line ") + isolate(QString::number(it.value()));
            else
                codesSeen.insert(key, rec.line);
        }
        const QString unit = get(Col::Unit);
        row.product =
            Row{{QStringLiteral("name"), name},
                {QStringLiteral("barcode"), barcode},
                {QStringLiteral("category"), get(Col::Category)},
                {QStringLiteral("unit"), unit.isEmpty() ? QStringLiteral("pcs") : unit},
                {QStringLiteral("purchase_price"), cost},
                {QStringLiteral("sale_price"), price.value_or(0)},
                {QStringLiteral("min_stock"), minStock},
                {QStringLiteral("description"), get(Col::Description)},
                {QStringLiteral("active"), 1},
                {QStringLiteral("deleted"), 0},
                {QStringLiteral("taxable"), isTaxable ? 1 : 0},
                {QStringLiteral("tax_rate"), isTaxable && rate ? AppDb::decimalText(*rate) : QStringLiteral("")}};
        // Kept beside the product's fields, not among them.
        row.openingQty = qty;
        // Rows with problems are added too, with 0 standing in for unreadable numbers; callers
        // must check ok() before using one.
        preview.rows << row;
    }
    return preview;
}

QByteArray writeProductCsv(const Rows& products)
{
    // The order must match the fields listed in the loop, and each heading must be one
    // headerNames() knows, or the column is lost on reading back.
    QString out =
        QStringLiteral("name,barcode,category,unit,purchase_price,sale_price,qty,min_stock,description,taxable,"
                       "tax_rate\r\n");
    for (const Row& p : products) {
        const QString rate = p.value(QStringLiteral("tax_rate")).toString().trimmed();
        // Numbers go without guard(), so that a quantity of -3 stays a number. A NULL `taxable` is
        // written as 1, matching how the reader takes an empty cell; num0() alone would make it 0.
        QStringList f{field(guard(p.value(QStringLiteral("name")).toString())),
                      field(guard(p.value(QStringLiteral("barcode")).toString())),
                      field(guard(p.value(QStringLiteral("category")).toString())),
                      field(guard(p.value(QStringLiteral("unit")).toString())),
                      number(num0(p.value(QStringLiteral("purchase_price")))),
                      number(num0(p.value(QStringLiteral("sale_price")))),
                      number(num0(p.value(QStringLiteral("qty")))),
                      number(num0(p.value(QStringLiteral("min_stock")))),
                      field(guard(p.value(QStringLiteral("description")).toString())),
                      num0(p.value(QStringLiteral("taxable"))) == 0 && !p.value(QStringLiteral("taxable")).isNull()
                          ? QStringLiteral("0")
                          : QStringLiteral("1"),
                      rate.isEmpty() ? QString() : number(parseNum(rate))};
        out += f.join(u',') + QStringLiteral("\r\n");
    }
    // The leading bytes are the UTF-8 byte order mark, by which Excel recognises the encoding;
    // without them accented letters may come out garbled.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace tovik
