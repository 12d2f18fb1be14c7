#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovik {

class Session;

// One section of the application as the navigation offers it. The label is its identity.
struct NavItem {
    QString label;
    QString icon; // Material icon name
    QColor accent;
    QString screen;    // object name of the section's screen
    QStringList perms; // any one suffices; empty means everybody
};

// Every section, in the order the navigation lists them.
const QList<NavItem>& navItems();
// The pseudo-entry of the "More" page that locks the till.
const NavItem& lockNavItem();
// The section with this label or screen id; null when there is none.
const NavItem* navItemByLabel(const QString& label);
const NavItem* navItemById(const QString& screen);

} // namespace tovik
