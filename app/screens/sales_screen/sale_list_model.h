#pragma once

#include "core/db/db_util.h"

#include <QAbstractListModel>

namespace tovik {

// One day's sales as the store lists them, newest first. The display text is the row's
// title; a voided sale's title is red and struck through.
class SaleListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // UndoneTwiceRole: the sale was returned or voided on two tills that did not see each other.
    enum Role { RowRole = Qt::UserRole + 1, SubtitleRole, AmountRole, VoidedRole, UndoneTwiceRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const Rows& rows);
    const Rows& rows() const { return m_rows; }
    Row rowAt(int i) const { return m_rows.value(i); }
    // The texts follow the display language: call after a language switch.
    void retranslate();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QString title(const Row& sale);
    static QString subtitle(const Row& sale);
    // The mark of a sale undone on two tills, in the display language.
    static QString undoneTwiceText();

private:
    Rows m_rows;
};

// Sales that count for the day: not voided; their takings are what they brought in less
// what was given back in returns, a line returned on two tills counted back once.
struct DayTakings {
    int count = 0;
    double amount = 0;
};
DayTakings dayTakings(const Rows& sales);

} // namespace tovik
