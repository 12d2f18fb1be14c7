#pragma once

#include "screens/home_screen/nav_item.h"

#include <QWidget>

namespace tovik {

class Session;

// The narrow layout's last destination: a header with the shop and who is at work, then a
// two-column grid of the sections that did not fit in the bar, and "Lock" for shops with staff.
class MorePage : public QWidget {
    Q_OBJECT

public:
    MorePage(Session& session, const QList<NavItem>& items, QWidget* parent = nullptr);

    // The tiles' labels in order, "Lock" included when shown.
    QStringList labels() const { return m_labels; }

signals:
    // The chosen tile's screen id ("lock" for Lock).
    void open(const QString& screen);

private:
    QStringList m_labels;
};

} // namespace tovik
