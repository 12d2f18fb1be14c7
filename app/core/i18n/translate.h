#pragma once

#include <QString>

namespace tovik {

// The English text is the key: `tr` answers it unchanged in English and its Urdu form in Urdu.
QString tr(const QString& text);
QString trUr(const QString& text);

// A value put into a text (an amount, invoice number, name, code, phone number) between
// Unicode isolates (FSI ... PDI), so it keeps its own direction inside Urdu and English.
inline QString isolate(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// The text as a person reads it aloud: without the isolates around its values.
inline QString withoutIsolates(QString text)
{
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return text;
}

} // namespace tovik
