#pragma once

#include "core/db/db_util.h"
#include "core/receipt/statement.h"
#include "core/sms_text/sms_text.h"

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QWidget;

namespace tovik {

class AppContext;
class Navigator;

// Colours of the parties' screens: what is owed to the shop, what it owes, what is settled.
inline const QColor kOwedRed{0xFFDC2626};
inline const QColor kOweOrange{0xFFEA580C};
inline const QColor kSettledGreen{0xFF16A34A};

// A list's balance as a word and the amount (no currency); empty when there is nothing to say.
struct BalanceWord {
    QString text;
    QColor color;
};
BalanceWord customerBalanceWord(double balance);
BalanceWord supplierBalanceWord(double balance);

// The open credit bills of a customer's ledger (newest first, as the ledger is).
QList<CreditBill> creditBills(const Rows& ledger);

// The row of a section screen's title: the title, then the sync badge.
QHBoxLayout* sectionHeader(AppContext& ctx, const QString& title, QWidget* parent);
// A search field of the lists: clear button, search icon, the hint.
QLineEdit* searchField(const QString& hint, QWidget* parent);
// Keeps the field's text on the side where reading starts in the layout, whatever the first
// letter of the text (a number typed in Urdu stays on the right).
void alignToLayout(QLineEdit* edit);
// A round icon button of the title rows.
QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& objectName, QWidget* parent);
// Shows `page` above the current one; a widget without a page stack shows it as a window.
void pushPage(QWidget* from, QWidget* page);
// Closes a page pushed with pushPage.
void closePage(QWidget* page);

} // namespace tovik
