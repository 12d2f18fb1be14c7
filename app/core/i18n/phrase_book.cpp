/*
 * Loads the Urdu phrases and rules and looks texts up in them. standard() joins the resource files
 * of each kind and hands them to fromJson(), which fills a hash of phrases and an ordered list of
 * rules, noting unusable entries instead of stopping. translate() tries the whole text, then the
 * text without outer blanks, then its lines, its bullet pieces and last the rules. Pieces and
 * captured groups go through translate() again; this ends because each one passed on is shorter
 * than the text it came from.
 */
#include "core/i18n/phrase_book.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tovik {
namespace {

const QChar kBullet(0x2022);

const QRegularExpression& bulletSeparator()
{
    // Blanks are required on both sides, so a bullet inside a word does not split the text.
    static const QRegularExpression re = [] {
        QRegularExpression r(QStringLiteral("\\s+\u2022\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        r.optimize();
        return r;
    }();
    return re;
}

QJsonArray readArray(const QByteArray& json, const QString& what, QStringList* problems)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        problems->append(QStringLiteral("%1: not a JSON array (%2)").arg(what, err.errorString()));
        return {};
    }
    return doc.array();
}

QByteArray readResource(const QString& path, QStringList* problems)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problems->append(QStringLiteral("%1: cannot be read").arg(path));
        return {};
    }
    return f.readAll();
}

// The listed table ("<kind>_ur.json"), followed by the texts this application added later, one
// file per area ("<kind>_<area>_ur.json"), in order of their names.
QByteArray readJoined(const QString& kind, QStringList* problems)
{
    const QString folder = QStringLiteral(":/assets/data/");
    QJsonArray all =
        QJsonDocument::fromJson(readResource(folder + kind + QStringLiteral("_ur.json"), problems)).array();
    // Added files come last: for a phrase listed twice the first entry is kept, and rules are
    // tried in order, so the listed table wins.
    for (const QString& extra : PhraseBook::extraFiles(kind))
        for (const QJsonValue& v : QJsonDocument::fromJson(readResource(folder + extra, problems)).array())
            all.append(v);
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

} // namespace

QStringList PhraseBook::extraFiles(const QString& kind)
{
    // The pattern needs an area between two underscores, so "phrases_ur.json" does not match and
    // is not read a second time.
    QStringList names =
        QDir(QStringLiteral(":/assets/data")).entryList({kind + QStringLiteral("_*_ur.json")}, QDir::Files);
    names.sort();
    return names;
}

PhraseBook PhraseBook::fromJson(const QByteArray& phrases, const QByteArray& rules, QStringList* problems)
{
    QStringList local;
    QStringList& out = problems ? *problems : local;
    PhraseBook book;

    const QJsonArray table = readArray(phrases, QStringLiteral("phrases"), &out);
    // Positions in the messages count from 1 through the joined array, so entries of an added file
    // follow on from the listed table's.
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QJsonObject o = table.at(i).toObject();
        const QString en = o.value(QLatin1String("en")).toString();
        const QString ur = o.value(QLatin1String("ur")).toString();
        if (en.isEmpty()) {
            out.append(QStringLiteral("phrase %1: no English text").arg(i + 1));
        } else if (ur.trimmed().isEmpty()) {
            // Left out, so the English shows rather than a blank.
            out.append(QStringLiteral("phrase %1 \"%2\": no Urdu text").arg(i + 1).arg(en));
        } else if (book.m_text.contains(en)) {
            out.append(QStringLiteral("phrase %1 \"%2\": listed twice").arg(i + 1).arg(en));
        } else {
            book.m_text.insert(en, ur);
        }
    }

    const QJsonArray list = readArray(rules, QStringLiteral("rules"), &out);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        const QString pattern = o.value(QLatin1String("pattern")).toString();
        const QString ur = o.value(QLatin1String("ur")).toString();
        QString why;
        PhraseRule rule = PhraseRule::make(pattern, ur, &why);
        // An empty template still makes a valid rule, one that would turn a matching text into a
        // blank, so it is checked first.
        if (ur.trimmed().isEmpty())
            out.append(QStringLiteral("rule %1 \"%2\": no Urdu template").arg(i + 1).arg(pattern));
        else if (!rule.isValid())
            out.append(QStringLiteral("rule %1 \"%2\": %3").arg(i + 1).arg(pattern, why));
        else
            book.m_rules.append(std::move(rule));
    }
    return book;
}

const PhraseBook& PhraseBook::standard()
{
    static const PhraseBook book = [] {
        QStringList problems;
        const QByteArray phrases = readJoined(QStringLiteral("phrases"), &problems);
        const QByteArray rules = readJoined(QStringLiteral("rules"), &problems);
        PhraseBook b = fromJson(phrases, rules, &problems);
        for (const QString& p : problems)
            qWarning("Urdu texts: %s", qUtf8Printable(p));
        return b;
    }();
    return book;
}

QString PhraseBook::translate(const QString& text) const
{
    if (text.isEmpty())
        return text;
    auto hit = m_text.constFind(text);
    if (hit != m_text.cend())
        return *hit;
    const QString trimmed = text.trimmed();
    if (trimmed.size() != text.size()) {
        // A hit here returns the table's text without the blanks that stood around the original.
        hit = m_text.constFind(trimmed);
        if (hit != m_text.cend())
            return *hit;
    }
    QString out;
    if (translateLines(text, &out) || translateBullets(text, &out))
        return out;
    const auto inner = [this](const QString& part) { return translate(part); };
    for (const PhraseRule& rule : m_rules)
        if (rule.apply(text, inner, &out))
            return out;
    return text;
}

bool PhraseBook::translatePieces(QStringList& pieces) const
{
    bool changed = false;
    for (QString& piece : pieces) {
        QString u = translate(piece);
        // Every piece is translated even after one has changed; the comparison must come before
        // the move.
        changed = changed || u != piece;
        piece = std::move(u);
    }
    return changed;
}

bool PhraseBook::translateLines(const QString& text, QString* out) const
{
    // A blank line marks a paragraph text, which is looked up whole or not at all.
    if (!text.contains(u'\n') || text.contains(QLatin1String("\n\n")))
        return false;
    QStringList lines = text.split(u'\n');
    // When no line changes the split is given up, so a rule can still match the whole text.
    if (!translatePieces(lines))
        return false;
    *out = lines.join(u'\n');
    return true;
}

bool PhraseBook::translateBullets(const QString& text, QString* out) const
{
    if (!text.contains(kBullet))
        return false;
    // The blanks around each bullet are lost in the split; the joined result has two spaces on
    // either side, whatever stood there before.
    QStringList pieces = text.split(bulletSeparator());
    // A bullet without blanks around it gives one piece equal to the text; translating that would
    // call this method again without end.
    if (pieces.size() < 2 || !translatePieces(pieces))
        return false;
    *out = pieces.join(QStringLiteral("  \u2022  "));
    return true;
}

} // namespace tovik
