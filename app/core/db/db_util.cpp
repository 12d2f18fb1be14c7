/*
 * Small helpers between the store and Qt's SQL classes, where a refused statement becomes a
 * DbError that carries both its SQL text and the driver's message.
 */
#include "core/db/db_util.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace tovik {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

double num0(const QVariant& value)
{
    // Text that reads as a number counts too: "12.5" gives 12.5, while "abc" gives 0.
    if (!value.isValid() || value.isNull())
        return 0.0;
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? d : 0.0;
}

DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

QString placeholders(qsizetype n)
{
    // With n at 0 the result is an empty string.
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
}

QSqlQuery runOrThrow(QSqlDatabase& db, const QString& sql, const QVariantList& args)
{
    QSqlQuery q(db);
    // Must come before exec(), which fixes how results are fetched; callers can then only step
    // onwards with next().
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec())
        throw DbError(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    return q;
}

} // namespace tovik
