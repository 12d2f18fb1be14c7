#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <stdexcept>

class QSqlDatabase;

namespace tovik {

// A stored row: column name to value.
using Row = QVariantMap;
using Rows = QList<QVariantMap>;

// A new random version-4 UUID, 36 lower-case characters.
QString newId();

// Milliseconds since the Unix epoch.
qint64 nowMs();

// NULL (or anything that is not a number) counts as 0.
double num0(const QVariant& value);

// Raised by the store when SQLite refuses a statement; `message()` is for the log or a toast.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// "?,?,?": n bound-value marks for a VALUES or IN list.
QString placeholders(qsizetype n);

// Runs one statement with nothing bound; raises DbError naming the statement when it fails.
void execOrThrow(QSqlDatabase& db, const QString& sql);

// Prepares one statement (read forward only), binds `args` in order and runs it; raises DbError
// naming the statement when it fails.
QSqlQuery runOrThrow(QSqlDatabase& db, const QString& sql, const QVariantList& args = {});

} // namespace tovik
