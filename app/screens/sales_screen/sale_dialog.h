#pragma once

#include "core/db/db_util.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovik {

class ReturnDialog;
class Session;

// One sale: its items, totals and earlier returns, with a reprint, a return or a void.
class SaleDialog : public QDialog {
    Q_OBJECT

public:
    // `screen` is where messages are shown once the dialog is gone.
    SaleDialog(Session& session, const Row& sale, QWidget* screen);

    // False when the sale's lines could not be read (the reason was shown).
    bool isReady() const { return m_ready; }
    const Row& sale() const { return m_sale; }
    const Rows& items() const { return m_items; }

    // Asks, then voids the sale. Answers whether it was voided.
    bool askVoid();
    // Opens the return dialog for what is left to return (none when everything came back).
    ReturnDialog* _returnDialog();
    // Stores the return the dialog chose; on success closes this dialog with its message.
    void applyReturn(ReturnDialog* dialog);
    // The reprint; an error is shown as a message.
    void print();

    QPushButton* returnButton() const { return m_return; }
    QPushButton* voidButton() const { return m_void; }
    QLabel* voidedLabel() const { return m_voided; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* closeButton() const { return m_close; }
    // The orange lines of earlier returns, as shown.
    QStringList returnLines() const;
    // The warning of a sale undone on two tills, as shown (empty when it was not).
    QStringList undoneLines() const;

    // What a sale undone on two tills shows: the mark, then what went back in all.
    static QStringList undoneText(const Row& undone, const QString& currency);

    // The question asked before a void: what is paid back and what else it does.
    static QString voidMessage(const Row& sale, const Rows& returns);
    // What a stored return says: the cash part first, then what came off the customer's balance.
    static QString returnMessage(const QString& currency, const Row& totals, bool exchange);

private:
    void build();
    // The warning of a sale undone on two tills, above its lines.
    void addUndoneBox(QVBoxLayout* lines, QWidget* body);

    Session& m_session;
    QPointer<QWidget> m_screen;
    Row m_sale;
    Rows m_items;
    Rows m_returns;
    Row m_undone;
    bool m_ready = false;
    QPushButton* m_return = nullptr;
    QPushButton* m_void = nullptr;
    QLabel* m_voided = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    QList<QLabel*> m_returnLabels;
    QList<QLabel*> m_undoneLabels;
};

} // namespace tovik
