/*
 * Compiles a pattern and its Urdu template into a rule and applies it to texts. make() checks the
 * anchors, compiles the expression, cuts the template into pieces of literal text plus a group
 * number, and reads off the fixed text at both ends. apply() compares those ends first, so a text
 * that lacks them is refused without running the expression. The fixed ends may be shorter than
 * they could be but never longer: a wrong character there would refuse a text the pattern matches.
 */
#include "core/i18n/phrase_rule.h"

namespace tovik {
namespace {

bool isMeta(QChar c) { return QStringView(u".[](){}*+?|^$\\").contains(c); }

bool isQuantifier(QChar c) { return c == u'?' || c == u'*' || c == u'+' || c == u'{'; }

// True when an alternation sits outside every group, so fixed ends cannot be read off.
bool hasTopLevelBar(const QString& p)
{
    int depth = 0;
    bool inClass = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        // An escaped character is skipped, so "\|" and "\(" count as plain text.
        if (c == u'\\') {
            ++i;
        } else if (inClass) {
            inClass = c != u']';
        } else if (c == u'[') {
            inClass = true;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u'|' && depth == 0) {
            return true;
        }
    }
    return false;
}

QString fixedPrefix(const QString& p)
{
    QString out;
    qsizetype i = 1; // after "^"
    while (i < p.size()) {
        QChar ch = p.at(i);
        qsizetype step = 1;
        if (ch == u'\\') {
            // A backslash before a letter or digit, as in "\d", is not fixed text; before
            // punctuation it stands for that character.
            if (i + 1 >= p.size() || p.at(i + 1).isLetterOrNumber())
                break;
            ch = p.at(i + 1);
            step = 2;
        } else if (isMeta(ch)) {
            break;
        }
        const QChar next = i + step < p.size() ? p.at(i + step) : QChar();
        // With "+" the character occurs at least once, so one copy is certain; with the other
        // quantifiers it may be missing, so "^colou?r$" gives "colo".
        if (next == u'+') {
            out += ch;
            break;
        }
        if (isQuantifier(next))
            break;
        out += ch;
        i += step;
    }
    return out;
}

QString fixedSuffix(const QString& p)
{
    QString out;
    qsizetype j = p.size() - 2; // before "$"
    while (j >= 1) {
        // An odd number of backslashes before the character means it is escaped: "^(\d+)\.$" gives
        // "."; an even number is made of escaped backslashes.
        qsizetype slashes = 0;
        while (j - 1 - slashes >= 0 && p.at(j - 1 - slashes) == u'\\')
            ++slashes;
        const QChar ch = p.at(j);
        if (slashes % 2 == 1) {
            if (ch.isLetterOrNumber())
                break;
            out.prepend(ch);
            j -= 2;
            continue;
        }
        if (isMeta(ch))
            break;
        out.prepend(ch);
        --j;
    }
    return out;
}

} // namespace

PhraseRule PhraseRule::make(const QString& pattern, const QString& urdu, QString* problem)
{
    auto fail = [&](const QString& why) {
        if (problem)
            *problem = why;
        return PhraseRule();
    };
    if (!pattern.startsWith(u'^') || !pattern.endsWith(u'$') || pattern.endsWith(QLatin1String("\\$")))
        return fail(QStringLiteral("pattern is not anchored with ^ and $"));
    PhraseRule r;
    // The whole text must match: \A…\z, so "$" cannot match before a final line break.
    r.m_re = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    if (!r.m_re.isValid())
        return fail(QStringLiteral("pattern does not compile: %1").arg(r.m_re.errorString()));
    r.m_re.optimize();
    const int groups = r.m_re.captureCount();

    QString literal;
    for (qsizetype i = 0; i < urdu.size(); ++i) {
        const QChar c = urdu.at(i);
        // One digit is read, so "$12" is group 1 followed by "2"; a "$" without a digit stays as
        // text.
        if (c == u'$' && i + 1 < urdu.size() && urdu.at(i + 1).isDigit() && urdu.at(i + 1).unicode() < 128) {
            const int g = urdu.at(i + 1).unicode() - u'0';
            if (g < 1 || g > groups)
                return fail(QStringLiteral("template names $%1 but the pattern has %2 group(s)").arg(g).arg(groups));
            r.m_pieces.append({literal, g});
            literal.clear();
            ++i;
        } else {
            literal += c;
        }
    }
    if (!literal.isEmpty())
        r.m_pieces.append({literal, 0});
    // For "^a|b$" the ends "a" and "b" would refuse both matches, so they stay empty and every
    // text goes to the expression.
    if (!hasTopLevelBar(pattern)) {
        r.m_prefix = fixedPrefix(pattern);
        r.m_suffix = fixedSuffix(pattern);
    }
    r.m_valid = true;
    return r;
}

bool PhraseRule::apply(const QString& text, const std::function<QString(const QString&)>& translate, QString* out) const
{
    if (!m_valid || !text.startsWith(m_prefix) || !text.endsWith(m_suffix))
        return false;
    const QRegularExpressionMatch m = m_re.match(text);
    if (!m.hasMatch())
        return false;
    // Reached only after a match, so a refused text leaves *out as it was.
    out->clear();
    for (const Piece& p : m_pieces) {
        *out += p.literal;
        if (p.group > 0) {
            const QString captured = m.captured(p.group);
            // A group as long as the text would translate itself forever; keep it as it is.
            *out += captured.size() < text.size() ? translate(captured) : captured;
        }
    }
    return true;
}

} // namespace tovik
