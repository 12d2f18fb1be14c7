#pragma once

#include "screens/home_screen/nav_item.h"

#include <QWidget>

class QLabel;

namespace tovik {

class NavTile;
class Session;
class SyncService;
class SyncStatusBlock;

// The wide layout's navigation: a 248-wide gradient column with the brand header, one
// tile per visible section, the sync status and, when the shop has staff, who is at work.
class SideBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTileH = 50;
    static constexpr int kCompactTileH = 38;

    SideBar(Session& session, SyncService& sync, const QList<NavItem>& items, QWidget* parent = nullptr);

    void setSelected(int index);
    QList<NavTile*> tiles() const { return m_tiles; }
    SyncStatusBlock* status() const { return m_status; }
    // Re-reads shop name and operator from the session.
    void refresh();

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Session& m_session;
    QList<NavTile*> m_tiles;
    QLabel* m_shop = nullptr;
    QLabel* m_operator = nullptr;
    SyncStatusBlock* m_status = nullptr;
};

} // namespace tovik
