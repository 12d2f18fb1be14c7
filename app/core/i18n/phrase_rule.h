#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>

namespace tovik {

// One pattern rule: an anchored, case-sensitive pattern and the Urdu template whose $1..$9
// stand for the captured groups.
class PhraseRule {
public:
    // Compiles the rule; on a fault answers an invalid rule and says why in *problem.
    static PhraseRule make(const QString& pattern, const QString& urdu, QString* problem = nullptr);

    bool isValid() const { return m_valid; }
    QString pattern() const { return m_re.pattern(); }

    // When the rule matches the whole text, writes the filled template to *out and answers
    // true. Each captured group passes through `translate` first.
    bool apply(const QString& text, const std::function<QString(const QString&)>& translate, QString* out) const;

private:
    struct Piece {
        QString literal;
        int group = 0; // 0: literal only
    };

    QRegularExpression m_re;
    QList<Piece> m_pieces;
    // Fixed text the pattern must begin and end with; checked before running the expression.
    QString m_prefix;
    QString m_suffix;
    bool m_valid = false;
};

} // namespace tovik
