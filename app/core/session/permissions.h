#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tovik {

struct PermissionInfo {
    QString name;
    QString label;
    QString description;
};

struct RoleInfo {
    QString name;
    QStringList permissions; // empty for "Custom": chosen one by one
};

// The permissions in the order the staff dialog lists them.
const QList<PermissionInfo>& permissionTable();
QStringList permissionNames();

// The roles of the drop-down, in order; the last is "Custom".
const QList<RoleInfo>& roleTable();
// The known role of that name, or "Custom" for any other text.
QString knownRole(const QString& stored);

// Lowercase hex SHA-256 of UTF-8 salt ":" pin. The owner's salt is the build's owner salt,
// a staff member's is their row id.
QString hashPin(const QString& salt, const QString& pin);
QString ownerSalt();

// The entries of a stored "perms" text, empty parts dropped.
QStringList splitPerms(const QString& perms);

} // namespace tovik
