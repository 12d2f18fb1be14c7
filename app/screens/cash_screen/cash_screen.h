#pragma once

#include "core/db/db_util.h"
#include "core/receipt/day_summary.h"

#include <QWidget>

class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace tovik {

class AddCashDialog;
class AppContext;
class CashEntryModel;
class DayBar;
class DbView;
class Session;
class Stat;
class Text;
class TrButton;

// "Daily cash": one day of the cash drawer book. Opening balance, money in and out, closing
// balance and every entry of the day, whoever wrote it; money put in or taken out by hand;
// the day's summary on the receipt printer.
class CashScreen : public QWidget {
    Q_OBJECT

public:
    explicit CashScreen(AppContext& ctx, QWidget* parent = nullptr);

    // The dialog for money in or out; a saved entry is written when it closes.
    AddCashDialog* _addEntry(bool isIn);
    // Prints the shown day's summary; answers what the printer said (empty when nothing).
    QString printSummary();

    DayBar* dayBar() const { return m_dayBar; }
    DbView* query() const { return m_query; }
    CashEntryModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    Text* emptyText() const { return m_empty; }
    // Opening, in, out, closing as shown.
    QStringList figures() const;
    int figureColumns() const { return m_columns; }
    const DaySummary& summary() const { return m_summary; }
    TrButton* cashInButton() const { return m_inButton; }
    TrButton* cashOutButton() const { return m_outButton; }
    TrButton* printButton() const { return m_print; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rerun();
    void showDay(const QVariant& value);
    void buildFigures();
    void placeButtons();

    AppContext& m_ctx;
    Session& m_session;
    DayBar* m_dayBar;
    DbView* m_query;
    QVBoxLayout* m_figureBox;
    QWidget* m_grid = nullptr;
    QList<Stat*> m_stats;
    int m_columns = 0;
    CashEntryModel* m_model;
    QListView* m_list;
    QStackedWidget* m_stack;
    Text* m_empty;
    TrButton* m_inButton;
    TrButton* m_outButton;
    TrButton* m_print;
    DaySummary m_summary;
    bool m_hasSummary = false;
};

} // namespace tovik
