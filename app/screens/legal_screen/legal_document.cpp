/*
 * Reads a document's sections and date from JSON, either from a resource file or from a service
 * answer. Both sources pass through readSections(), so they follow the same rules for odd values.
 * A caller starts with builtin() and lays takeFrom() over it, which leaves the built-in text
 * standing where the answer has nothing usable.
 */
#include "screens/legal_screen/legal_document.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace tovik {
namespace {

QString asText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble() || v.isBool())
        return v.toVariant().toString();
    return {};
}

QList<QPair<QString, QString>> readSections(const QJsonArray& list)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& item : list) {
        // An item that is no array, or is too short, gives empty strings instead of being skipped,
        // so later sections keep their numbers.
        const QJsonArray pair = item.toArray();
        out.append({asText(pair.at(0)), asText(pair.at(1))});
    }
    return out;
}

} // namespace

LegalDocument LegalDocument::builtin(bool terms, bool urdu)
{
    const QString name = QStringLiteral(":/assets/data/legal_%1_%2.json")
                             .arg(terms ? QStringLiteral("terms") : QStringLiteral("privacy"),
                                  urdu ? QStringLiteral("ur") : QStringLiteral("en"));
    QFile f(name);
    LegalDocument doc;
    // A file that cannot be opened gives an empty document, and so does malformed JSON.
    if (!f.open(QIODevice::ReadOnly))
        return doc;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    doc.sections = readSections(o.value(QStringLiteral("sections")).toArray());
    doc.updated = o.value(QStringLiteral("updated")).toString();
    return doc;
}

bool LegalDocument::takeFrom(const QJsonObject& answer, bool terms, bool urdu)
{
    // Only Urdu keys carry a suffix: the Urdu privacy policy is read from "privacy_ur" and
    // "updated_ur", the English one from "privacy" and "updated".
    const QString suffix = urdu ? QStringLiteral("_ur") : QString();
    const QJsonValue list = answer.value((terms ? QStringLiteral("terms") : QStringLiteral("privacy")) + suffix);
    if (!list.isArray() || list.toArray().isEmpty())
        return false;
    sections = readSections(list.toArray());
    const QJsonValue date = answer.value(QStringLiteral("updated") + suffix);
    if (date.isString() && !date.toString().isEmpty())
        updated = date.toString();
    return true;
}

} // namespace tovik
