#pragma once

#include "core/receipt/report_period.h"

#include <QDate>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QButtonGroup;
class QDateEdit;

namespace tovik {

class AppContext;
class AppDb;
class DbView;
class Session;

// The figures of a chosen period: sales, profit, expenses, discounts, credit, tax, returns,
// sales by cashier, stock value, the best sellers and low stock; copied as CSV text, saved as
// a CSV or PDF file, printed on the receipt printer. Read off the event loop.
class ReportsScreen : public QWidget {
    Q_OBJECT

public:
    explicit ReportsScreen(AppContext& ctx, QWidget* parent = nullptr);
    // The period's figures; stock value and low stock (the same for every period, and slower
    // on a large shop) come by a view of their own and fill their sections when they arrive.
    DbView* view() const { return m_view; }
    DbView* stockView() const { return m_stockView; }

    ReportPeriod period() const { return m_period; }
    void setPeriod(ReportPeriod period);
    // A custom period from one day to another (both included).
    void setCustomRange(QDate from, QDate to);
    // The label of the shown period: the chip's English text, or the custom days.
    QString periodText() const;

    // The record for one period: report, stock, low (and from/to, the bounds used).
    static QVariantMap load(AppDb& db, ReportPeriod period, QDate from, QDate to);
    // Its two halves: from, to, report; and stock, low.
    static QVariantMap loadPeriod(AppDb& db, ReportPeriod period, QDate from, QDate to);
    static QVariantMap loadStock(AppDb& db);

    // The summary of the shown figures as CSV text (empty before they arrive).
    QString csvText() const;
    void copyCsv();
    // Ask where, then write; a test answers the next question with setNextSavePath.
    void saveCsv();
    void savePdf();
    void print();
    static void setNextSavePath(const QString& path);
    // The period's report laid out for the receipt printer, in the display language.
    QByteArray reportPdf() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* build(const QVariantMap& data);
    QWidget* chips();
    QString askPath(const QString& title, const QString& suggested, const QString& filter);
    void rerun();
    void applyStock();

    Session& m_session;
    AppContext& m_ctx;
    DbView* m_view;
    DbView* m_stockView;
    QWidget* m_title = nullptr;
    QPointer<QWidget> m_inventoryBox;
    QPointer<QWidget> m_lowBox;
    QButtonGroup* m_chips = nullptr;
    QWidget* m_customBox = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    ReportPeriod m_period = ReportPeriod::Today;
    QDate m_customFrom;
    QDate m_customTo;
    int m_columns = 0;
};

} // namespace tovik
