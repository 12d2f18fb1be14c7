#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace tovik::jsontext {

// Compact JSON text written straight from stored values, as QJsonDocument writes them (the same
// escapes, numbers in their shortest exact form, NaN and infinities as null), without building
// a JSON object per row first.
void appendString(QByteArray& out, const QString& text);
// A value read from the store: NULL as null, whole numbers as integers, texts as strings; any
// other type as QJsonValue::fromVariant takes it.
void appendValue(QByteArray& out, const QVariant& value);
// True when `text` is a flat object of lower-case names and whole numbers, exactly as the column
// stamps are stored ({"name":1766000000000,...}), so it can go into a message as it stands.
bool isStampsText(const QString& text);

} // namespace tovik::jsontext
