#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QBoxLayout;
class QTimer;

namespace tovik {

class AppContext;
class AppDb;
class DbView;
class KpiGrid;
class KpiTile;
class Session;

// The owner's overview: greeting banner with today's figures, the quick actions, four key
// numbers, the last seven days as a chart and the week's best sellers. Read off the event
// loop; follows every store write and turns to the new day at midnight.
class DashboardScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideWidth = 900;

    explicit DashboardScreen(AppContext& ctx, QWidget* parent = nullptr);
    // The day's and the week's figures; the stock figures (slower on a large shop) come by a
    // view of their own and fill their tiles when they arrive.
    DbView* view() const { return m_view; }
    DbView* stockView() const { return m_stockView; }

    // "Good morning" below 12, "Good evening" from 17, "Good afternoon" between.
    static QString greeting(int hour);
    // The dashboard's record for the store's "now": today, week, weekReport, receivable,
    // stock, lowCount (and now, the moment it was read for).
    static QVariantMap load(AppDb& db);
    // The two halves of it: today, week, weekReport, now; and receivable, stock, lowCount.
    static QVariantMap loadFigures(AppDb& db);
    static QVariantMap loadStock(AppDb& db);
    // The week's best sellers by revenue, at most six.
    static QList<QVariant> topByRevenue(const QList<QVariant>& top);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* build(const QVariantMap& data);
    void applyWidth();
    void applyStock();
    void scheduleMidnight();

    Session& m_session;
    AppContext& m_ctx;
    DbView* m_view;
    DbView* m_stockView;
    KpiGrid* m_kpis = nullptr;
    QList<QPointer<KpiTile>> m_stockTiles; // customers owe, low stock, stock value
    QBoxLayout* m_panels = nullptr;
    QTimer* m_midnight;
    bool m_grown = false;
};

} // namespace tovik
