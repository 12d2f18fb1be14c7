/*
 * Writes JSON as UTF-8 directly into a byte buffer, without building a QJsonDocument for the
 * common types, and checks whether a text has one narrow object shape. appendValue chooses by the
 * variant's type and hands strings to appendString, which escapes and encodes in a single pass.
 * Both append to the caller's buffer, so separators and keys between values are the caller's part.
 */
#include "core/sync/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace tovik::jsontext {
namespace {

// Uses the low four bits, so callers can pass a shifted value without masking it.
char hexDigit(unsigned v) { return "0123456789abcdef"[v & 0xf]; }

void appendEscape(QByteArray& out, char16_t u)
{
    out += "\\u";
    out += hexDigit(u >> 12);
    out += hexDigit(u >> 8);
    out += hexDigit(u >> 4);
    out += hexDigit(u);
}

} // namespace

void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = src + text.size();
    while (src != end) {
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                out += char(u);
                continue;
            }
            out += '\\';
            switch (u) {
            case u'"':
                out += '"';
                break;
            case u'\\':
                out += '\\';
                break;
            case 0x8:
                out += 'b';
                break;
            case 0xc:
                out += 'f';
                break;
            case 0xa:
                out += 'n';
                break;
            case 0xd:
                out += 'r';
                break;
            case 0x9:
                out += 't';
                break;
            default:
                out += "u00";
                out += hexDigit(u >> 4);
                out += hexDigit(u);
            }
        } else if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && src != end && QChar::isLowSurrogate(*src)) {
            // Both halves are consumed and joined into one code point: D83D DE00 is U+1F600 and is
            // written as F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *src++);
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            appendEscape(out, u); // a lone half of a pair: escaped, as Qt does
        } else {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

void appendValue(QByteArray& out, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        out += "null";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        appendString(out, value.toString());
        return;
    case QMetaType::LongLong:
    case QMetaType::Int:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // JSON has no NaN or infinity, so they become null; other values get the shortest digits
        // that read back to the same double.
        out += std::isfinite(d) ? QByteArray::number(d, 'g', QLocale::FloatingPointShortest) : QByteArray("null");
        return;
    }
    default: {
        // Rare types go the long way, so they come out as they always did.
        const QByteArray text =
            QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
        // The value was wrapped in an array because a QJsonDocument holds an array or object at
        // the top; true gives [true], and dropping the first and last byte leaves true.
        out += text.mid(1, text.size() - 2);
    }
    }
}

// Accepts {} or a compact flat object of whole numbers whose names use lowercase letters, digits
// and underscores, such as {"a":12,"b_2":-3}. Spaces, escapes, fractions and nesting give false,
// so false doesn't mean invalid JSON.
bool isStampsText(const QString& text)
{
    const qsizetype n = text.size();
    if (n < 2 || text.front() != u'{' || text.back() != u'}')
        return false;
    if (n == 2)
        return true;
    qsizetype i = 1;
    while (true) {
        // In range after a comma too: the last character is known to be a closing brace, so a
        // comma can't be the final one.
        if (text[i++] != u'"')
            return false;
        const qsizetype nameStart = i;
        while (i < n
               && ((text[i] >= u'a' && text[i] <= u'z') || text[i] == u'_' || (text[i] >= u'0' && text[i] <= u'9')))
            ++i;
        if (i == nameStart || i + 2 >= n || text[i] != u'"' || text[i + 1] != u':')
            return false;
        i += 2;
        if (text[i] == u'-')
            ++i;
        const qsizetype digitsStart = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        // Whole numbers a double holds exactly, without leading zeros.
        const qsizetype digits = i - digitsStart;
        if (digits == 0 || digits > 15 || (digits > 1 && text[digitsStart] == u'0') || i >= n)
            return false;
        if (text[i] == u'}')
            return i == n - 1;
        if (text[i++] != u',')
            return false;
    }
}

} // namespace tovik::jsontext
