#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace tovik {

// A row of a mergeable table as it travels: its columns as JSON values, "updated_at", and the
// member "stamps" naming the columns last edited before "updated_at" (column -> ms). A column
// not named there, or a row without the member, was last edited at "updated_at".
namespace rowmerge {

inline const QString kStamps = QStringLiteral("stamps");

// The time each column was last edited.
QHash<QString, qint64> stampsOf(const QJsonObject& row, const QStringList& columns);
// The "stamps" member for these column times: only the columns older than the newest, none
// when all are equal. The newest time is the row's "updated_at".
QJsonObject stampsMember(const QHash<QString, qint64>& stamps, qint64* updatedAt);
// The text of a value that breaks a tie between equal stamps: the same on every till and
// database.
QString valueText(const QJsonValue& v);

// Both rows merged column by column: the later edit of each column wins; equal stamps keep the
// value with the greater text. Commutative and idempotent, so every till and the service come to
// the same row whatever order the edits arrive in. "id" comes from `a`.
QJsonObject merge(const QJsonObject& a, const QJsonObject& b, const QStringList& columns);

// True when both hold the same values and stamps (member order and number types aside).
bool same(const QJsonObject& a, const QJsonObject& b, const QStringList& columns);

} // namespace rowmerge
} // namespace tovik
