#pragma once

#include "core/i18n/phrase_rule.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovik {

// The Urdu phrase table and pattern rules, and the way a text is looked up in them.
class PhraseBook {
public:
    // Reads the table (a JSON array of {"en", "ur"}) and the rules (a JSON array of
    // {"pattern", "ur"}, in the order they are tried). Every entry that cannot be used is
    // left out and described in *problems.
    static PhraseBook fromJson(const QByteArray& phrases, const QByteArray& rules, QStringList* problems = nullptr);

    // The tables compiled into the application, read once on first use.
    static const PhraseBook& standard();
    // The files of texts added after the listed table, "<kind>_<area>_ur.json" for kind
    // "phrases" or "rules", sorted by name: each screen area keeps its own.
    static QStringList extraFiles(const QString& kind);

    // The Urdu form of a text; unknown texts come back unchanged.
    QString translate(const QString& text) const;

    qsizetype phraseCount() const { return m_text.size(); }
    qsizetype ruleCount() const { return m_rules.size(); }
    bool hasPhrase(const QString& english) const { return m_text.contains(english); }

private:
    bool translateLines(const QString& text, QString* out) const;
    bool translateBullets(const QString& text, QString* out) const;
    // Translates each piece in place; true when any of them changed.
    bool translatePieces(QStringList& pieces) const;

    QHash<QString, QString> m_text;
    QList<PhraseRule> m_rules;
};

} // namespace tovik
