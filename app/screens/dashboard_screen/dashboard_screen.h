#pragma once

#include <QVariant>
#include <QWidget>

class QBoxLayout;
class QTimer;

namespace tovik {

class AppContext;
class AppDb;
class DbView;
class KpiGrid;
class Session;

// The owner's overview: greeting banner with today's figures, the quick actions, four key
// numbers, the last seven days as a chart and the week's best sellers. Read off the event
// loop; follows every store write and turns to the new day at midnight.
class DashboardScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideWidth = 900;

    explicit DashboardScreen(AppContext& ctx, QWidget* parent = nullptr);
    DbView* view() const { return m_view; }

    // "Good morning" below 12, "Good evening" from 17, "Good afternoon" between.
    static QString greeting(int hour);
    // The dashboard's record for the store's "now": today, week, weekReport, receivable,
    // stock, lowCount (and now, the moment it was read for).
    static QVariantMap load(AppDb& db);
    // The week's best sellers by revenue, at most six.
    static QList<QVariant> topByRevenue(const QList<QVariant>& top);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* build(const QVariantMap& data);
    void applyWidth();
    void scheduleMidnight();

    Session& m_session;
    AppContext& m_ctx;
    DbView* m_view;
    KpiGrid* m_kpis = nullptr;
    QBoxLayout* m_panels = nullptr;
    QTimer* m_midnight;
    bool m_grown = false;
};

} // namespace tovik
