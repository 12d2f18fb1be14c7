/*
 * Merges two copies of a row without keeping any state between calls. The short stamps of each row
 * are first spread out to one time per column, the winner is chosen column by column, and the
 * resulting times are packed again. One text form of a value serves both to break ties and to test
 * equality.
 */
#include "core/sync/row_merge.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tovik::rowmerge {

namespace {

// A missing or non-numeric time counts as 0, so it loses to any positive one.
qint64 msOf(const QJsonValue& v) { return v.isDouble() ? static_cast<qint64>(v.toDouble()) : 0; }

} // namespace

QHash<QString, qint64> stampsOf(const QJsonObject& row, const QStringList& columns)
{
    const qint64 at = msOf(row.value(QStringLiteral("updated_at")));
    const QJsonObject listed = row.value(kStamps).toObject();
    QHash<QString, qint64> out;
    out.reserve(columns.size());
    for (const QString& c : columns) {
        const QJsonValue s = listed.value(c);
        // No column may be newer than its row: with "updated_at" 100, a stamp of 150 counts as 100
        // and one of 40 stays 40.
        out.insert(c, s.isDouble() ? std::min(at, msOf(s)) : at);
    }
    return out;
}

QJsonObject stampsMember(const QHash<QString, qint64>& stamps, qint64* updatedAt)
{
    qint64 newest = 0;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        newest = std::max(newest, it.value());
    QJsonObject out;
    // Times {name: 100, price: 80} give 100 and {"price": 80}; stampsOf reads the unlisted name as
    // 100 again.
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        if (it.value() < newest)
            out.insert(it.key(), QJsonValue(it.value()));
    if (updatedAt)
        *updatedAt = newest;
    return out;
}

QString valueText(const QJsonValue& v)
{
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("null");
    // A JSON document holds an array or object, so the value goes in as a one-element array and
    // the brackets are cut off: [5] gives 5.
    const QByteArray text = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QJsonObject merge(const QJsonObject& a, const QJsonObject& b, const QStringList& columns)
{
    const QHash<QString, qint64> sa = stampsOf(a, columns);
    const QHash<QString, qint64> sb = stampsOf(b, columns);
    QJsonObject out;
    out.insert(QStringLiteral("id"), a.value(QStringLiteral("id")));
    QHash<QString, qint64> stamps;
    for (const QString& c : columns) {
        const qint64 ta = sa.value(c);
        const qint64 tb = sb.value(c);
        const QJsonValue va = a.value(c);
        const QJsonValue vb = b.value(c);
        bool takeA = ta > tb;
        // The order is that of text, not of numbers: 9 wins over 10.
        if (ta == tb)
            takeA = valueText(va) >= valueText(vb);
        const QJsonValue v = takeA ? va : vb;
        // Inserting an undefined value would remove the member, so a column missing on the winning
        // side is written as null.
        out.insert(c, v.isUndefined() ? QJsonValue(QJsonValue::Null) : v);
        stamps.insert(c, std::max(ta, tb));
    }
    qint64 at = 0;
    const QJsonObject member = stampsMember(stamps, &at);
    out.insert(QStringLiteral("updated_at"), QJsonValue(at));
    if (!member.isEmpty())
        out.insert(kStamps, member);
    return out;
}

bool same(const QJsonObject& a, const QJsonObject& b, const QStringList& columns)
{
    if (msOf(a.value(QStringLiteral("updated_at"))) != msOf(b.value(QStringLiteral("updated_at"))))
        return false;
    // Spread-out times are compared, so a stamp equal to "updated_at" matches one left out.
    if (stampsOf(a, columns) != stampsOf(b, columns))
        return false;
    for (const QString& c : columns)
        if (valueText(a.value(c)) != valueText(b.value(c)))
            return false;
    return true;
}

} // namespace tovik::rowmerge
